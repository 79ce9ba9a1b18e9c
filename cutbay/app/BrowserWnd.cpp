/*
 * Builds the media browser panel at a fixed design size and keeps its folder drop-down, media list
 * and parent button showing the same folder. Each way of changing folder ends with the list
 * showing it, the drop-down selecting it and UpdateParentButton checking again whether a parent
 * exists. ShowFolder does all three steps, while the handlers for the drop-down and for folders
 * opened in the list do only the steps their sender has not already done. A file chosen in the
 * list is handed to the owner view, if one is set.
 */
#include "cutbay/app/BrowserWnd.h"

#include "cutbay/app/VideoView.h"
#include "cutbay/controls/MediaListCtrl.h"
#include "mediagraph/ui/Thumbnail.h"
#include "platform/FolderCombo.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>

namespace zevlo::cutbay {

namespace {

// The panel's controls as laid out at this size; the anchors carry them
// along from here.
constexpr int kDesignWidth = 200;
constexpr int kDesignHeight = 400;
constexpr int kCaptionHeight = 20;
constexpr int kRowHeight = 24;
constexpr int kGap = 4;

} // namespace

CBrowserWnd::CBrowserWnd(QWidget* parent) : CAnchoredDialog(parent) {
    setObjectName(QStringLiteral("CBrowserWnd"));
    // The controls are placed against this design size before any anchor is added, since the
    // anchors carry them along from this layout.
    resize(kDesignWidth, kDesignHeight);

    caption_ = new QLabel(LoadStr(resources::IDS_CB_BROWSER_CAPTION), this);
    caption_->setObjectName(QStringLiteral("Caption"));
    caption_->setAttribute(Qt::WA_TranslucentBackground);
    caption_->setAutoFillBackground(false);
    QPalette white = caption_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    caption_->setPalette(white);
    caption_->setGeometry(0, 0, kDesignWidth, kCaptionHeight);

    // With the design numbers the row sits at y = 22. The drop-down spans x 0 to 172 (200 - 24 -
    // 4) and the square parent button x 176 to 200, and the list starts at 22 + 24 + 4 = 50 and
    // fills the remaining 350 pixels.
    const int row = kCaptionHeight + 2;
    combo_ = new CFolderCombo(this);
    combo_->setObjectName(QStringLiteral("FolderCombo"));
    combo_->setGeometry(0, row, kDesignWidth - kRowHeight - kGap, kRowHeight);

    parent_ = new QToolButton(this);
    parent_->setObjectName(QStringLiteral("ParentButton"));
    parent_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    parent_->setToolTip(LoadStr(resources::IDS_CB_BROWSER_PARENT));
    parent_->setGeometry(kDesignWidth - kRowHeight, row, kRowHeight, kRowHeight);

    list_ = new CMediaListCtrl(this);
    // Thumbnails are read at the list's own thumbnail size.
    list_->SetThumbnailReader([](const QString& path) {
        return ReadThumbnail(path, CMediaListCtrl::kThumbnailSize.width(),
                             CMediaListCtrl::kThumbnailSize.height());
    });
    const int top = row + kRowHeight + kGap;
    list_->setGeometry(0, top, kDesignWidth, kDesignHeight - top);

    AddAnchor(combo_,
              CAnchorLogic::ANCHOR_LEFT | CAnchorLogic::ANCHOR_TOP | CAnchorLogic::ANCHOR_RIGHT);
    AddAnchor(caption_,
              CAnchorLogic::ANCHOR_LEFT | CAnchorLogic::ANCHOR_TOP | CAnchorLogic::ANCHOR_RIGHT);
    AddAnchor(list_, CAnchorLogic::ANCHOR_LEFT | CAnchorLogic::ANCHOR_TOP |
                         CAnchorLogic::ANCHOR_RIGHT | CAnchorLogic::ANCHOR_BOTTOM);
    // Anchored only top and right, the parent button keeps its size in the top right corner while
    // the drop-down and caption stretch.
    AddAnchor(parent_, CAnchorLogic::ANCHOR_TOP | CAnchorLogic::ANCHOR_RIGHT);

    combo_->onNotify = [this](int code) {
        // Only notification 1000 from the drop-down is handled; any other code is ignored.
        if (code == 1000)
            OnFolderChosen();
    };
    connect(parent_, &QToolButton::clicked, this, &CBrowserWnd::OnParentFolder);
    connect(list_, &CMediaListCtrl::FolderOpened, this, &CBrowserWnd::OnFolderOpened);
    connect(list_, &CMediaListCtrl::FileChosen, this, &CBrowserWnd::OnFileChosen);

    ShowFolder(StartFolder());
}

QString CBrowserWnd::StartFolder() {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The video folder is used only when it is known and exists as a directory.
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return QDir(videos).absolutePath();
    return QDir::homePath();
}

QString CBrowserWnd::CurrentFolder() const {
    return list_->CurrentFolder();
}

void CBrowserWnd::ShowFolder(const QString& path) {
    // Cleaning and making the path absolute gives the list and the drop-down the same spelling of
    // a folder, so "/home/a/../b" reaches both as "/home/b".
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    list_->ShowFolder(folder);
    combo_->SelectFolder(folder);
    UpdateParentButton();
}

void CBrowserWnd::UpdateParentButton() {
    QDir dir(CurrentFolder());
    // cdUp changes only this copy and fails at the root, so the button is off there.
    parent_->setEnabled(dir.cdUp());
}

void CBrowserWnd::OnFolderChosen() {
    const QString folder = combo_->GetCurrentFolder();
    // The computer row is no folder of its own: its list is the file
    // system's root.
    if (folder == CFolderCombo::kComputer) {
        ShowFolder(QStringLiteral("/"));
        return;
    }
    // The drop-down already shows this folder, so only the list and the button follow it.
    list_->ShowFolder(folder);
    UpdateParentButton();
}

void CBrowserWnd::OnParentFolder() {
    QDir dir(CurrentFolder());
    if (!dir.cdUp())
        return;
    // Going through ShowFolder moves the drop-down to the parent as well.
    ShowFolder(dir.absolutePath());
}

void CBrowserWnd::OnFolderOpened(const QString& path) {
    // The list has already opened the folder; only the drop-down and the button catch up.
    combo_->SelectFolder(path);
    UpdateParentButton();
}

void CBrowserWnd::OnFileChosen(const QString& path) {
    // Without an owner view the chosen file is dropped.
    if (owner_)
        owner_->ImportFile(path);
}

} // namespace zevlo::cutbay
