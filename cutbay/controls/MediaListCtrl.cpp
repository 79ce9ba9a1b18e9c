#include "MediaListCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <QStyle>

namespace zevlo::cutbay {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIsFolderRole = Qt::UserRole + 1;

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
    connect(this, &QListWidget::itemActivated, this, &CMediaListCtrl::Open);
}

bool CMediaListCtrl::IsMediaFile(const QString& path) {
    return MediaExtensions().contains(QFileInfo(path).suffix().toLower());
}

bool CMediaListCtrl::ShowFolder(const QString& path) {
    clear();
    const QDir dir(path);
    folder_ = dir.absolutePath();
    if (path.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto* item = new QListWidgetItem(folderIcon, info.fileName(), this);
        item->setData(kPathRole, info.absoluteFilePath());
        item->setData(kIsFolderRole, true);
    }
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (!IsMediaFile(info.fileName()))
            continue;
        auto* item = new QListWidgetItem(fileIcon, info.fileName(), this);
        item->setData(kPathRole, info.absoluteFilePath());
        item->setData(kIsFolderRole, false);
    }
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
        if (ShowFolder(path))
            emit FolderOpened(path);
    } else {
        emit FileChosen(path);
    }
}

} // namespace zevlo::cutbay
