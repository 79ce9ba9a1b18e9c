/*
 * Builds the handheld page: an instruction text, a caption and a media list, placed at fixed
 * positions and anchored so the list stretches with the page. The folder callback supplies the
 * VIDEO path on each refresh, so the page keeps no device state of its own. Task, device and
 * file-change commands all lead to Refresh. Renames or deletions made in the list are broadcast
 * through the document so that other pages refresh too.
 */
#include "HandheldPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"

#include <QDir>
#include <QFileInfo>

namespace zevlo {

const QString& CHandheldPage::InstructionText() {
    static const QString text = QStringLiteral(
        "Um Videos auf die PSP zu übertragen, verbinden Sie bitte die Sony PSP - mittels des "
        "dazugehörigen USB-Kabels - mit Ihrem PC. Im Hauptmenü der PSP wählen Sie anschließend  "
        "im Bereich \"Einstellungen\" den Punkt \"USB-Verbindung\" aus und drücken Sie die "
        "\"X\"-Taste.");
    return text;
}

CHandheldPage::CHandheldPage(CCorvantaDoc* doc, std::function<QString()> folder, bool checks,
                             QWidget* parent)
    : CDevicePage(parent), doc_(doc), folder_(std::move(folder)) {
    // The template's geometry; the anchors keep it as the page grows.
    resize(340, 400);
    instruction_ = new CExStatic(InstructionText(), this);
    instruction_->setObjectName(QStringLiteral("1093"));
    instruction_->setWordWrap(true);
    instruction_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instruction_->setGeometry(0, 0, 340, 100);
    contentLabel_ = new CExStatic(QStringLiteral("Videos auf dem Gerät"), this);
    contentLabel_->setObjectName(QStringLiteral("1020"));
    contentLabel_->setGeometry(0, 106, 340, 22);
    list_ = new CMediaListCtrl(this, checks);
    list_->setObjectName(QStringLiteral("1044"));
    list_->setGeometry(0, 132, 340, 268);
    AddAnchor(instruction_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(contentLabel_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(list_, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    // Only delete and rename notifications are forwarded, and only when a document was given; a
    // page built with a null doc still works.
    list_->onNotify = [this](int code) {
        // Files renamed or deleted on the handheld: every page that shows
        // them follows.
        if ((code == CMediaListCtrl::NM_FILES_DELETED || code == CMediaListCtrl::NM_FILE_RENAMED) &&
            doc_)
            doc_->BroadcastCommand(CMD_FILES_CHANGED, 0);
    };
}

void CHandheldPage::SetBackground(CEraseHandler* handler) {
    CDevicePage::SetBackground(handler);
    instruction_->SetEraseHandler(handler);
    contentLabel_->SetEraseHandler(handler);
}

void CHandheldPage::OnDeviceCommand(int command, std::intptr_t) {
    switch (command) {
    case CMD_TASK_FINISHED:
    case CMD_TASK_CANCELLED:
    case CMD_DEVICE_ARRIVED:
    case CMD_DEVICE_REMOVED:
    case CMD_FILES_CHANGED:
        Refresh();
        break;
    default:
        break;
    }
}

void CHandheldPage::Refresh() {
    const QString videos = folder_ ? folder_() : QString();
    // With no handheld (empty path), or with a VIDEO folder that doesn't exist yet, the list is
    // emptied so it doesn't keep showing a removed device.
    if (videos.isEmpty() || !QFileInfo(videos).isDir()) {
        list_->DeleteAllRows();
        return;
    }
    const QString root = QDir::cleanPath(videos);
    // In item mode the list has no current folder, so the empty string makes the check below fail
    // and ShowFolder runs.
    const QString shown = list_->itemMode() ? QString() : list_->GetCurrentFolderPath();
    // Checks, focus and place in the list outlive a refresh of the same folder.
    const bool inside =
        (shown == root || shown.startsWith(root + QLatin1Char('/'))) && QFileInfo(shown).isDir();
    // The '/' suffix keeps a sibling such as VIDEO2 from counting as inside VIDEO. If the opened
    // subfolder has been deleted, the list goes back to the root.
    if (inside)
        list_->Refresh();
    else
        list_->ShowFolder(root);
}

} // namespace zevlo
