/*
 * Ties a folder combo to a media list. The combo's notification 1000 loads its folder into the
 * list, and the list's folder changes move the combo. Deletions or renames in the list make the
 * document broadcast a files-changed command. ShowFolder and AddFiles mark the page as shown, and
 * only after that do task and file commands reload the list.
 */
#include "FolderPage.h"

#include "flickport/controls/FlatButton.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/FolderCombo.h"

#include <QFileInfo>
#include <QHash>

namespace zevlo {

CFolderPage::CFolderPage(CCorvantaDoc* doc, QWidget* parent) : CDevicePage(parent), doc_(doc) {}

void CFolderPage::BindFolderControls(CFolderCombo* combo, CMediaListCtrl* list) {
    combo_ = combo;
    list_ = list;
    combo_->onNotify = [this](int code) {
        if (code != 1000)
            return;
        const QString folder = combo_->GetCurrentFolder();
        list_->ShowFolder(folder);
        OnFolderShown(folder);
    };
    list_->onNotify = [this](int code) { OnListNotify(code); };
}

void CFolderPage::ShowFolder(const QString& folder) {
    list_->ShowFolder(folder);
    combo_->SelectFolder(folder);
    shown_ = true;
    OnFolderShown(folder);
}

int CFolderPage::AddFiles(const QStringList& paths) {
    // The folder that holds most of the files is shown (the first one's
    // among equals); the others' files are listed after its own.
    QStringList files, folders;
    QHash<QString, int> perFolder;
    QString best;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isDir()) {
            folders << info.absoluteFilePath();
            continue;
        }
        // Paths that are neither file nor folder, such as missing ones, are dropped.
        if (!info.isFile())
            continue;
        files << info.absoluteFilePath();
        const int n = ++perFolder[info.absolutePath()];
        // Strictly greater, so a tie keeps the folder reached first. Example: /a/x.mp4, /b/y.mp4,
        // /b/z.mp4 count a 1, then b 1 (a stays), then b 2, so /b is shown.
        if (best.isEmpty() || n > perFolder.value(best))
            best = info.absolutePath();
    }
    if (best.isEmpty()) {
        // Only folders: the first is opened.
        if (folders.isEmpty())
            return 0;
        ShowFolder(folders.first());
        return 0;
    }
    // Once any file is given, folders among the paths are ignored.
    const int listed = list_->ShowFiles(best, files);
    combo_->SelectFolder(best);
    shown_ = true;
    OnFolderShown(best);
    return listed;
}

void CFolderPage::OnListNotify(int code) {
    switch (code) {
    case CMediaListCtrl::NM_FOLDER_CHANGED: {
        const QString folder = list_->GetCurrentFolderPath();
        combo_->SelectFolder(folder);
        OnFolderShown(folder);
        break;
    }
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

void CFolderPage::OnDeviceCommand(int command, std::intptr_t) {
    // Nothing is reloaded until a folder has been shown once.
    if (!shown_)
        return;
    if (command == CMD_TASK_FINISHED || command == CMD_TASK_CANCELLED ||
        command == CMD_FILES_CHANGED)
        list_->ShowFolder(combo_->GetCurrentFolder());
}

void CFolderPage::UseSystemColours(CFlatButton* button) {
    const QPalette pal = button->palette();
    button->SetColours(pal.color(QPalette::Base), pal.color(QPalette::Highlight),
                       pal.color(QPalette::WindowText), pal.color(QPalette::HighlightedText));
}

} // namespace zevlo
