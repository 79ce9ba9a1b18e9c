#pragma once
// The handheld targets: converted movies go into the VIDEO folder of a Sony
// PSP (or PSP go) connected in USB mode, always in the "Sony PSP" profile
// of the MPEG-4 handler; sound-only titles go into its MUSIC folder as WAV
// at the source's rate. There is no format to choose.

#include "encoding/MPEG4TargetHandler.h"
#include "encoding/WMVTargetHandler.h"
#include "flickport/devices/Device.h"
#include "flickport/devices/PendingDevices.h" // the device identifiers

namespace zevlo {

class CSonyPSPTgtDev : public CTargetDevice {
public:
    static constexpr Guid kDeviceId = DEVICEID_PSPTarget;
    CSonyPSPTgtDev();

    bool IsAvailable() override { return present_; }
    // 102 and 103: a drive came or went; the handheld is looked for again.
    void OnDeviceCommand(int command, int param) override;
    QString TransferBlockedReason() const override;
    // Without a handheld the task fails (and says why) before anything is
    // written: a conversion that goes nowhere is no success.
    HRESULT BuildTarget(CSourceDevice* source, CTranscodeTask* task) override;
    HRESULT FinishGraph(CSourceDevice* source, CTranscodeTask* task) override;

    // Looks for the handheld among the removable drives. Without one the
    // folders keep what the last one had.
    void Scan();
    bool present() const { return present_; }
    const QString& videoFolder() const { return videoFolder_; }
    const QString& musicFolder() const { return musicFolder_; }
    const CMPEG4TargetHandler& movieHandler() const { return movieHandler_; }

protected:
    CSonyPSPTgtDev(int nameId, int bitmap, const Guid& deviceId);

private:
    CMPEG4TargetHandler movieHandler_;
    CWaveTargetHandler audioHandler_;
    QString videoFolder_, musicFolder_;
    bool present_ = false;
};

// The PSP go: another name and picture; found, filled and shown as the PSP.
class CSonyPSPGoTgtDev final : public CSonyPSPTgtDev {
public:
    static constexpr Guid kDeviceId = DEVICEID_PSPGoTarget;
    CSonyPSPGoTgtDev();
};

} // namespace zevlo
