#pragma once
// The computer target: converted files go into a folder on the computer, in
// the format of the current target handler.

#include "encoding/TargetHandler.h"
#include "flickport/devices/Device.h"

#include <memory>
#include <vector>

namespace zevlo {

inline constexpr Guid DEVICEID_Computer = "{5DDE9C23-5AA0-4EC4-85B6-3B63DBD51B46}"_guid;

class CComputerTgtDev final : public CTargetDevice {
public:
    static constexpr Guid kDeviceId = DEVICEID_Computer;
    CComputerTgtDev();
    ~CComputerTgtDev() override;

    HRESULT BuildTarget(CSourceDevice* source, CTranscodeTask* task) override;
    HRESULT FinishGraph(CSourceDevice* source, CTranscodeTask* task) override;

    const std::vector<std::unique_ptr<CTargetHandler>>& handlers() const { return handlers_; }
    CTargetHandler* currentHandler() const { return current_; }
    void setCurrentHandler(int index);
    // The handler whose extension is ext (case-insensitive), or nullptr.
    CTargetHandler* handlerForExtension(const QString& ext) const;
    QStringList formatDescriptions() const;

    // Where the files go; the user's videos folder until set. Empty while
    // the page shows "Computer", where no file can be written.
    const QString& outputFolder() const { return outputFolder_; }
    QString TransferBlockedReason() const override;
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }

    // The user's choices survive a restart: the output folder, the format,
    // and each format's profile and fine-tuned settings. They are read at
    // construction (a stored folder that no longer exists gives the videos
    // folder) and written only by SaveChoices, which the page calls when the
    // user changes them; the terminal's options change the device for one
    // run without storing anything.
    void SaveChoices() const;

private:
    void LoadChoices();

    std::vector<std::unique_ptr<CTargetHandler>> handlers_;
    CTargetHandler* current_ = nullptr;
    QString outputFolder_;
};

} // namespace zevlo
