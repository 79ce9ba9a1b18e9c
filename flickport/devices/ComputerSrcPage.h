#pragma once
// The computer source's page: a folder picker and the media list of the
// chosen folder (folders, movies and sound files), kept in step.

#include "flickport/devices/DevicePage.h"

namespace zevlo {

class CCorvantaDoc;
class CExStatic;
class CFlatButton;
class CFolderCombo;
class CMediaListCtrl;

class CComputerSrcPage final : public CDevicePage {
public:
    explicit CComputerSrcPage(CCorvantaDoc* doc, QWidget* parent = nullptr);

    int GetTemplateId() const override { return 110; }
    void SetBackground(CEraseHandler* handler) override;
    void OnFirstShow() override;
    void OnDeviceCommand(int command, std::intptr_t param) override;
    void GetSelectedTitles(QStringList& titles) override;
    void OnTasksQueued() override;

    CFolderCombo* folderCombo() const { return combo_; }
    CMediaListCtrl* mediaList() const { return list_; }
    CFlatButton* upButton() const { return up_; }

private:
    void onListNotify(int code);

    CCorvantaDoc* doc_;
    CFolderCombo* combo_;
    CMediaListCtrl* list_;
    CExStatic* label_;
    CFlatButton* up_;
    bool shown_ = false;
};

} // namespace zevlo
