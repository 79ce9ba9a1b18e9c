#pragma once
// The Audio CD source's page: the drop-down list of drives (and of an
// opened disc image, with "Abbild öffnen…" at its end) and the list of the
// disc's tracks with their lengths. A double click plays a track with the
// desktop's player.

#include "flickport/devices/DevicePage.h"
#include "platform/Guid.h"

#include <QComboBox>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace zevlo {

using namespace guid_literals;

class CExStatic;
class CMediaListCtrl;
class CAudioCDSrcDev;

class CAudioCDSrcPage final : public CDevicePage {
public:
    static constexpr Guid kClassId = "{6B0E93D4-58C2-4E1A-9F37-2A1D0C7E4B85}"_guid;

    explicit CAudioCDSrcPage(CAudioCDSrcDev& device, QWidget* parent = nullptr);
    ~CAudioCDSrcPage() override;

    int GetTemplateId() const override { return 394; }
    void SetBackground(CEraseHandler* handler) override;
    void OnDeviceCommand(int command, std::intptr_t param) override;
    // Source paths "<drive>:<index>" of the checked tracks (the highlighted
    // ones when the user agrees and none is checked).
    void GetSelectedTitles(QStringList& titles) override;

    // Lists the drives and the disc's tracks again (page activation).
    void Refresh();
    // The drop-down list from the device's drives; the image entry last.
    void FillDriveList();
    // The tracks, with the checks of the rows that are still there.
    void FillTrackList();
    // The choice in the drop-down list: a drive, or the image dialog.
    void OnDriveChosen(int index);
    // Writes the track to a temporary WAV file and has the desktop play it.
    void PlayTrack(int index);
    bool playing() const { return player_ != nullptr; }

    CMediaListCtrl* trackList() const { return list_; }
    QComboBox* driveList() const { return combo_; }

    // Asks for a disc image (a file dialog); tests answer for the user.
    static std::function<QString(QWidget*)>& ImageChooser();

protected:
    void showEvent(QShowEvent* e) override;

private:
    CAudioCDSrcDev* device_;
    CExStatic* driveLabel_;
    CExStatic* tracksLabel_;
    QComboBox* combo_;
    CMediaListCtrl* list_;
    QThread* player_ = nullptr;
    std::atomic<bool> stopPlayer_{false};
};

} // namespace zevlo
