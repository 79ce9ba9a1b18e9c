/*
 * Shows a folder's media files, or rows a caller adds, in a tree view over CMediaListModel whose
 * cells CMediaListDelegate paints. ShowFolder lists rows through CMediaFileOps, applies what the
 * shared details cache already knows and hands the remaining pending rows to a CMediaDetailsReader
 * whose results come back on this thread. A file watcher and a single-shot timer relist the
 * folder, keeping checks, focus and scroll position. Mouse, key and menu commands play, open,
 * rename in place, delete or show properties; in item mode several of them only notify the caller.
 */
#include "MediaListCtrl.h"

#include "DesktopActions.h"

#include "MediaListDelegate.h"
#include "flickport/devices/Device.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace zevlo {

// ---------------------------------------------------------------- rename editor

CMLCEdit::CMLCEdit(CMediaListCtrl* owner) : QLineEdit(owner->viewport()), owner_(owner) {
    setObjectName(QStringLiteral("100"));
    setFrame(false);
}

// Return and Enter commit, Escape cancels; neither key reaches QLineEdit.
void CMLCEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        owner_->OnRenameReturn();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        owner_->OnRenameEscape();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Losing focus commits the name too; the visibility test stops a second commit when OnRenameReturn
// or OnRenameEscape hides the focused editor, which itself takes the focus away.
void CMLCEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (isVisible())
        owner_->OnRenameReturn();
}

// With the style frame turned off, a one-pixel outline is drawn; the rectangle is shrunk by one so
// its right and bottom edges fall inside the widget.
void CMLCEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- list

std::function<void(const QString&)>& CMediaListCtrl::Player() {
    // The desktop's player; when there is none the user is told why.
    static std::function<void(const QString&)> player = [](const QString& path) {
        OpenForUser(QApplication::activeWindow(), path);
    };
    return player;
}

// Empty until someone assigns it, and while empty OnOpenInEditor does nothing.
std::function<void(const QString&)>& CMediaListCtrl::EditorStarter() {
    static std::function<void(const QString&)> starter;
    return starter;
}

int CMediaListCtrl::MediaReads() {
    return CMediaDetailsCache::Instance().MediaReads();
}

void CMediaListCtrl::ClearCache() {
    CMediaDetailsCache::Instance().Clear();
}

// Reads on the calling thread, waiting if another thread already reads the same file.
CCacheItem CMediaListCtrl::ReadDetails(const QString& path, const QString& displayName,
                                       const FileDate& date, const QImage& placeholder) {
    return CMediaDetailsCache::Instance().Details({path, displayName, date, placeholder});
}

// Delivery tests the index against rowCount before row() is called, then compares the path, so a
// result for a vanished or shifted row is dropped.
CMediaListCtrl::CMediaListCtrl(QWidget* parent, bool showChecks)
    : QTreeView(parent), model_(new CMediaListModel(showChecks, this)),
      delegate_(new CMediaListDelegate(this)),
      reader_(this, [this](const CMediaDetailsReader::Job& job, const CCacheItem& details) {
          // Only to the row it was read for, should a page have added rows.
          if (job.row < rowCount() && row(job.row).path == job.request.path)
              model_->applyDetails(job.row, details);
      }) {
    // Copied once; ShowFolder passes these lists to every filter it builds, so they may be changed
    // before the next listing.
    videoExtensions = VideoExtensions();
    audioExtensions = AudioExtensions();
    setModel(model_);
    setItemDelegate(delegate_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIndentation(0);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (model_->showChecks())
        setColumnWidth(model_->checkColumn(), 36);
    setColumnWidth(model_->thumbColumn(), 76);
    setColumnWidth(model_->nameColumn(), 300);
    header()->setSectionsClickable(true);
    // Clicking the first header section toggles every check, and only when checks are shown.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0 && model_->showChecks())
            model_->toggleAllChecks();
    });
    // Files coming and going in the shown folder show without being asked;
    // a burst of changes (a copy, a conversion's output) is one refresh.
    watcher_ = new QFileSystemWatcher(this);
    // Each directory change restarts the timer, so a burst ends in one refresh, kRefreshDelayMs
    // after its last change.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshDelayMs);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { refreshTimer_.start(); });
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        // A name being edited is not taken away under the user's hands.
        if (renameIndex_ >= 0) {
            // While a rename is open the refresh is put off by another full delay, again and again
            // until the editor closes.
            refreshTimer_.start();
            return;
        }
        Refresh();
    });
}

CMediaListCtrl::~CMediaListCtrl() {
    // Reading stops before the widget's members go away, so no result is delivered to a list being
    // destroyed.
    StopWorker();
}

void CMediaListCtrl::notify(int code) {
    if (onNotify)
        onNotify(code);
}

void CMediaListCtrl::fitNameColumn() {
    int others = columnWidth(model_->thumbColumn());
    if (model_->showChecks())
        others += columnWidth(model_->checkColumn());
    // The name column takes what the other columns leave, one pixel spare and at least 40: a
    // 500-pixel viewport with 76 and 36 gives 387.
    setColumnWidth(model_->nameColumn(), std::max(40, viewport()->width() - others - 1));
}

void CMediaListCtrl::resizeEvent(QResizeEvent* e) {
    QTreeView::resizeEvent(e);
    fitNameColumn();
}

int CMediaListCtrl::focusedRow() const {
    const QModelIndex current = currentIndex();
    // -1 also when the current index points past the rows, so any non-negative answer can be
    // passed to row().
    return current.isValid() && current.row() < rowCount() ? current.row() : -1;
}

void CMediaListCtrl::DeleteAllRows() {
    // The reader stops first so no result lands on rows being cleared, and the rename index is
    // reset so a later commit cannot aim at a row that is gone.
    StopWorker();
    if (renameEdit_)
        renameEdit_->hide();
    renameIndex_ = -1;
    model_->clear();
}

void CMediaListCtrl::AddItem(int index, const QString& text, const CPicture& picture) {
    auto r = std::make_unique<CRowRecord>();
    r->hasShellItem = false;
    r->kind = CRowRecord::Item;
    r->text = text;
    // The display name is the first line of the text; an index below 0 appends.
    r->displayName = text.section(QLatin1Char('\n'), 0, 0);
    r->picture = picture;
    model_->insertRecord(index < 0 ? rowCount() : index, std::move(r));
}

void CMediaListCtrl::SetItemPicture(int index, const CPicture& picture) {
    model_->setPicture(index, picture);
}

void CMediaListCtrl::ShowFolder(const QString& folder) {
    DeleteAllRows();
    WaitCursor wait;
    QString shown = folder.isEmpty() ? QDir::homePath() : folder;
    // The pseudo-folder is left as it is; real paths are cleaned so the comparison with
    // currentFolder_ is not fooled by a trailing slash or dot segments.
    if (shown != kComputer)
        shown = QDir::cleanPath(shown);
    // Files added from other folders stay only while their folder is shown.
    if (itemMode_ || shown != currentFolder_)
        extraFiles_.clear();
    itemMode_ = false;
    currentFolder_ = shown;
    FolderFilter filter;
    filter.showFolders = showFolders;
    filter.showAudio = showAudio;
    filter.showVideo = showVideo;
    filter.sortByDate = sortByDate;
    filter.videoExtensions = videoExtensions;
    filter.audioExtensions = audioExtensions;
    model_->setRecords(CMediaFileOps::ListFolder(currentFolder_, filter));
    // The added files that still exist, after the folder's own rows.
    QStringList watched;
    // Watched are the shown folder when it is a real directory and the folder of each extra file
    // listed, each once.
    if (currentFolder_ != kComputer && QFileInfo(currentFolder_).isDir())
        watched << currentFolder_;
    for (const QString& path : std::as_const(extraFiles_)) {
        const QFileInfo info(path);
        if (auto r = CMediaFileOps::FileRow(info, filter)) {
            model_->insertRecord(rowCount(), std::move(r));
            if (!watched.contains(info.absolutePath()))
                watched << info.absolutePath();
        }
    }
    const QStringList before = watcher_->directories();
    // The watcher's paths are replaced only when the list differs, so relisting the same folder
    // leaves the watch as it is.
    if (before != watched) {
        if (!before.isEmpty())
            watcher_->removePaths(before);
        if (!watched.isEmpty())
            watcher_->addPaths(watched);
    }
    if (rowCount() > 0)
        SetFocusedRow(0);
    // Reading starts only once every row, extra files included, is in place, since jobs carry row
    // indexes.
    startWorker();
}

// Answers how many of files ended up as listed rows; files the filter hides are not counted.
// Example: with /a shown and /a/x.mp4 checked, ShowFiles("/a", {"/b/y.mp4"}) lists /a plus
// /b/y.mp4, checks both and answers 1.
int CMediaListCtrl::ShowFiles(const QString& folder, const QStringList& files) {
    const QString shown = QDir::cleanPath(folder);
    // Files add to those checked already: they stay listed and checked, as
    // files of another folder when the folder changes.
    QStringList extra = shown == currentFolder_ && !itemMode_ ? extraFiles_ : QStringList();
    QSet<QString> checked;
    QStringList all;
    // Checks in item mode belong to the caller's rows and are not carried over.
    if (!itemMode_)
        for (int i = 0; i < rowCount(); ++i)
            if (row(i).checked && row(i).isFile()) {
                checked.insert(row(i).path);
                all << row(i).path;
            }
    QSet<QString> wanted;
    for (const QString& file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        wanted.insert(path);
        all << path;
    }
    // Any file outside the shown folder, checked before or asked for now, becomes an extra file,
    // each path once.
    for (const QString& path : std::as_const(all))
        if (QFileInfo(path).absolutePath() != shown && !extra.contains(path))
            extra << path;
    // Shown as the same folder, so that the files added are kept.
    currentFolder_ = shown;
    itemMode_ = false;
    // With currentFolder_ and itemMode_ set this way, ShowFolder's clearing test is false and
    // extraFiles_ survives into the listing.
    extraFiles_ = extra;
    ShowFolder(shown);
    int found = 0, first = -1;
    // Wanted files are checked and counted; files checked before are checked again, since
    // ShowFolder rebuilt the model.
    for (int i = 0; i < rowCount(); ++i) {
        if (!row(i).isFile())
            continue;
        if (wanted.contains(row(i).path)) {
            ++found;
            if (first < 0)
                first = i;
            SetChecked(i, true);
        } else if (checked.contains(row(i).path)) {
            SetChecked(i, true);
        }
    }
    // The first wanted row gets focus and is scrolled into view.
    if (first >= 0) {
        SetFocusedRow(first);
        scrollTo(model_->index(first, 0));
    }
    return found;
}

void CMediaListCtrl::Refresh() {
    // Rows the caller added in item mode have no folder to list again.
    if (itemMode_)
        return;
    // The user's checks, focus and place in the list outlive the refresh.
    QSet<QString> checked;
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).checked)
            checked.insert(row(i).path);
    const int focused = focusedRow();
    const QString focusedPath = focused >= 0 ? row(focused).path : QString();
    // Checks and focus are matched by path after relisting, as indexes may shift; the scroll bar
    // value is restored as a plain number.
    const int scroll = verticalScrollBar()->value();
    ShowFolder(currentFolder_);
    for (int i = 0; i < rowCount(); ++i) {
        if (checked.contains(row(i).path))
            SetChecked(i, true);
        if (!focusedPath.isEmpty() && row(i).path == focusedPath)
            SetFocusedRow(i);
    }
    verticalScrollBar()->setValue(scroll);
}

void CMediaListCtrl::GoUp() {
    ShowFolder(CMediaFileOps::ParentFolder(currentFolder_));
    notify(NM_FOLDER_CHANGED);
}

// ---------------------------------------------------------------- details

void CMediaListCtrl::startWorker() {
    // What the cache knows is shown at once; the rest is read in the
    // background.
    const CMediaDetailsCache& cache = CMediaDetailsCache::Instance();
    // Only pending rows are considered; cached details apply at once, and the date is taken here
    // because local time is read on the window's thread.
    std::vector<CMediaDetailsReader::Job> jobs;
    CCacheItem cached;
    for (int i = 0; i < rowCount(); ++i) {
        const CRowRecord& r = row(i);
        if (!r.pending)
            continue;
        if (cache.Lookup(r.path, cached))
            model_->applyDetails(i, cached);
        else
            jobs.push_back({i, {r.path, r.displayName, DateOf(r.fileTime), r.picture.image}});
    }
    // Start stops any reading under way, so a new listing replaces the old jobs.
    reader_.Start(std::move(jobs));
}

bool CMediaListCtrl::workerRunning() const {
    return reader_.Busy();
}

void CMediaListCtrl::StopWorker() {
    reader_.Stop();
}

// ---------------------------------------------------------------- checks and selection

void CMediaListCtrl::SetChecked(int index, bool checked) {
    model_->setChecked(index, checked);
}

bool CMediaListCtrl::IsChecked(int index) const {
    return index >= 0 && index < rowCount() && row(index).checked;
}

void CMediaListCtrl::SetFocusedRow(int index) {
    if (index >= 0 && index < rowCount())
        setCurrentIndex(model_->index(index, 0));
}

void CMediaListCtrl::SelectRow(int index, bool selected) {
    if (index < 0 || index >= rowCount())
        return;
    // Selects or deselects the whole row, not only column 0.
    selectionModel()->select(model_->index(index, 0), (selected ? QItemSelectionModel::Select
                                                                : QItemSelectionModel::Deselect) |
                                                          QItemSelectionModel::Rows);
}

QRect CMediaListCtrl::RowRect(int index) const {
    if (index < 0 || index >= rowCount())
        return {};
    const QRect first = visualRect(model_->index(index, 0));
    // The rectangle spans the full viewport width, taking only top and height from column 0.
    return QRect(0, first.top(), viewport()->width(), first.height());
}

std::vector<int> CMediaListCtrl::selectedRows() const {
    std::vector<int> result;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        result.push_back(index.row());
    // Sorted ascending, so front() is the topmost selected row.
    std::sort(result.begin(), result.end());
    return result;
}

void CMediaListCtrl::GetCheckedIndexes(std::vector<int>& list, bool ask) {
    list.clear();
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).checked)
            list.push_back(i);
    // With nothing checked and ask set, the user is asked whether to take the selected rows
    // instead; any other answer leaves the list empty. Folder rows are included.
    if (list.empty() && ask &&
        ShowMessage(this, LoadStr(293), MsgButtons::YesNo, MsgIcon::Question) == IDYES)
        list = selectedRows();
}

void CMediaListCtrl::GetCheckedPaths(QStringList& list) {
    list.clear();
    std::vector<int> indexes;
    GetCheckedIndexes(indexes, true);
    // Folders and pathless rows are dropped from what GetCheckedIndexes gave.
    for (int i : indexes)
        if (row(i).kind != CRowRecord::Folder && !row(i).path.isEmpty())
            list << row(i).path;
}

void CMediaListCtrl::ClearChecks() {
    model_->clearChecks();
}

QString CMediaListCtrl::GetFocusedMediaPath() const {
    const int i = focusedRow();
    return i >= 0 && row(i).isFile() ? row(i).path : QString();
}

// ---------------------------------------------------------------- drawing

void CMediaListCtrl::drawRow(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The delegate paints each cell whole, the row's background included;
    // no style frame and no focus rectangle.
    QStyleOptionViewItem cell = option;
    // Selection is read per row and set or cleared on the shared option, so every cell of a row
    // paints the same way.
    cell.widget = this;
    if (selectionModel()->isRowSelected(index.row(), index.parent()))
        cell.state |= QStyle::State_Selected;
    else
        cell.state &= ~QStyle::State_Selected;
    // Each cell is painted at its column's viewport position with the row's top and height.
    for (int c = 0; c < model_->columnCount(); ++c) {
        cell.rect = QRect(columnViewportPosition(c), option.rect.top(), columnWidth(c),
                          option.rect.height());
        delegate_->paint(p, cell, model_->index(index.row(), c, index.parent()));
    }
}

// ---------------------------------------------------------------- mouse and keys

void CMediaListCtrl::mousePressEvent(QMouseEvent* e) {
    // The base class runs first so selection and current index are updated before the check is
    // toggled.
    QTreeView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    const QModelIndex at = indexAt(pt);
    const int i = at.isValid() ? at.row() : -1;
    const int checks = model_->checkColumn();
    // A left click anywhere up to the check column's right edge toggles a non-folder row's check;
    // checks below 0 means there is no such column. NM_CLICKED follows any left press, even on
    // empty space.
    if (checks >= 0 && i >= 0 && pt.x() < columnViewportPosition(checks) + columnWidth(checks) &&
        row(i).kind != CRowRecord::Folder)
        SetChecked(i, !row(i).checked);
    notify(NM_CLICKED);
}

void CMediaListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const int i = focusedRow();
    const QModelIndex at = indexAt(e->position().toPoint());
    // Acts only when the double-clicked row is also the focused row.
    if (i < 0 || !at.isValid() || at.row() != i)
        return;
    const CRowRecord& r = row(i);
    if (!r.hasShellItem) {
        notify(NM_ITEM_DBLCLICK);
    } else if (r.kind == CRowRecord::Folder) {
        // The path is copied because ShowFolder clears the model, and r with it.
        const QString path = r.path;
        ShowFolder(path);
        notify(NM_FOLDER_CHANGED);
    } else if (!itemMode_) {
        OnPlay();
    }
}

void CMediaListCtrl::contextMenuEvent(QContextMenuEvent* e) {
    // In item mode only the caller is told; no menu is shown here.
    if (itemMode_) {
        notify(NM_ITEM_CONTEXTMENU);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("348"));
    const bool media = !GetFocusedMediaPath().isEmpty();
    // Each action gets its text from the string table and its object name from id, and calls slot
    // on this list when triggered.
    auto add = [&](int text, int id, bool enabled, void (CMediaListCtrl::*slot)()) {
        QAction* a = menu.addAction(LoadStr(text));
        a->setObjectName(QString::number(id));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    using namespace resources;
    // Play, open, rename and delete need a focused file; properties needs any selection.
    menu.setDefaultAction(add(IDS_MLC_PLAY, ID_PLAY, media, &CMediaListCtrl::OnPlay));
    add(IDS_MLC_OPEN_IN_EDITOR, ID_OPEN_IN_EDITOR, media, &CMediaListCtrl::OnOpenInEditor);
    menu.addSeparator();
    add(IDS_MLC_RENAME, ID_RENAME, media, &CMediaListCtrl::OnRename);
    add(IDS_MLC_DELETE, ID_DELETE, media, &CMediaListCtrl::OnDelete);
    menu.addSeparator();
    add(IDS_MLC_PROPERTIES, ID_PROPERTIES, !selectedRows().empty(), &CMediaListCtrl::OnProperties);
    menu.exec(e->globalPos());
}

void CMediaListCtrl::keyPressEvent(QKeyEvent* e) {
    // Delete, F2 and F5 are consumed; Space toggles the focused row's check when checks are shown
    // and it is no folder, otherwise it goes on to QTreeView like every other key.
    switch (e->key()) {
    case Qt::Key_Delete:
        OnDelete();
        return;
    case Qt::Key_F2:
        OnRename();
        return;
    case Qt::Key_F5:
        Refresh();
        return;
    case Qt::Key_Space:
        if (const int i = focusedRow();
            model_->showChecks() && i >= 0 && row(i).kind != CRowRecord::Folder) {
            SetChecked(i, !row(i).checked);
            notify(NM_CLICKED);
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(e);
}

// ---------------------------------------------------------------- commands

void CMediaListCtrl::OnPlay() {
    const QString path = GetFocusedMediaPath();
    // Player is called only for a file and only while it holds a target.
    if (!path.isEmpty() && Player())
        Player()(path);
}

void CMediaListCtrl::OnOpenInEditor() {
    const QString path = GetFocusedMediaPath();
    if (!path.isEmpty() && EditorStarter())
        EditorStarter()(path);
}

void CMediaListCtrl::OnDelete() {
    if (itemMode_) {
        notify(NM_ITEM_DELETE);
        return;
    }
    // Deletion takes the selected rows, not the checked ones.
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    if (ShowMessage(this, LoadStr(228), MsgButtons::YesNo, MsgIcon::Error) != IDYES)
        return;
    // Reading stops before files vanish; the row pointers stay valid until Refresh rebuilds the
    // model, which comes after DeleteFiles.
    StopWorker();
    std::vector<const CRowRecord*> rows;
    for (int i : selected)
        rows.push_back(&row(i));
    const QStringList failed = CMediaFileOps::DeleteFiles(rows);
    Refresh();
    notify(NM_FILES_DELETED);
    if (!failed.isEmpty())
        ShowMessage(this, FormatStr(resources::IDS_MLC_NOT_DELETED, failed.join(QLatin1Char('\n'))),
                    MsgButtons::Ok, MsgIcon::Warning);
}

void CMediaListCtrl::OnRename() {
    if (workerRunning())
        return; // the details of these rows are still being read
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    // Only the first selected row is renamed; rows added by the caller and rows without a path
    // cannot be.
    const int i = selected.front();
    const CRowRecord& r = row(i);
    if (r.path.isEmpty() || r.kind == CRowRecord::Item)
        return;
    // The editor is made once, on the viewport, and reused.
    if (!renameEdit_)
        renameEdit_ = new CMLCEdit(this);
    renameIndex_ = i;
    // The editor covers the name cell inset by two pixels, no taller than its own size hint, with
    // the whole name preselected.
    const QRect cell = visualRect(model_->index(i, model_->nameColumn())).adjusted(2, 2, -2, -2);
    renameEdit_->setGeometry(cell.left(), cell.top(), cell.width(),
                             std::min(cell.height(), renameEdit_->sizeHint().height()));
    renameEdit_->setText(CMediaFileOps::EditableName(r));
    renameEdit_->selectAll();
    renameEdit_->show();
    renameEdit_->setFocus();
}

void CMediaListCtrl::OnRenameEscape() {
    if (renameEdit_)
        renameEdit_->hide();
    renameIndex_ = -1;
    setFocus();
}

void CMediaListCtrl::OnRenameReturn() {
    // A missing editor or an index outside the rows is treated as a cancel.
    if (!renameEdit_ || renameIndex_ < 0 || renameIndex_ >= rowCount()) {
        OnRenameEscape();
        return;
    }
    const CRowRecord& r = row(renameIndex_);
    const QString text = renameEdit_->text();
    // The text is read before hiding, and renameIndex_ is reset before the rename so the watcher's
    // delayed refresh may run again.
    renameEdit_->hide();
    renameIndex_ = -1;
    setFocus();
    // Reading stops before the file's name changes; r stays valid since the model is untouched
    // until Refresh.
    StopWorker();
    const CMediaFileOps::RenameResult result = CMediaFileOps::Rename(r, text);
    switch (result.outcome) {
    case CMediaFileOps::RenameResult::Unchanged:
        return;
    case CMediaFileOps::RenameResult::Failed:
        ShowMessage(this, FormatStr(resources::IDS_MLC_NOT_RENAMED, result.oldName, result.newName),
                    MsgButtons::Ok, MsgIcon::Warning);
        return;
    case CMediaFileOps::RenameResult::Renamed:
        // Only a successful rename relists the folder and notifies.
        Refresh();
        notify(NM_FILE_RENAMED);
        return;
    }
}

void CMediaListCtrl::OnProperties() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    CPropertiesDlg dlg(row(selected.front()), this);
    dlg.exec();
}

} // namespace zevlo
