#pragma once
// The computer target's page: output folder, format and profile, the
// button to the format settings, and the files already in the folder.

#include "flickport/devices/FolderPage.h"
#include "platform/Guid.h"

class QComboBox;
class QPushButton;

namespace zevlo {

using namespace guid_literals;

class CComputerTgtDev;
class CExStatic;

class CComputerTgtPage final : public CFolderPage {
public:
    static constexpr Guid kClassId = "{8C23BAB5-3B81-49AE-9C8D-6DF371238ABB}"_guid;

    CComputerTgtPage(CComputerTgtDev* device, CCorvantaDoc* doc, QWidget* parent = nullptr);
    explicit CComputerTgtPage(CComputerTgtDev& device);

    int GetTemplateId() const override { return 109; }
    void SetBackground(CEraseHandler* handler) override;
    void OnFirstShow() override;

    // The user's actions.
    void OnFormatChanged(int index);  // 1015
    void OnProfileChanged(int index); // 1018
    void OnSettings();                // 1016
    void OnBrowse();                  // 1017
    // ShowFolder (from CFolderPage) shows a folder and makes it the output.

    QComboBox* formatList() const { return formats_; }
    QComboBox* profileList() const { return profiles_; }

protected:
    void OnFolderShown(const QString& folder) override;

private:
    void fillProfiles();

    CComputerTgtDev* device_;
    CExStatic* contentLabel_ = nullptr;
    CFlatButton* browse_;
    QComboBox* formats_;
    QComboBox* profiles_;
    QPushButton* settings_;
    std::vector<CExStatic*> labels_;
};

} // namespace zevlo
