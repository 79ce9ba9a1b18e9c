#include "MediaListCtrl.h"

#include "flickport/controls/FolderCombo.h"
#include "flickport/devices/Device.h"
#include "mediagraph/MediaInfo.h"
#include "platform/MessageBox.h"
#include "platform/ObjectFactory.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace zevlo {

namespace {

constexpr int kRowHeight = 60;

// The cache of details shared by every list for the whole run; its lock
// also covers reading a file's details, so no file is read twice at once.
std::mutex g_cacheMutex;
std::map<QString, CCacheItem>& cache() {
    static std::map<QString, CCacheItem> c;
    return c;
}
std::atomic<int> g_mediaReads{0};

using Date = CMediaListCtrl::FileDate;

Date dateOf(qint64 fileTime) {
    if (fileTime <= 0)
        return {};
    const QDate d = QDateTime::fromSecsSinceEpoch(fileTime).toLocalTime().date();
    if (!d.isValid())
        return {};
    return {d.day(), d.month(), d.year()};
}

// A device-independent bitmap (40-byte header, 24-bit rows bottom up,
// padded to four bytes) as an image.
QImage imageFromDib(const std::vector<std::uint8_t>& dib) {
    if (dib.size() < 40)
        return {};
    auto i32 = [&dib](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, dib.data() + at, 4);
        return v;
    };
    const int w = i32(4), h = i32(8);
    const int bits = dib[14] | (dib[15] << 8);
    if (w <= 0 || h == 0 || bits != 24 || w > 4096 || std::abs(h) > 4096)
        return {};
    const int rows = std::abs(h);
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    if (dib.size() < 40 + stride * static_cast<std::size_t>(rows))
        return {};
    QImage image(w, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        const int src = h > 0 ? rows - 1 - y : y;
        const std::uint8_t* line = dib.data() + 40 + stride * static_cast<std::size_t>(src);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = qRgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
    }
    return image;
}

const CPicture& placeholderPicture(int id) {
    static std::map<int, CPicture> pictures;
    auto it = pictures.find(id);
    if (it == pictures.end())
        it = pictures.emplace(id, LoadPicture(id)).first;
    return it->second;
}

// The parent in the folder tree: the home folder is the top, the volumes
// hang under the computer.
QString parentFolder(const QString& folder) {
    const QString home = QDir::homePath();
    if (folder.isEmpty() || folder == home)
        return home;
    if (folder == CMediaListCtrl::kComputer)
        return home;
    if (CFolderCombo::MountedVolumes().contains(folder))
        return QString(CMediaListCtrl::kComputer);
    QDir dir(folder);
    if (!dir.cdUp())
        return QString(CMediaListCtrl::kComputer);
    return dir.absolutePath();
}

} // namespace

// ---------------------------------------------------------------- rename editor

CMLCEdit::CMLCEdit(CMediaListCtrl* owner) : QLineEdit(owner->viewport()), owner_(owner) {
    setObjectName(QStringLiteral("100"));
    setFrame(false);
}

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

void CMLCEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (isVisible())
        owner_->OnRenameReturn();
}

void CMLCEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------- list

std::function<void(const QString&)>& CMediaListCtrl::Player() {
    static std::function<void(const QString&)> player = [](const QString& path) {
        OpenWithDefaultApp(path);
    };
    return player;
}

std::function<void(const QString&)>& CMediaListCtrl::EditorStarter() {
    static std::function<void(const QString&)> starter;
    return starter;
}

int CMediaListCtrl::MediaReads() {
    return g_mediaReads.load();
}

void CMediaListCtrl::ClearCache() {
    std::lock_guard lock(g_cacheMutex);
    cache().clear();
}

CMediaListCtrl::CMediaListCtrl(QWidget* parent, bool showChecks)
    : QTreeWidget(parent), showChecks_(showChecks) {
    videoExtensions = VideoExtensions();
    audioExtensions = AudioExtensions();
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setIndentation(0);
    checkColumn_ = showChecks_ ? 0 : -1;
    thumbColumn_ = showChecks_ ? 1 : 0;
    nameColumn_ = thumbColumn_ + 1;
    QStringList headers;
    if (showChecks_)
        headers << LoadStr(252);
    headers << LoadStr(223) << LoadStr(222);
    setHeaderLabels(headers);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (showChecks_) {
        setColumnWidth(checkColumn_, 36);
        headerItem()->setTextAlignment(checkColumn_, Qt::AlignCenter);
    }
    setColumnWidth(thumbColumn_, 76);
    headerItem()->setTextAlignment(thumbColumn_, Qt::AlignCenter);
    setColumnWidth(nameColumn_, 300);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section != 0 || !showChecks_)
            return;
        // All checked: uncheck all; otherwise check all.
        bool all = true;
        for (const auto& r : rows_)
            if (r->kind != CRowRecord::Folder && !r->checked)
                all = false;
        for (auto& r : rows_)
            if (r->kind != CRowRecord::Folder)
                r->checked = !all;
        viewport()->update();
    });
    boldFont_ = font();
    boldFont_.setWeight(QFont::Bold);
    selFocus_ = LoadPicture(343);
    selNoFocus_ = LoadPicture(344);
    checked_ = LoadPicture(366);
    unchecked_ = LoadPicture(365);
    drainTimer_.setInterval(50);
    connect(&drainTimer_, &QTimer::timeout, this, [this] { applyResults(); });
}

CMediaListCtrl::~CMediaListCtrl() {
    StopWorker();
}

void CMediaListCtrl::notify(int code) {
    if (onNotify)
        onNotify(code);
}

void CMediaListCtrl::fitNameColumn() {
    int others = columnWidth(thumbColumn_);
    if (showChecks_)
        others += columnWidth(checkColumn_);
    setColumnWidth(nameColumn_, std::max(40, viewport()->width() - others - 1));
}

void CMediaListCtrl::resizeEvent(QResizeEvent* e) {
    QTreeWidget::resizeEvent(e);
    fitNameColumn();
}

int CMediaListCtrl::rowOf(const QModelIndex& index) const {
    return index.isValid() ? index.row() : -1;
}

void CMediaListCtrl::insertRow(int index, std::unique_ptr<CRowRecord> record) {
    index = std::clamp(index, 0, rowCount());
    auto* item = new QTreeWidgetItem;
    item->setText(nameColumn_, record->displayName);
    item->setSizeHint(nameColumn_, QSize(0, kRowHeight));
    insertTopLevelItem(index, item);
    rows_.insert(rows_.begin() + index, std::move(record));
}

void CMediaListCtrl::DeleteAllRows() {
    StopWorker();
    if (renameEdit_)
        renameEdit_->hide();
    renameIndex_ = -1;
    clear();
    rows_.clear();
}

void CMediaListCtrl::AddItem(int index, const QString& text, const CPicture& picture) {
    auto r = std::make_unique<CRowRecord>();
    r->hasShellItem = false;
    r->kind = CRowRecord::Item;
    r->text = text;
    r->displayName = text.section(QLatin1Char('\n'), 0, 0);
    r->picture = picture;
    insertRow(index < 0 ? rowCount() : index, std::move(r));
}

void CMediaListCtrl::ShowFolder(const QString& folder) {
    DeleteAllRows();
    WaitCursor wait;
    itemMode_ = false;
    currentFolder_ = folder.isEmpty() ? QDir::homePath() : folder;
    if (currentFolder_ != kComputer)
        currentFolder_ = QDir::cleanPath(currentFolder_);

    setUpdatesEnabled(false);
    int folders = 0;
    if (currentFolder_ == kComputer) {
        // The computer: its volumes, as folders.
        for (const QString& v : CFolderCombo::MountedVolumes()) {
            auto r = std::make_unique<CRowRecord>();
            r->kind = CRowRecord::Folder;
            r->path = v;
            r->displayName = CFolderCombo::VolumeName(v);
            r->text = FormatStr(224, r->displayName);
            r->picture = placeholderPicture(341);
            insertRow(folders++, std::move(r));
        }
    } else {
        const QFileInfoList entries =
            QDir(currentFolder_)
                .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                               QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
        for (const QFileInfo& info : entries) {
            auto r = std::make_unique<CRowRecord>();
            r->path = info.absoluteFilePath();
            r->displayName = info.fileName();
            if (info.isDir()) {
                if (!showFolders)
                    continue;
                r->kind = CRowRecord::Folder;
                r->text = FormatStr(224, r->displayName);
                r->picture = placeholderPicture(341);
                insertRow(folders++, std::move(r));
                continue;
            }
            const int kind = ClassifyFile(r->path, videoExtensions, audioExtensions);
            if (kind == 0 || (kind == 1 && !showVideo) || (kind == 2 && !showAudio))
                continue;
            r->kind = kind;
            r->fileTime = info.lastModified().toSecsSinceEpoch();
            const Date d = dateOf(r->fileTime);
            r->text = FormatStr(227, r->displayName, d.day, d.month, d.year);
            r->picture = placeholderPicture(kind == 1 ? 342 : 351);
            r->pending = true;
            int at = rowCount();
            if (sortByDate) {
                for (int i = folders; i < rowCount(); ++i)
                    if (rows_[static_cast<std::size_t>(i)]->fileTime > r->fileTime) {
                        at = i;
                        break;
                    }
            }
            insertRow(at, std::move(r));
        }
    }
    setUpdatesEnabled(true);
    if (rowCount() > 0) {
        setCurrentItem(topLevelItem(0));
        topLevelItem(0)->setSelected(true);
    }
    startWorker();
}

void CMediaListCtrl::Refresh() {
    ShowFolder(currentFolder_);
}

void CMediaListCtrl::GoUp() {
    ShowFolder(parentFolder(currentFolder_));
    notify(NM_FOLDER_CHANGED);
}

// ---------------------------------------------------------------- details

CCacheItem CMediaListCtrl::ReadDetails(const QString& path, const QString& displayName,
                                       const FileDate& d, const QImage& placeholder) {
    std::lock_guard lock(g_cacheMutex);
    if (auto it = cache().find(path); it != cache().end())
        return it->second;
    // Until the file tells more it is of unknown format, and stays so for
    // the run if it cannot be read.
    CCacheItem& entry = cache()[path];
    entry.picture = placeholder;
    entry.text = FormatStr(226, displayName, d.day, d.month, d.year);
    ++g_mediaReads;
    std::shared_ptr<IMediaInfo> info;
    if (FAILED(CoCreateInstance(CLSID_MediaInfo, info)) || !info ||
        FAILED(info->Open(path.toStdString())))
        return entry;
    double duration = 0;
    bool video = false, audio = false;
    info->GetDuration(duration);
    info->HasVideo(video);
    info->HasAudio(audio);
    const int whole = static_cast<int>(std::max(0.0, duration));
    if (video) {
        int w = 0, h = 0;
        info->GetVideoSize(w, h);
        entry.text =
            FormatStr(225, displayName, whole / 60, whole % 60, w, h, d.day, d.month, d.year);
        std::vector<std::uint8_t> dib;
        if (SUCCEEDED(info->GetFrame(duration / 2, 64, 48, dib))) {
            const QImage picture = imageFromDib(dib);
            if (!picture.isNull())
                entry.picture = picture;
        }
    } else if (audio) {
        int rate = 0, channels = 0, bits = 0;
        info->GetAudioFormat(rate, channels, bits);
        entry.text = FormatStr(232, displayName, whole / 60, whole % 60, rate, channels, bits,
                               d.day, d.month, d.year);
    }
    return entry;
}

void CMediaListCtrl::startWorker() {
    struct Job {
        int row;
        QString path, name;
        Date date; // local time is read here, not on the worker
        QImage placeholder;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < rowCount(); ++i) {
        const CRowRecord& r = row(i);
        if (r.pending)
            jobs.push_back({i, r.path, r.displayName, dateOf(r.fileTime), r.picture.image});
    }
    if (jobs.empty())
        return;
    stopWorker_ = false;
    workerDone_ = false;
    const int generation = generation_;
    worker_ = std::thread([this, jobs = std::move(jobs), generation] {
        LowerCurrentThreadPriority();
        for (const Job& job : jobs) {
            if (stopWorker_)
                break;
            CCacheItem details = ReadDetails(job.path, job.name, job.date, job.placeholder);
            // The rows belong to the window's thread: the result waits in
            // the hand-over list until the window's timer takes it.
            std::lock_guard lock(resultsMutex_);
            results_.push_back({generation, job.row, std::move(details)});
        }
        workerDone_ = true;
    });
    drainTimer_.start();
}

bool CMediaListCtrl::workerRunning() const {
    if (!worker_.joinable())
        return false;
    if (!workerDone_)
        return true;
    std::lock_guard lock(resultsMutex_);
    return !results_.empty();
}

void CMediaListCtrl::applyResults() {
    std::vector<Result> results;
    {
        std::lock_guard lock(resultsMutex_);
        results.swap(results_);
    }
    for (Result& result : results) {
        if (result.generation != generation_ || result.row >= rowCount())
            continue; // for rows that are gone
        CRowRecord& r = *rows_[static_cast<std::size_t>(result.row)];
        r.pending = false;
        r.text = result.details.text;
        if (!result.details.picture.isNull() && result.details.picture != r.picture.image) {
            r.picture.image = result.details.picture;
            r.picture.hasAlpha = false;
        }
        if (QTreeWidgetItem* item = topLevelItem(result.row))
            viewport()->update(visualItemRect(item));
    }
    if (workerDone_ && results.empty())
        drainTimer_.stop();
}

void CMediaListCtrl::StopWorker() {
    if (!worker_.joinable() || stopping_)
        return;
    stopping_ = true;
    stopWorker_ = true;
    // The worker never waits for this thread, so joining cannot deadlock;
    // what it handed over for the old rows is dropped by the generation.
    worker_.join();
    drainTimer_.stop();
    {
        std::lock_guard lock(resultsMutex_);
        results_.clear();
    }
    ++generation_;
    stopWorker_ = false;
    stopping_ = false;
}

// ---------------------------------------------------------------- checks and selection

void CMediaListCtrl::SetChecked(int index, bool checked) {
    if (index < 0 || index >= rowCount())
        return;
    rows_[static_cast<std::size_t>(index)]->checked = checked;
    if (QTreeWidgetItem* item = topLevelItem(index))
        viewport()->update(visualItemRect(item));
}

bool CMediaListCtrl::IsChecked(int index) const {
    return index >= 0 && index < rowCount() && row(index).checked;
}

std::vector<int> CMediaListCtrl::selectedRows() const {
    std::vector<int> result;
    for (int i = 0; i < rowCount(); ++i)
        if (topLevelItem(i)->isSelected())
            result.push_back(i);
    return result;
}

void CMediaListCtrl::GetCheckedIndexes(std::vector<int>& list, bool ask) {
    list.clear();
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).checked)
            list.push_back(i);
    if (list.empty() && ask &&
        ShowMessage(this, LoadStr(293), MsgButtons::YesNo, MsgIcon::Question) == IDYES)
        list = selectedRows();
}

void CMediaListCtrl::GetCheckedPaths(QStringList& list) {
    list.clear();
    std::vector<int> indexes;
    GetCheckedIndexes(indexes, true);
    for (int i : indexes)
        if (row(i).kind != CRowRecord::Folder && !row(i).path.isEmpty())
            list << row(i).path;
}

void CMediaListCtrl::ClearChecks() {
    for (auto& r : rows_)
        r->checked = false;
    viewport()->update();
}

QString CMediaListCtrl::GetFocusedMediaPath() const {
    const int i = rowOf(currentIndex());
    if (i < 0 || i >= rowCount())
        return {};
    const CRowRecord& r = row(i);
    return r.kind == CRowRecord::Video || r.kind == CRowRecord::Audio ? r.path : QString();
}

// ---------------------------------------------------------------- drawing

void CMediaListCtrl::drawRow(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const int i = rowOf(index);
    if (i < 0 || i >= rowCount())
        return;
    const CRowRecord& r = row(i);
    const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    auto column = [&](int c) {
        return QRect(columnViewportPosition(c), rowRect.top(), columnWidth(c), rowRect.height());
    };
    const bool selected = topLevelItem(i)->isSelected();
    if (selected)
        DrawNineSlice(2, hasFocus() ? selFocus_ : selNoFocus_, *p, rowRect);
    else
        p->fillRect(rowRect, Qt::white);

    // Text: the first line bold, the rest tab-aligned when it has tabs,
    // else word-wrapped under it.
    const QRect textRect = column(nameColumn_).adjusted(6, 2, -6, -2);
    QStringList lines = r.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    p->setPen(Qt::black);
    if (!lines.isEmpty()) {
        p->setFont(boldFont_);
        const QFontMetrics boldMetrics(boldFont_);
        const int lineHeight = boldMetrics.height();
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    boldMetrics.elidedText(lines.first(), Qt::ElideRight, textRect.width()));
        p->setFont(font());
        const QFontMetrics fm(font());
        const QString rest = QStringList(lines.mid(1)).join(QLatin1Char('\n'));
        const QRect restRect = textRect.adjusted(0, lineHeight, 0, 0);
        if (r.text.contains(QLatin1Char('\t'))) {
            int tab = 0;
            for (const QString& line : lines)
                if (line.contains(QLatin1Char('\t')))
                    tab =
                        std::max(tab, fm.horizontalAdvance(line.section(QLatin1Char('\t'), 0, 0)));
            tab += 14;
            int y = restRect.top();
            for (const QString& line : lines.mid(1)) {
                const QString head = line.section(QLatin1Char('\t'), 0, 0);
                p->drawText(QRect(restRect.left(), y, restRect.width(), lineHeight),
                            Qt::AlignLeft | Qt::TextSingleLine, head);
                if (line.contains(QLatin1Char('\t')))
                    p->drawText(QRect(restRect.left() + tab, y, restRect.width() - tab, lineHeight),
                                Qt::AlignLeft | Qt::TextSingleLine,
                                line.section(QLatin1Char('\t'), 1));
                y += lineHeight;
            }
        } else {
            p->drawText(restRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, rest);
        }
    }

    // Picture, centred at the top of its column.
    const QRect thumb = column(thumbColumn_).adjusted(6, 6, -6, -6);
    if (!r.picture.isNull())
        DrawPictureAt(r.picture, thumb.left() + (thumb.width() - r.picture.width()) / 2,
                      thumb.top(), *p, 255);

    if (showChecks_ && r.kind != CRowRecord::Folder) {
        const CPicture& box = r.checked ? checked_ : unchecked_;
        const QRect c = column(checkColumn_);
        DrawPictureAt(box, c.left() + (c.width() - box.width()) / 2,
                      c.top() + (c.height() - box.height()) / 2, *p, 255);
    }

    QPen dotted(palette().color(QPalette::Button).darker(115), 1, Qt::DotLine);
    p->setPen(dotted);
    p->drawLine(rowRect.left() + 6, rowRect.bottom(), rowRect.right() - 6, rowRect.bottom());
}

// ---------------------------------------------------------------- mouse and keys

void CMediaListCtrl::mousePressEvent(QMouseEvent* e) {
    QTreeWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    const int i = rowOf(indexAt(pt));
    if (showChecks_ && i >= 0 &&
        pt.x() < columnViewportPosition(checkColumn_) + columnWidth(checkColumn_) &&
        row(i).kind != CRowRecord::Folder)
        SetChecked(i, !row(i).checked);
    notify(NM_CLICKED);
}

void CMediaListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const int i = rowOf(currentIndex());
    if (i < 0 || i != rowOf(indexAt(e->position().toPoint())))
        return;
    const CRowRecord& r = row(i);
    if (!r.hasShellItem) {
        notify(NM_ITEM_DBLCLICK);
    } else if (r.kind == CRowRecord::Folder) {
        const QString path = r.path;
        ShowFolder(path);
        notify(NM_FOLDER_CHANGED);
    } else if (!itemMode_) {
        OnPlay();
    }
}

void CMediaListCtrl::contextMenuEvent(QContextMenuEvent* e) {
    if (itemMode_) {
        notify(NM_ITEM_CONTEXTMENU);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("348"));
    const bool media = !GetFocusedMediaPath().isEmpty();
    auto add = [&](const QString& text, int id, bool enabled, void (CMediaListCtrl::*slot)()) {
        QAction* a = menu.addAction(text);
        a->setObjectName(QString::number(id));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    QAction* play = add(QStringLiteral("&Wiedergabe…"), ID_PLAY, media, &CMediaListCtrl::OnPlay);
    menu.setDefaultAction(play);
    add(QStringLiteral("Im Cutbay öffnen…"), ID_OPEN_IN_EDITOR, media,
        &CMediaListCtrl::OnOpenInEditor);
    menu.addSeparator();
    add(QStringLiteral("&Umbenennen..."), ID_RENAME, media, &CMediaListCtrl::OnRename);
    add(QStringLiteral("&Entfernen…"), ID_DELETE, media, &CMediaListCtrl::OnDelete);
    menu.addSeparator();
    add(QStringLiteral("Eigenschaften &anzeigen…"), ID_PROPERTIES, !selectedRows().empty(),
        &CMediaListCtrl::OnProperties);
    menu.exec(e->globalPos());
}

void CMediaListCtrl::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Delete:
        OnDelete();
        return;
    case Qt::Key_F2:
        OnRename();
        return;
    case Qt::Key_Space:
        if (const int i = rowOf(currentIndex());
            showChecks_ && i >= 0 && row(i).kind != CRowRecord::Folder) {
            SetChecked(i, !row(i).checked);
            notify(NM_CLICKED);
            return;
        }
        break;
    default:
        break;
    }
    QTreeWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- commands

void CMediaListCtrl::OnPlay() {
    const QString path = GetFocusedMediaPath();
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
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    if (ShowMessage(this, LoadStr(228), MsgButtons::YesNo, MsgIcon::Error) != IDYES)
        return;
    StopWorker();
    QStringList failed;
    for (int i : selected) {
        const CRowRecord& r = row(i);
        if (r.kind == CRowRecord::Folder || r.path.isEmpty())
            continue;
        // The desktop's trash where it has one, so a slip can be undone.
        if (!QFile::moveToTrash(r.path) && !QFile::remove(r.path))
            failed << r.displayName;
    }
    Refresh();
    notify(NM_FILES_DELETED);
    if (!failed.isEmpty())
        ShowMessage(this,
                    QStringLiteral("Diese Dateien konnten nicht gelöscht werden:\n") +
                        failed.join(QLatin1Char('\n')),
                    MsgButtons::Ok, MsgIcon::Warning);
}

void CMediaListCtrl::OnRename() {
    if (workerRunning())
        return; // the worker still reads these rows
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    const int i = selected.front();
    const CRowRecord& r = row(i);
    if (r.path.isEmpty() || r.kind == CRowRecord::Item)
        return;
    if (!renameEdit_)
        renameEdit_ = new CMLCEdit(this);
    renameIndex_ = i;
    const QRect cell = visualRect(model()->index(i, nameColumn_)).adjusted(2, 2, -2, -2);
    renameEdit_->setGeometry(cell.left(), cell.top(), cell.width(),
                             std::min(cell.height(), renameEdit_->sizeHint().height()));
    renameEdit_->setText(r.kind == CRowRecord::Folder ? r.displayName
                                                      : QFileInfo(r.path).completeBaseName());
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
    if (!renameEdit_ || renameIndex_ < 0 || renameIndex_ >= rowCount()) {
        OnRenameEscape();
        return;
    }
    const CRowRecord& r = row(renameIndex_);
    const QString text = renameEdit_->text().trimmed();
    renameEdit_->hide();
    renameIndex_ = -1;
    setFocus();
    const QString oldName = FileNameOf(r.path);
    const QString folder = r.path.left(r.path.size() - oldName.size());
    const int dot = oldName.lastIndexOf(QLatin1Char('.'));
    const QString extension =
        r.kind == CRowRecord::Folder || dot < 0 ? QString() : oldName.mid(dot);
    const QString newPath = folder + text + extension;
    if (text.isEmpty() || newPath == r.path)
        return;
    if (text.contains(QLatin1Char('/')) || !QFile::rename(r.path, newPath)) {
        // Never over another file: the old one stays as it was.
        ShowMessage(this,
                    QStringLiteral("„%1“ konnte nicht in „%2“ umbenannt werden.")
                        .arg(oldName, text + extension),
                    MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    Refresh();
    notify(NM_FILE_RENAMED);
}

void CMediaListCtrl::OnProperties() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    CPropertiesDlg dlg(row(selected.front()), this);
    dlg.exec();
}

// ---------------------------------------------------------------- properties

CPropertiesDlg::CPropertiesDlg(const CRowRecord& r, QWidget* parent) : CBaseDialog(parent) {
    setObjectName(QStringLiteral("370"));
    setWindowTitle(QStringLiteral("Datei-Eigenschaften"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("1087"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({LoadStr(222), LoadStr(265)});
    list_->setColumnWidth(0, 200);
    list_->setColumnWidth(1, 200);
    layout->addWidget(list_);
    auto add = [this](const QString& name, const QString& value) {
        list_->addTopLevelItem(new QTreeWidgetItem({name, value}));
    };
    auto yesNo = [](bool b) { return LoadStr(b ? 267 : 268); };
    if (r.kind != CRowRecord::Folder) {
        const Date d = dateOf(QFileInfo(r.path).lastModified().toSecsSinceEpoch());
        add(LoadStr(266), Format(QStringLiteral("%.2d.%.2d.%.4d"), d.day, d.month, d.year));
    }
    std::shared_ptr<IMediaInfo> info;
    if (r.kind != CRowRecord::Folder && SUCCEEDED(CoCreateInstance(CLSID_MediaInfo, info)) &&
        info && SUCCEEDED(info->Open(r.path.toStdString()))) {
        bool video = false, audio = false;
        double duration = 0;
        info->HasVideo(video);
        info->HasAudio(audio);
        info->GetDuration(duration);
        add(LoadStr(276), yesNo(video));
        if (video) {
            int w = 0, h = 0;
            info->GetVideoSize(w, h);
            add(LoadStr(269), Format(QStringLiteral("%d"), w));
            add(LoadStr(270), Format(QStringLiteral("%d"), h));
            add(LoadStr(271), Format(QStringLiteral("%.2f"), duration));
            double fps = 0;
            if (SUCCEEDED(info->GetFrameRate(fps)))
                add(LoadStr(400), Format(QStringLiteral("%.2f"), fps));
        }
        add(LoadStr(275), yesNo(audio));
        if (audio) {
            int rate = 0, channels = 0, bits = 0;
            info->GetAudioFormat(rate, channels, bits);
            add(LoadStr(272), Format(QStringLiteral("%d"), rate));
            add(LoadStr(273), Format(QStringLiteral("%d"), channels));
            add(LoadStr(274), Format(QStringLiteral("%d"), bits));
        }
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(440, 320);
}

} // namespace zevlo
