/*
 * Builds the main window and the dialogs around the document's task queue. CMainFrame owns the
 * view and menus, and installs the document's askClose and showWaitDialog hooks, which run
 * CCloseAppDlg and CPowerOffWaitDlg. It feeds dropped or chosen files to the computer source's
 * page and turns device and volume events into document commands. CTaskListDlg polls the document
 * every 100 ms while shown and cancels tasks through it, and CSplashScreen serves as both start
 * splash and About box. Widgets carry numeric ids as object names, so findChild finds them by
 * number.
 */
#include "TaskDialogs.h"

#include "CorvantaApp.h"
#include "CorvantaDoc.h"
#include "CorvantaView.h"
#include "DesktopActions.h"
#include "MediaListCtrl.h"
#include "ProgressText.h"
#include "flickport/controls/HyperLink.h"
#include "flickport/devices/ComputerSrcPage.h"
#include "flickport/devices/Device.h"
#include "flickport/devices/PendingDevices.h"
#include "platform/DeviceMonitor.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StringTable.h"
#include "platform/VolumeWatcher.h"
#include "resources/Strings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

namespace zevlo {

namespace {
// The id becomes the object name, which the id lookups of CCloseAppDlg::button and
// CMainFrame::action rely on.
QPushButton* button(QWidget* parent, const QString& text, int id) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    return b;
}
} // namespace

// ---------------------------------------------------------------- task list

CTaskListDlg::CTaskListDlg(CCorvantaDoc& doc, bool closingMode, QWidget* parent)
    : CBaseDialog(parent), doc_(doc), closingMode_(closingMode) {
    setObjectName(QStringLiteral("362"));
    setWindowTitle(QStringLiteral("Aufgabenliste"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Wartende Aufgaben:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1055"));
    // Extended selection lets several waiting tasks be cancelled at once.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_);
    auto* cancelWaiting = button(this, QStringLiteral("Aufgaben abbrechen"), 1056);
    cancelWaiting_ = cancelWaiting;
    layout->addWidget(cancelWaiting, 0, Qt::AlignRight);
    layout->addWidget(new QLabel(QStringLiteral("Aktuelle Aufgabe:"), this));
    current_ = new QLabel(this);
    current_->setObjectName(QStringLiteral("1088"));
    layout->addWidget(current_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("1089"));
    progress_->setRange(0, 100);
    layout->addWidget(progress_);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("13200"));
    layout->addWidget(detail_);
    auto* row = new QHBoxLayout;
    auto* cancelCurrent = button(this, QStringLiteral("Abbrechen"), 1057);
    cancelCurrent_ = cancelCurrent;
    auto* ok = button(this, QStringLiteral("OK"), 1);
    row->addWidget(cancelCurrent);
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    resize(460, 360);
    connect(cancelWaiting, &QPushButton::clicked, this, [this] { OnCancelWaiting(); });
    connect(cancelCurrent, &QPushButton::clicked, this, [this] { OnCancelCurrent(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The timer is started in showEvent and stopped in hideEvent, so the document is polled only
    // while the dialog is visible.
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // Called once here so both buttons start in the right state before the first tick.
    updateButtons();
}

void CTaskListDlg::updateButtons() {
    // Nothing to cancel, nothing to press.
    cancelWaiting_->setEnabled(!list_->selectedItems().isEmpty());
    cancelCurrent_->setEnabled(doc_.currentTask() != nullptr);
}

void CTaskListDlg::showEvent(QShowEvent* e) {
    CBaseDialog::showEvent(e);
    timer_.start(100);
}

void CTaskListDlg::hideEvent(QHideEvent* e) {
    timer_.stop();
    CBaseDialog::hideEvent(e);
}

void CTaskListDlg::OnTimer() {
    const auto& waiting = doc_.waitingTasks();
    // The list is rebuilt only when the waiting count differs from the last tick; a lastCount_ of
    // -1 forces a rebuild. Row i stands for waiting task i, which OnCancelWaiting relies on.
    if (static_cast<int>(waiting.size()) != lastCount_) {
        lastCount_ = static_cast<int>(waiting.size());
        list_->clear();
        // Waiting tasks wait; only the running one is being transferred.
        for (const auto& t : waiting)
            list_->addItem(FormatStr(13000, t->GetTitleName()));
    }
    QString text;
    bool idle = false;
    float progress = 0;
    // PollQueue reports whether the queue is idle. The buttons are updated on every tick, because
    // the current task may have ended since the last one.
    doc_.PollQueue(text, idle, progress);
    updateButtons();
    // In closing mode the dialog accepts itself once nothing runs or waits, so its opener can go
    // on. Otherwise the lines are blanked and the dialog stays open.
    if (idle && !doc_.currentTask() && doc_.waitingTasks().empty()) {
        if (closingMode_) {
            accept();
            return;
        }
        progress_->setValue(0);
        current_->clear();
        detail_->clear();
        return;
    }
    if (ITask* task = doc_.currentTask()) {
        // Progress is a fraction: 0.456 gives 45.6, truncated to 45, and values outside 0 to 1 are
        // clamped to the bar's range.
        progress_->setValue(std::clamp(static_cast<int>(task->GetProgress() * 100), 0, 100));
        current_->setText(task->GetDescription());
        detail_->setText(FormatProgressLine(task->GetProgress(), doc_.batchNumber(),
                                            doc_.batchSize(), doc_.SecondsLeft()));
    }
}

void CTaskListDlg::OnCancelWaiting() {
    // Lines and waiting tasks go together: remove from the back so indexes hold.
    for (int i = list_->count() - 1; i >= 0; --i)
        if (list_->item(i)->isSelected())
            doc_.RemoveWaitingTask(static_cast<std::size_t>(i));
    lastCount_ = -1; // rebuilt at the next tick
}

void CTaskListDlg::OnCancelCurrent() {
    doc_.CancelCurrentTask();
}

// ---------------------------------------------------------------- wait and close

CPowerOffWaitDlg::CPowerOffWaitDlg(CCorvantaDoc& doc, QWidget* parent)
    : CBaseDialog(parent), doc_(doc) {
    setObjectName(QStringLiteral("347"));
    setWindowTitle(QStringLiteral("Warten"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Computer nach Beendigung aller Aufgaben herunterfahren"), this));
    auto* cancel = button(this, QStringLiteral("Abbrechen"), 2);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The listener captures this, so the destructor removes it before the dialog goes away.
    // refused_ is set before reject, so the caller can read refused() after exec returns.
    listener_ = doc_.addCommandListener([this](int command, std::intptr_t) {
        if (command != CMD_POWEROFF_REFUSED)
            return;
        refused_ = true;
        reject();
    });
}

CPowerOffWaitDlg::~CPowerOffWaitDlg() {
    doc_.removeCommandListener(listener_);
}

CCloseAppDlg::CCloseAppDlg(QWidget* parent) : CBaseDialog(parent) {
    setObjectName(QStringLiteral("393"));
    setWindowTitle(QStringLiteral("§APPNAME§ schließen"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Es gibt noch aktive Übertragungsvorgäne. Möchten Sie "
                                           "§APPNAME§ schließen und die Vorgänge abbrechen?"),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // Each id becomes the object name of its radio button, so button(id) finds it. 1116 is checked
    // below, so one choice is always set.
    const std::pair<int, const char*> choices[] = {
        {1115, "Ja"},
        {1116, "Nein"},
        {1117, "Nein, Rechner automatisch ausschalten nachdem alle Aufgaben beendet worden sind"}};
    for (const auto& [id, label] : choices) {
        auto* r = new QRadioButton(QString::fromUtf8(label), this);
        r->setObjectName(QString::number(id));
        layout->addWidget(r);
    }
    this->button(1116)->setChecked(true);
    // The namespace function is named in full because the member button(int) hides it here.
    auto* ok = ::zevlo::button(this, QStringLiteral("OK"), 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QRadioButton* CCloseAppDlg::button(int id) const {
    return findChild<QRadioButton*>(QString::number(id));
}

void CCloseAppDlg::accept() {
    // The radio buttons share a parent and so exclude one another; choice_ gets the id of the one
    // that is checked.
    for (int id : {1117, 1115, 1116})
        if (button(id)->isChecked())
            choice_ = id;
    CBaseDialog::accept();
}

// ---------------------------------------------------------------- splash and About

CSplashScreen::CSplashScreen(bool aboutBox, QWidget* parent) : CBaseDialog(parent) {
    // The About box is a titled dialog with an OK button and a bottom margin. The splash is
    // frameless and has no button, so it relies on CloseAfter to close.
    setObjectName(aboutBox ? QStringLiteral("100") : QStringLiteral("384"));
    if (aboutBox)
        setWindowTitle(QStringLiteral("Information über §APPNAME§"));
    else
        setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, aboutBox ? 8 : 0);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(LoadPicture(346).image));
    layout->addWidget(picture);
    auto* text =
        new QLabel(QStringLiteral("§APPNAME§ %1").arg(QApplication::applicationVersion()), this);
    text->setObjectName(QStringLiteral("1087"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    // The maker's address, shown without its "http://".
    const QString address = LoadStr(403);
    auto* link = new CHyperLink(this);
    link->setObjectName(QStringLiteral("1141"));
    const QLatin1String http("http://");
    link->setText(address.startsWith(http) ? address.mid(http.size()) : address);
    link->SetURL(address);
    link->adjustToFit = false; // the layout places it
    link->setAlignment(Qt::AlignCenter);
    layout->addWidget(link, 0, Qt::AlignCenter);
    if (aboutBox) {
        auto* ok = button(this, QStringLiteral("OK"), 1);
        layout->addWidget(ok, 0, Qt::AlignCenter);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    // The timer is stopped before close, so it fires only once; calling CloseAfter again restarts
    // it.
    connect(&timer_, &QTimer::timeout, this, [this] {
        timer_.stop();
        close();
    });
}

void CSplashScreen::CloseAfter(int ms) {
    timer_.start(ms);
}

// ---------------------------------------------------------------- main frame

CMainFrame::CMainFrame(CCorvantaDoc& doc, CCorvantaApp& app) : doc_(doc), app_(app) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(LoadStr(IDS_APP_TITLE));
    setMinimumSize(800, 560);
    resize(960, 640);
    view_ = new CCorvantaView(doc_, this);
    setCentralWidget(view_);
    // Files from the file manager go to the computer source's list.
    setAcceptDrops(true);
    buildMenus();
    // The dark look of the frame: the menu bar in the colours of the status pane.
    menuBar()->setStyleSheet(QStringLiteral(
        "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3e434b, stop:1 "
        "#23262b);"
        " color: #eef1f5; padding: 2px; }"
        "QMenuBar::item { padding: 4px 10px; background: transparent; border-radius: 3px; }"
        "QMenuBar::item:selected { background: #ffe08a; color: #111; }"));
    // Both hooks capture this and run their dialog modally, returning only once it closes.
    doc_.askClose = [this] {
        CCloseAppDlg dlg(this);
        dlg.exec();
        return dlg.choice();
    };
    doc_.showWaitDialog = [this] {
        CPowerOffWaitDlg dlg(doc_, this);
        dlg.exec();
        // refused() is true only when the document broadcast a refused power-off while the dialog
        // was open.
        if (dlg.refused())
            ShowMessage(this, LoadStr(13001), MsgButtons::Ok, MsgIcon::Warning);
    };
    // Drives and discs coming and going become device commands 102 and 103;
    // so do volumes being mounted and unmounted, which follow a drive's
    // arrival only when the desktop has mounted it.
    auto* devices = new DeviceMonitor(this);
    connect(devices, &DeviceMonitor::deviceChanged, this,
            [this](int event) { OnDeviceChange(event); });
    auto* volumes = new VolumeWatcher(this);
    connect(volumes, &VolumeWatcher::volumesChanged, this,
            [this](int event) { OnDeviceChange(event); });
}

QAction* CMainFrame::action(int id) const {
    return findChild<QAction*>(QString::number(id));
}

void CMainFrame::buildMenus() {
    // Every menu action gets its id as its object name for action(id), and its text passes through
    // ReplaceAppName.
    auto add = [this](QMenu* menu, const QString& text, int id, auto&& slot) {
        QAction* a = menu->addAction(ReplaceAppName(text));
        a->setObjectName(QString::number(id));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    QAction* addFiles =
        add(file, QStringLiteral("Dateien &hinzufügen…"), 32799, [this] { OnAddFiles(); });
    addFiles->setShortcut(QKeySequence::Open);
    file->addSeparator();
    add(file, QStringLiteral("&Beenden"), 57665, [this] { close(); });

    QMenu* extras = menuBar()->addMenu(QStringLiteral("&Extras"));
    add(extras, QStringLiteral("&Cutbay öffnen…"), 32772, [this] { StartEditorForUser(this, {}); });
    extras->addSeparator();
    add(extras, QStringLiteral("Liste der noch aktiven &Aufgaben anzeigen."), 32789, [this] {
        CTaskListDlg dlg(doc_, false, this);
        dlg.exec();
    });
    QAction* powerOff = add(extras, QStringLiteral("Computer nach Beendigung herunterfahren…"),
                            32777, [this] { doc_.OnShutdownWhenDone(); });
    connect(extras, &QMenu::aboutToShow, this,
            [this, powerOff] { powerOff->setEnabled(doc_.currentTask()); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    QAction* helpAction =
        add(help, QStringLiteral("&Hilfe..."), 57666, [this] { OpenManual(this); });
    helpAction->setShortcut(Qt::Key_F1);
    QAction* updates = add(help, QStringLiteral("Nach &Updates beim Start suchen"), 32798,
                           [this] { app_.ToggleUpdateCheck(); });
    updates->setCheckable(true);
    connect(help, &QMenu::aboutToShow, this,
            [this, updates] { updates->setChecked(app_.updateCheck == 1); });
    help->addSeparator();
    add(help, QStringLiteral("&Information über §APPNAME§..."), 57664, [this] {
        CSplashScreen about(true, this);
        about.exec();
    });
}

namespace {
// The local files of a drag, in their order; none when it carries anything
// else as well.
QStringList localFiles(const QMimeData* data) {
    QStringList files;
    // A drag with any non-local URL yields an empty list, so the whole drag is refused rather than
    // only part of it.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}
} // namespace

bool CMainFrame::AddFiles(const QStringList& paths) {
    auto* source = doc_.FindDevice(DEVICEID_ComputerSource);
    auto* page = source ? dynamic_cast<CComputerSrcPage*>(source->page.get()) : nullptr;
    // The computer source must be selected in the view before its page takes the files. The method
    // returns false when that page is missing, when no paths are given, or when the selection
    // fails.
    if (!page || paths.isEmpty() || !view_->SelectSource(DEVICEID_ComputerSource))
        return false;
    const int listed = page->AddFiles(paths);
    // Files the list cannot show (no movie or sound file, gone meanwhile)
    // are named, not left out without a word.
    QSet<QString> shown;
    const CMediaListCtrl* list = page->mediaList();
    // The media list's file rows make up the set of shown paths; each given file that is not among
    // them, compared by absolute path, is named in the warning.
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->row(i).isFile())
            shown.insert(list->row(i).path);
    QStringList missing;
    bool folders = false;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        // Folders are not checked one by one, since their contents are not known here, and a given
        // folder alone makes the result true.
        if (info.isDir())
            folders = true;
        else if (!shown.contains(info.absoluteFilePath()))
            missing << QDir::toNativeSeparators(info.absoluteFilePath());
    }
    if (!missing.isEmpty())
        ShowMessage(this,
                    FormatStr(resources::IDS_ADDFILES_SKIPPED, missing.join(QLatin1Char('\n'))),
                    MsgButtons::Ok, MsgIcon::Warning);
    // True when the page listed at least one file or a folder was given.
    return listed > 0 || folders;
}

void CMainFrame::OnAddFiles() {
    QStringList patterns;
    for (const QString& ext : VideoExtensions() + AudioExtensions())
        patterns << QStringLiteral("*.") + ext;
    const QStringList files = QFileDialog::getOpenFileNames(
        this, LoadStr(resources::IDS_ADDFILES_TITLE), QString(),
        FormatStr(resources::IDS_ADDFILES_FILTER, patterns.join(QLatin1Char(' '))));
    if (!files.isEmpty())
        AddFiles(files);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    // Enter and move both accept only drags that localFiles turns into files, so the cursor gives
    // the same answer for the whole drag.
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* e) {
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    AddFiles(files);
}

void CMainFrame::OnDeviceChange(int event) {
    // Only events 0x8000 and 0x8004 lead to a command, arrival and removal respectively; any other
    // event value is ignored.
    if (event == 0x8000)
        doc_.BroadcastCommand(CMD_DEVICE_ARRIVED, 0);
    else if (event == 0x8004)
        doc_.BroadcastCommand(CMD_DEVICE_REMOVED, 0);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // The window closes only when SaveModified agrees; otherwise the close event is ignored and
    // the window stays open.
    if (doc_.SaveModified())
        e->accept();
    else
        e->ignore();
}

} // namespace zevlo
