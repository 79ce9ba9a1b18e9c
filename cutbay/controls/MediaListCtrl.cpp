/*
 * Lists a folder's subfolders first, then its media files picked by extension, and keeps each
 * row's path and kind in item data roles. Activating a folder row shows that folder and reports
 * it; activating a file row reports the file. Thumbnails come from a reader the owner supplies,
 * running on a one-thread pool. Each picture is handed back to the GUI thread as a queued call
 * tagged with a generation number, so pictures meant for a folder no longer shown are dropped.
 */
#include "MediaListCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStyle>
#include <QThreadPool>

namespace zevlo::cutbay {

namespace {

// Item data roles hold the row's absolute path, whether it is a folder, and whether its icon is
// already the file's own picture.
constexpr int kPathRole = Qt::UserRole;
constexpr int kIsFolderRole = Qt::UserRole + 1;
constexpr int kThumbnailRole = Qt::UserRole + 2;

const QStringList& MediaExtensions() {
    static const QStringList list = {
        // video
        "mpeg", "mpg", "mpv", "mp4", "m4v", "mov", "qt", "vob", "3gp", "f4v", "flv", "wmv", "avi",
        "ts", "mkv", "webm", "ogv", "m2ts", "mts",
        // sound
        "wav", "mp3", "mpa", "m4a", "wma", "aac", "flac", "ogg", "oga", "opus", "aif", "aiff"};
    return list;
}

} // namespace

CMediaListCtrl::CMediaListCtrl(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("CMediaListCtrl"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(kThumbnailSize);
    pool_ = new QThreadPool(this);
    // With a single thread, pictures are read one file at a time in row order.
    pool_->setMaxThreadCount(1);
    connect(this, &QListWidget::itemActivated, this, &CMediaListCtrl::Open);
}

CMediaListCtrl::~CMediaListCtrl() {
    // Pictures not begun are not wanted any more; one being read is let
    // finish, so that no reader outlives the list it reports to.
    pool_->clear();
    pool_->waitForDone();
}

void CMediaListCtrl::SetThumbnailReader(ThumbnailReader reader) {
    reader_ = std::move(reader);
    // Setting a reader asks again for the pictures of the folder already shown.
    ReadThumbnails();
}

bool CMediaListCtrl::HasThumbnail(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->data(kThumbnailRole).toBool();
}

void CMediaListCtrl::WaitForThumbnails() {
    pool_->waitForDone();
    // The pictures read arrive as queued calls.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CMediaListCtrl::ReadThumbnails() {
    // Requests not yet begun are dropped so a new pass does not queue them twice; a read already
    // running still reports back.
    pool_->clear();
    if (!reader_)
        return;
    // Each task carries the generation current at its start; SetThumbnail compares it with the
    // generation at arrival.
    const int generation = generation_;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* it = item(row);
        // Folders and rows that already have their picture are skipped, so a new reader only fills
        // the gaps.
        if (it->data(kIsFolderRole).toBool() || it->data(kThumbnailRole).toBool())
            continue;
        const QString path = it->data(kPathRole).toString();
        // The reader is captured by value, so a later SetThumbnailReader does not swap it out
        // under a running read.
        pool_->start([this, reader = reader_, generation, path] {
            const QImage picture = reader(path);
            // A null picture leaves the row's standard file icon.
            if (picture.isNull())
                return;
            // The list waits for this reader before it goes away.
            QMetaObject::invokeMethod(
                this,
                [this, generation, path, picture] { SetThumbnail(generation, path, picture); },
                Qt::QueuedConnection);
        });
    }
}

void CMediaListCtrl::SetThumbnail(int generation, const QString& path, const QImage& picture) {
    // The picture belongs to a folder that is no longer shown.
    if (generation != generation_)
        return;
    // The row is found by path, since its number may differ by the time the picture arrives; the
    // first matching row takes it.
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* it = item(row);
        if (it->data(kPathRole).toString() != path)
            continue;
        // The picture is scaled to fit 64 by 48 with its proportions kept, so 128 by 72 becomes 64
        // by 36.
        it->setIcon(QPixmap::fromImage(
            picture.scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        it->setData(kThumbnailRole, true);
        return;
    }
}

bool CMediaListCtrl::IsMediaFile(const QString& path) {
    return MediaExtensions().contains(QFileInfo(path).suffix().toLower());
}

bool CMediaListCtrl::ShowFolder(const QString& path) {
    // The generation is bumped first, so any picture still on its way for the old folder is
    // ignored.
    ++generation_;
    pool_->clear();
    clear();
    const QDir dir(path);
    // The folder is recorded before the checks, so CurrentFolder reports the requested folder even
    // when showing it fails.
    folder_ = dir.absolutePath();
    if (path.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // Subfolders are sorted by name without regard to case; "." and ".." are left out.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(folderIcon, info.fileName(), this);
        item->setData(kPathRole, info.absoluteFilePath());
        item->setData(kIsFolderRole, true);
    }
    // Files follow, in the same order; only names with a media extension get a row.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (!IsMediaFile(info.fileName()))
            continue;
        auto* item = new QListWidgetItem(fileIcon, info.fileName(), this);
        item->setData(kPathRole, info.absoluteFilePath());
        item->setData(kIsFolderRole, false);
    }
    // Pictures are asked for only once all rows exist, because ReadThumbnails walks the rows.
    ReadThumbnails();
    return true;
}

QString CMediaListCtrl::PathAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(kPathRole).toString() : QString();
}

void CMediaListCtrl::Open(QListWidgetItem* item) {
    if (!item)
        return;
    const QString path = item->data(kPathRole).toString();
    if (item->data(kIsFolderRole).toBool()) {
        // FolderOpened is emitted only when the folder could be read.
        if (ShowFolder(path))
            emit FolderOpened(path);
    } else {
        emit FileChosen(path);
    }
}

} // namespace zevlo::cutbay
