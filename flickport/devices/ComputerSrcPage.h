#pragma once
// The computer source's page: a folder picker and the media list of the
// chosen folder (folders, movies and sound files), kept in step.

#include "flickport/devices/FolderPage.h"
#include "platform/Guid.h"

namespace zevlo {

using namespace guid_literals;

class CExStatic;
class CComputerSrcDev;

class CComputerSrcPage final : public CFolderPage {
public:
    static constexpr Guid kClassId = "{C8255C21-3587-40C6-AD1C-C1AAB92666E6}"_guid;

    explicit CComputerSrcPage(CCorvantaDoc* doc, QWidget* parent = nullptr);
    explicit CComputerSrcPage(CComputerSrcDev& device);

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
