#pragma once
// The computer source's page: a folder picker and the media list of the
// chosen folder (folders, movies and sound files), kept in step.

#include "flickport/devices/FolderPage.h"

namespace zevlo {

class CExStatic;

class CComputerSrcPage final : public CFolderPage {
public:
    explicit CComputerSrcPage(CCorvantaDoc* doc, QWidget* parent = nullptr);

    int GetTemplateId() const override { return 110; }
    void SetBackground(CEraseHandler* handler) override;
    void OnFirstShow() override;
    void GetSelectedTitles(QStringList& titles) override;
    void OnTasksQueued() override;

    CFlatButton* upButton() const { return up_; }

private:
    CExStatic* label_;
    CFlatButton* up_;
};

} // namespace zevlo
