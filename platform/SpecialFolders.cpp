/*
 * Maps each SpecialFolder to Qt's writable location, the home path or the temp path, falls back to
 * home when Qt gives none, normalises the result with cleanPath and, when asked, creates it.
 * FileNameOf cuts a path at its last slash.
 */
#include "SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace zevlo {

QString SpecialFolderPath(SpecialFolder folder, bool create) {
    QString path;
    switch (folder) {
    case SpecialFolder::Home:
        path = QDir::homePath();
        break;
    case SpecialFolder::Videos:
        path = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        break;
    case SpecialFolder::Music:
        path = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        break;
    case SpecialFolder::Pictures:
        path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        break;
    case SpecialFolder::AppData:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case SpecialFolder::Temp:
        path = QDir::tempPath();
        break;
    }
    if (path.isEmpty())
        path = QDir::homePath();
    // cleanPath drops a trailing slash and resolves "." and ".." parts.
    path = QDir::cleanPath(path);
    // mkpath also succeeds when the folder already exists.
    if (create && !QDir().mkpath(path))
        return {};
    return path;
}

QString FileNameOf(const QString& path) {
    // Only "/" separates; "a/b/" gives an empty name.
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace zevlo
