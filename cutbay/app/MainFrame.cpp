/*
 * Builds Cutbay's main window around one CVideoDoc and its CVideoView. Every command's QAction is
 * registered in commands_ under its command number, which is how UpdateCommands, the toolbars and
 * the recent-file entries find them. View commands run on the view and then call UpdateCommands,
 * so enabled states and the title follow each edit. File commands pass through SaveModified before
 * anything replaces the document. A successful new, open or save discards the autosave backup, and
 * open and save also add the file to the recent list and rebuild its menu entries.
 */
#include "cutbay/app/MainFrame.h"

#include "cutbay/app/Autosave.h"
#include "cutbay/app/CommandIcons.h"
#include "cutbay/app/CutbayShell.h"
#include "resources/CutbayShellStrings.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

namespace zevlo::cutbay {

namespace {
// Used by the open dialog; the save dialogs offer only the project part of it.
const QString kProjectFilter = QStringLiteral("Cutbay-Dateien (*.vid);;Alle Dateien (*)");
}

CMainFrame::CMainFrame(CVideoDoc& doc, QWidget* parent) : QMainWindow(parent), doc_(doc) {
    setObjectName(QStringLiteral("CMainFrame"));
    view_ = new CVideoView(doc_, this);
    setCentralWidget(view_);
    // statusBar() creates the status bar here, so the status toggle and the autosave messages
    // below have one to act on.
    statusBar();

    using K = QKeySequence;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    // New and Save are connected through lambdas because they return bool, and Add only takes a
    // slot of type void (CMainFrame::*)().
    Add(file, 57600, QStringLiteral("&Neu"), {K(Qt::CTRL | Qt::Key_N)}, nullptr);
    connect(Command(57600), &QAction::triggered, this, [this] { OnFileNew(); });
    Add(file, 57601, QStringLiteral("Ö&ffnen..."), {K(Qt::CTRL | Qt::Key_O)},
        &CMainFrame::OnFileOpen);
    Add(file, 57603, QStringLiteral("&Speichern"), {K(Qt::CTRL | Qt::Key_S)}, nullptr);
    connect(Command(57603), &QAction::triggered, this, [this] { OnFileSave(); });
    Add(file, 57604, QStringLiteral("Speichern &unter..."), {}, &CMainFrame::OnFileSaveAs);
    file->addSeparator();
    Add(file, 32843, QStringLiteral("Clip importieren..."), {}, nullptr);
    // Import and export go straight to the view, without the UpdateCommands call that viewCommand
    // adds.
    connect(Command(32843), &QAction::triggered, view_, &CVideoView::OnImport);
    Add(file, 32849, QStringLiteral("Film exportieren..."), {}, nullptr);
    connect(Command(32849), &QAction::triggered, view_, &CVideoView::OnExport);
    file->addSeparator();
    // The placeholder and exitSeparator_ bracket the place where UpdateRecentMenu inserts the
    // recent files, just above Beenden.
    recentPlaceholder_ = file->addAction(LoadStr(resources::IDS_CB_RECENT_EMPTY));
    recentPlaceholder_->setEnabled(false);
    exitSeparator_ = file->addSeparator();
    fileMenu_ = file;
    Add(file, 57665, QStringLiteral("&Beenden"), {}, nullptr);
    connect(Command(57665), &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    // The outer lambda captures by reference and is used only inside this constructor. The
    // connected lambda copies this and slot, so it stays valid after the constructor returns.
    const auto viewCommand = [&](QMenu* menu, int id, const QString& text,
                                 const QList<QKeySequence>& keys, void (CVideoView::*slot)()) {
        Add(menu, id, text, keys, nullptr);
        connect(Command(id), &QAction::triggered, view_, [this, slot] {
            (view_->*slot)();
            UpdateCommands();
        });
    };
    viewCommand(edit, 57643, QStringLiteral("&Rückgängig"),
                {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)}, &CVideoView::OnUndo);
    viewCommand(edit, 57644, QStringLiteral("&Wiederherstellen"), {K(Qt::CTRL | Qt::Key_Y)},
                &CVideoView::OnRedo);
    edit->addSeparator();
    viewCommand(edit, 57635, QStringLiteral("&Ausschneiden"),
                {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)}, &CVideoView::OnEditCut);
    viewCommand(edit, 57634, QStringLiteral("&Kopieren"),
                {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)}, &CVideoView::OnEditCopy);
    viewCommand(edit, 57637, QStringLiteral("&Einfügen"),
                {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)}, &CVideoView::OnEditPaste);
    viewCommand(edit, 57632, QStringLiteral("&Löschen"), {K(Qt::Key_Delete)},
                &CVideoView::OnEditDelete);
    viewCommand(edit, 32884, QStringLiteral("&Teilen"), {}, &CVideoView::OnSplit);

    QMenu* show = menuBar()->addMenu(QStringLiteral("&Ansicht"));
    QAction* status = show->addAction(QStringLiteral("&Statusleiste"));
    status->setCheckable(true);
    status->setChecked(true);
    connect(status, &QAction::toggled, statusBar(), &QWidget::setVisible);
    // The status-bar toggle is registered under its number without Add, so it has no shortcut and
    // no id in its data.
    commands_[59393] = status;
    viewCommand(show, 32866, QStringLiteral("&Vergrößern"), {K(Qt::SHIFT | Qt::Key_I)},
                &CVideoView::OnZoomIn);
    viewCommand(show, 32867, QStringLiteral("&Verkleinern"), {K(Qt::SHIFT | Qt::Key_O)},
                &CVideoView::OnZoomOut);
    viewCommand(show, 32868, QStringLiteral("&Vollanzeige"), {}, &CVideoView::OnZoomAll);

    QMenu* video = menuBar()->addMenu(QStringLiteral("&Video"));
    viewCommand(video, 32847, QStringLiteral("&Abspielen"), {}, &CVideoView::OnPlay);
    viewCommand(video, 32861, QStringLiteral("&Alles abspielen"), {}, &CVideoView::OnPlayAll);
    viewCommand(video, 32848, QStringLiteral("&Stop"), {}, &CVideoView::OnStop);
    viewCommand(video, 32846, QStringLiteral("&Anhalten"), {}, &CVideoView::OnPause);
    video->addSeparator();
    viewCommand(video, 32875, QStringLiteral("Zum &Anfang"), {K(Qt::Key_Home)},
                &CVideoView::OnToStart);
    viewCommand(video, 32863, QStringLiteral("Zum &Ende"), {K(Qt::Key_End)}, &CVideoView::OnToEnd);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    Add(help, 57664, QStringLiteral("&Über Cutbay..."), {}, nullptr);
    connect(Command(57664), &QAction::triggered, this, [this] {
        // The about box opens window-modal with open() and deletes itself on close, so each use of
        // the command makes a new one.
        auto* about = new CAboutDlg(this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    });
    // Commands of the window without a menu entry: the manual (F1), the
    // web page, and moving between the view's panes (F6, Shift+F6).
    const auto windowCommand = [this](int id, const QList<QKeySequence>& keys) {
        // These actions sit on the window itself, so their shortcuts work without a menu entry.
        // Their data holds the id, as with Add.
        auto* a = new QAction(this);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setData(id);
        addAction(a);
        commands_[id] = a;
        return a;
    };
    connect(windowCommand(57670, {K(Qt::Key_F1)}), &QAction::triggered, this,
            [this] { OpenManual(this); });
    connect(windowCommand(32887, {}), &QAction::triggered, this, [this] { OpenWebPage(this); });
    connect(windowCommand(57680, {K(Qt::Key_F6)}), &QAction::triggered, view_,
            [this] { view_->FocusPane(true); });
    connect(windowCommand(57681, {K(Qt::SHIFT | Qt::Key_F6)}), &QAction::triggered, view_,
            [this] { view_->FocusPane(false); });

    QToolBar* standard = addToolBar(LoadStr(101));
    standard->setObjectName(QStringLiteral("Standard"));
    // Every id listed here must already be registered above, since Command returns nullptr for an
    // unknown one.
    for (int id : {57600, 57601, 57603, 57635, 57634, 57637, 57643, 57644, 32884})
        standard->addAction(Command(id));
    QToolBar* transport = addToolBar(LoadStr(179));
    transport->setObjectName(QStringLiteral("Transport"));
    for (int id : {32875, 32847, 32846, 32848, 32863, 32866, 32867, 32868})
        transport->addAction(Command(id));
    // Both toolbars show pictures (their texts are the tips), so that they
    // fit beside each other.
    for (QToolBar* bar : {standard, transport}) {
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(24, 24));
        for (QAction* a : bar->actions())
            a->setIcon(CommandIcon(a->data().toInt()));
    }

    // A file dropped on the window (outside the editor) is opened like one
    // given on the command line.
    setAcceptDrops(true);
    // Each change the view reports re-runs UpdateCommands, which also refreshes the title.
    connect(view_, &CVideoView::CommandsChanged, this, &CMainFrame::UpdateCommands);

    autosave_ = new CAutosave(doc_, this);
    connect(autosave_, &CAutosave::Saved, this,
            [this](const QString& message) { statusBar()->showMessage(message, 10000); });
    // These calls need every command registered, because UpdateCommands uses the results of
    // Command without checking for nullptr.
    UpdateRecentMenu();
    UpdateCommands();
    UpdateTitle();
}

void CMainFrame::UpdateRecentMenu() {
    // The previous entries are taken out of both the menu and commands_. They go through
    // deleteLater rather than delete, because this can run from the triggered handler of one of
    // them (OpenRecent → OpenFile → UpdateRecentMenu).
    for (QAction* a : recentActions_) {
        commands_.erase(a->data().toInt());
        fileMenu_->removeAction(a);
        a->deleteLater();
    }
    recentActions_.clear();
    const QStringList files = recent_.Files();
    recentPlaceholder_->setVisible(files.isEmpty());
    // 57616 belongs to the placeholder while the list is empty and to the first file otherwise.
    // Clearing it here keeps the placeholder from staying registered beside real entries.
    commands_.erase(57616);
    if (files.isEmpty())
        commands_[57616] = recentPlaceholder_;
    // Entry i gets id 57616 + i and accelerator i + 1, so three files get ids 57616 to 57618,
    // shown as "&1", "&2" and "&3". Paths wider than 480 pixels are shortened in the middle, and
    // the full path goes to the tips.
    for (int i = 0; i < files.size(); ++i) {
        const QString shown =
            fontMetrics().elidedText(QDir::toNativeSeparators(files[i]), Qt::ElideMiddle, 480);
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), fileMenu_);
        a->setData(57616 + i);
        a->setStatusTip(files[i]);
        a->setToolTip(files[i]);
        // The lambda keeps the index, not the path. OpenRecent reads the list again, so the index
        // refers to the list as it is at the time of the click.
        connect(a, &QAction::triggered, this, [this, i] { OpenRecent(i); });
        fileMenu_->insertAction(exitSeparator_, a);
        recentActions_.push_back(a);
        commands_[57616 + i] = a;
    }
}

bool CMainFrame::OfferRestore() {
    if (!autosave_->OfferRestore(this))
        return false;
    // The view and the commands are refreshed only when a backup was actually restored.
    view_->Refresh();
    UpdateCommands();
    return true;
}

bool CMainFrame::OpenRecent(int index) {
    const QStringList files = recent_.Files();
    if (index < 0 || index >= files.size())
        return false;
    const QString path = files[index];
    // A path that is no longer a regular file is reported and removed from the list, and the menu
    // is rebuilt; the document is left untouched.
    if (!QFileInfo(path).isFile()) {
        ShowMessage(this, FormatStr(resources::IDS_CB_RECENT_MISSING, path), MsgButtons::Ok,
                    MsgIcon::Warning);
        recent_.Remove(path);
        UpdateRecentMenu();
        return false;
    }
    // SaveModified runs first, so a cancel at the save question opens nothing.
    return SaveModified() && OpenFile(path);
}

QAction* CMainFrame::Add(QMenu* menu, int id, const QString& text, const QList<QKeySequence>& keys,
                         void (CMainFrame::*slot)()) {
    QAction* a = menu->addAction(text);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setData(id);
    // A null slot leaves the connection to the caller, as for commands that go to the view.
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    // A second Add with the same id replaces the map entry, while the earlier action stays in its
    // menu.
    commands_[id] = a;
    return a;
}

QAction* CMainFrame::Command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommands() {
    // Cut, copy and delete share one test on the view; undo and redo follow the document.
    Command(57635)->setEnabled(view_->CanCutOrCopy());
    Command(57634)->setEnabled(view_->CanCutOrCopy());
    Command(57632)->setEnabled(view_->CanCutOrCopy());
    Command(57637)->setEnabled(view_->CanPaste());
    Command(32884)->setEnabled(view_->CanSplit());
    Command(32849)->setEnabled(view_->CanExport());
    Command(57643)->setEnabled(doc_.CanUndo());
    Command(57644)->setEnabled(doc_.CanRedo());
    UpdateTitle();
}

void CMainFrame::UpdateTitle() {
    const QString name = doc_.GetPathName().isEmpty() ? LoadStr(resources::IDS_CB_UNTITLED)
                                                      : QFileInfo(doc_.GetPathName()).fileName();
    // For example, "/p/film.vid" with changes gives "film.vid* - Cutbay". Without a path, the
    // untitled string takes the file name's place.
    setWindowTitle(QStringLiteral("%1%2 - Cutbay").arg(name, doc_.IsModified() ? "*" : ""));
}

bool CMainFrame::SaveModified() {
    if (!doc_.IsModified())
        return true;
    const QString name = doc_.GetPathName().isEmpty() ? LoadStr(resources::IDS_CB_UNTITLED)
                                                      : QFileInfo(doc_.GetPathName()).fileName();
    const int r = ShowMessage(this, FormatStr(resources::IDS_CB_SAVE_CHANGES, name),
                              MsgButtons::YesNoCancel, MsgIcon::Question);
    // Yes returns whatever OnFileSave returns, so a failed save or a cancelled name dialog also
    // stops the caller. No carries on without saving.
    if (r == IDCANCEL)
        return false;
    if (r == IDYES)
        return OnFileSave();
    return true;
}

bool CMainFrame::OnFileNew() {
    if (!SaveModified())
        return false;
    const bool ok = doc_.OnNewDocument();
    // The backup is discarded only when the new document came up; the view and the commands are
    // refreshed either way.
    if (ok)
        autosave_->Discard();
    view_->Refresh();
    UpdateCommands();
    return ok;
}

void CMainFrame::OnFileOpen() {
    if (!SaveModified())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), kProjectFilter);
    if (!path.isEmpty())
        OpenFile(path);
}

bool CMainFrame::OpenFile(const QString& path) {
    // The document and the recent list both receive the absolute path, so the list holds a single
    // form of each file.
    const QString file = QFileInfo(path).absoluteFilePath();
    const bool ok = doc_.OnOpenDocument(file);
    if (ok) {
        autosave_->Discard();
        recent_.Add(file);
        UpdateRecentMenu();
    }
    view_->Refresh();
    UpdateCommands();
    return ok;
}

bool CMainFrame::OnFileSave() {
    const QString path = doc_.GetPathName();
    // A document without a path, or whose path does not end in ".vid" (case ignored), gets a name
    // from the user. Such a file is therefore never written over with a project.
    if (path.isEmpty() || !path.endsWith(QLatin1String(".vid"), Qt::CaseInsensitive)) {
        const QString to = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                        QStringLiteral("Cutbay-Dateien (*.vid)"));
        // A cancelled dialog returns false without saving.
        return !to.isEmpty() && SaveAs(to);
    }
    return SaveAs(path);
}

void CMainFrame::OnFileSaveAs() {
    const QString to = QFileDialog::getSaveFileName(this, QString(), doc_.GetPathName(),
                                                    QStringLiteral("Cutbay-Dateien (*.vid)"));
    if (!to.isEmpty())
        SaveAs(to);
}

bool CMainFrame::SaveAs(const QString& path) {
    QString to = path;
    // ".vid" is added only when there is no suffix at all: "film" becomes "film.vid", while
    // "film.bak" stays as it is.
    if (QFileInfo(to).suffix().isEmpty())
        to += QStringLiteral(".vid");
    const bool ok = doc_.OnSaveDocument(to);
    if (ok) {
        autosave_->Discard();
        recent_.Add(to);
        UpdateRecentMenu();
    }
    // The title is refreshed whether or not saving worked.
    UpdateTitle();
    return ok;
}

namespace {
QString DroppedFile(const QMimeData* data) {
    if (!data)
        return {};
    // Only the first local-file URL counts. A drop that holds only non-local URLs gives an empty
    // path.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}
} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Drags without a local file are not accepted, so the window offers no drop for them.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    // The drop is accepted before the save question, so the drag ends even if the user then
    // cancels.
    event->acceptProposedAction();
    if (SaveModified())
        OpenFile(path);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (SaveModified()) {
        // A clean end: nothing is left to restore at the next start.
        autosave_->Discard();
        event->accept();
    } else {
        // Cancelling the save question keeps the window open and the backup in place.
        event->ignore();
    }
}

} // namespace zevlo::cutbay
