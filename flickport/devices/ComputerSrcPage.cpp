#include "ComputerSrcPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/controls/FolderCombo.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/SpecialFolders.h"

namespace zevlo {

CComputerSrcPage::CComputerSrcPage(CCorvantaDoc* doc, QWidget* parent)
    : CDevicePage(parent), doc_(doc) {
    setObjectName(QStringLiteral("110"));
    // The template's geometry; the anchors keep it as the page grows.
    resize(340, 400);
    label_ = new CExStatic(QStringLiteral("Quellordner:"), this);
    label_->setObjectName(QStringLiteral("1019"));
    label_->setGeometry(0, 4, 84, 22);
    combo_ = new CFolderCombo(this);
    combo_->setObjectName(QStringLiteral("1018"));
    combo_->setGeometry(86, 0, 210, 28);
    up_ = new CFlatButton(this);
    up_->setObjectName(QStringLiteral("1017"));
    up_->setGeometry(302, 0, 36, 28);
    up_->SetPicture(372);
    up_->setToolTip(QStringLiteral("Übergeordneter Ordner"));
    const QPalette pal = palette();
    up_->SetColours(pal.color(QPalette::Base), pal.color(QPalette::Highlight),
                    pal.color(QPalette::WindowText), pal.color(QPalette::HighlightedText));
    list_ = new CMediaListCtrl(this);
    list_->setObjectName(QStringLiteral("1044"));
    list_->setGeometry(0, 34, 340, 366);
    // This page lists sound files too.
    list_->showAudio = true;

    AddAnchor(label_, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(combo_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(up_, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(list_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    combo_->onNotify = [this](int code) {
        if (code == 1000)
            list_->ShowFolder(combo_->GetCurrentFolder());
    };
    list_->onNotify = [this](int code) { onListNotify(code); };
    connect(up_, &QAbstractButton::clicked, this, [this] { list_->GoUp(); });
}

void CComputerSrcPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    label_->SetEraseHandler(handler);
    up_->SetEraseHandler(handler);
}

void CComputerSrcPage::OnFirstShow() {
    const QString videos = SpecialFolderPath(SpecialFolder::Videos);
    list_->ShowFolder(videos);
    combo_->SelectFolder(videos);
    shown_ = true;
}

void CComputerSrcPage::onListNotify(int code) {
    switch (code) {
    case CMediaListCtrl::NM_FOLDER_CHANGED:
        combo_->SelectFolder(list_->GetCurrentFolderPath());
        break;
    case CMediaListCtrl::NM_FILES_DELETED:
    case CMediaListCtrl::NM_FILE_RENAMED:
        // Every page that shows a folder may show these files.
        if (doc_)
            doc_->BroadcastCommand(CMD_FILES_CHANGED, 0);
        break;
    default:
        break;
    }
}

void CComputerSrcPage::OnDeviceCommand(int command, std::intptr_t) {
    if (!shown_)
        return;
    if (command == CMD_TASK_FINISHED || command == CMD_TASK_CANCELLED ||
        command == CMD_FILES_CHANGED)
        list_->ShowFolder(combo_->GetCurrentFolder());
}

void CComputerSrcPage::GetSelectedTitles(QStringList& titles) {
    list_->GetCheckedPaths(titles);
}

void CComputerSrcPage::OnTasksQueued() {
    list_->ClearChecks();
}

} // namespace zevlo
