#pragma once
// The handheld as a source: the movies in the VIDEO folder of a Sony PSP
// connected in USB mode, each a plain file converted like a file of the
// computer.

#include "flickport/devices/Device.h"
#include "flickport/devices/PendingDevices.h" // the device identifiers

namespace zevlo {

class CSonyPSPSrcDev final : public CSourceDevice {
public:
    static constexpr Guid kDeviceId = DEVICEID_PSPSource;
    CSonyPSPSrcDev();

    bool IsAvailable() override { return present_; }
    // 102 and 103: a drive came or went; the handheld is looked for again.
    void OnDeviceCommand(int command, int param) override;
    // The VIDEO folder while a handheld with one is connected.
    QString TitleFolder() const override;

    // Looks for the handheld among the removable drives. Without one the
    // folder keeps what the last one had.
    void Scan();
    bool present() const { return present_; }
    const QString& videoFolder() const { return videoFolder_; }

private:
    QString videoFolder_;
    bool present_ = false;
};

} // namespace zevlo
