#pragma once
// The computer target's page: output folder, format and profile, the
// button to the format settings, and the files already in the folder.

#include "flickport/devices/DevicePage.h"

class QComboBox;
class QPushButton;

namespace zevlo {

class CCorvantaDoc;
class CComputerTgtDev;
class CExStatic;
class CFlatButton;
class CFolderCombo;
class CMediaListCtrl;

class CComputerTgtPage final : public CDevicePage {
public:
    CComputerTgtPage(CComputerTgtDev* device, CCorvantaDoc* doc, QWidget* parent = nullptr);

    int GetTemplateId() const override { return 109; }
    void SetBackground(CEraseHandler* handler) override;
    void OnFirstShow() override;
    void OnDeviceCommand(int command, std::intptr_t param) override;

    // The user's actions.
    void OnFormatChanged(int index);  // 1015
    void OnProfileChanged(int index); // 1018
    void OnSettings();                // 1016
    void OnBrowse();                  // 1017
    // Shows this folder in the list and the combo and makes it the output.
    void SetOutputFolder(const QString& folder);

    QComboBox* formatList() const { return formats_; }
    QComboBox* profileList() const { return profiles_; }
    CFolderCombo* folderCombo() const { return combo_; }
    CMediaListCtrl* mediaList() const { return list_; }

private:
    void fillProfiles();
    void onListNotify(int code);
    void folderChosen(const QString& folder);

    CComputerTgtDev* device_;
    CCorvantaDoc* doc_;
    CFolderCombo* combo_;
    CFlatButton* browse_;
    QComboBox* formats_;
    QComboBox* profiles_;
    QPushButton* settings_;
    CMediaListCtrl* list_;
    std::vector<CExStatic*> labels_;
    bool shown_ = false;
};

} // namespace zevlo
