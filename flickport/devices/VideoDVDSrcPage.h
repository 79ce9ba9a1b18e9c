#pragma once
// The Video DVD source's page: the drop-down list of drives (with "Ordner
// oder Abbild öffnen…" at its end) and the list of the disc's titles with
// their length, sound and subtitles.

#include "flickport/devices/DevicePage.h"
#include "platform/Guid.h"

#include <QComboBox>

#include <functional>

class QMenu;

namespace zevlo {

using namespace guid_literals;

class CExStatic;
class CMediaListCtrl;
class CVideoDVDSrcDev;

class CVideoDVDSrcPage final : public CDevicePage {
public:
    static constexpr Guid kClassId = "{3C1F7E52-0B9A-4D61-8E27-5A6D9F0C2B14}"_guid;

    explicit CVideoDVDSrcPage(CVideoDVDSrcDev& device, QWidget* parent = nullptr);

    int GetTemplateId() const override { return 107; }
    void SetBackground(CEraseHandler* handler) override;
    void OnDeviceCommand(int command, std::intptr_t param) override;
    // The checked rows' title numbers, counted from 1 (the highlighted rows
    // when the user agrees and none is checked); the checks are cleared.
    void GetSelectedTitles(QStringList& titles) override;

    // Drives, disc and titles again (activation, drives coming and going).
    void Refresh();
    void FillDriveCombo();
    void FillTitleList();
    // The choice in the drop-down list: a drive, or the folder dialog.
    void OnDriveChosen(int index);
    // The title list's context menu (menu 349).
    QMenu* ContextMenu() const { return menu_; }

    CMediaListCtrl* titleList() const { return list_; }
    QComboBox* driveList() const { return combo_; }

    // Asks for a DVD folder or image; tests answer for the user.
    static std::function<QString(QWidget*)>& FolderChooser();
    // Opens the properties of a title; true when they were accepted.
    static std::function<bool(QWidget*, CVideoDVDSrcDev&, int)>& PropertiesOpener();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ReadDiscWaiting();
    void OpenProperties();

    CVideoDVDSrcDev* device_;
    CExStatic* driveLabel_;
    CExStatic* titlesLabel_;
    QComboBox* combo_;
    CMediaListCtrl* list_;
    QMenu* menu_;
};

} // namespace zevlo
