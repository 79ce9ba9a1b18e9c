#include "ComputerSrcPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/FolderCombo.h"
#include "platform/SpecialFolders.h"

namespace zevlo {

CComputerSrcPage::CComputerSrcPage(CComputerSrcDev& device) : CComputerSrcPage(device.doc) {}

CComputerSrcPage::CComputerSrcPage(CCorvantaDoc* doc, QWidget* parent) : CFolderPage(doc, parent) {
    setObjectName(QStringLiteral("110"));
    // The template's geometry; the anchors keep it as the page grows.
    resize(340, 400);
    label_ = new CExStatic(QStringLiteral("Quellordner:"), this);
    label_->setObjectName(QStringLiteral("1019"));
    label_->setGeometry(0, 4, 84, 22);
    auto* combo = new CFolderCombo(this);
    combo->setObjectName(QStringLiteral("1018"));
    combo->setGeometry(86, 0, 210, 28);
    up_ = new CFlatButton(this);
    up_->setObjectName(QStringLiteral("1017"));
    up_->setGeometry(302, 0, 36, 28);
    up_->SetPicture(372);
    up_->setToolTip(QStringLiteral("Übergeordneter Ordner"));
    UseSystemColours(up_);
    auto* list = new CMediaListCtrl(this);
    list->setObjectName(QStringLiteral("1044"));
    list->setGeometry(0, 34, 340, 366);
    // This page lists sound files too.
    list->showAudio = true;

    AddAnchor(label_, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(combo, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(up_, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(list, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    BindFolderControls(combo, list);
    // Up: the list shows the parent and says so (2002); the combo follows.
    connect(up_, &QAbstractButton::clicked, this, [this] { list_->GoUp(); });
}

void CComputerSrcPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    label_->SetEraseHandler(handler);
    up_->SetEraseHandler(handler);
}

void CComputerSrcPage::OnFirstShow() {
    // Files added before the page was first seen keep their folder.
    if (!folderShown())
        ShowFolder(SpecialFolderPath(SpecialFolder::Videos));
}

void CComputerSrcPage::GetSelectedTitles(QStringList& titles) {
    list_->GetCheckedPaths(titles);
}

void CComputerSrcPage::OnTasksQueued() {
    list_->ClearChecks();
}

} // namespace zevlo
