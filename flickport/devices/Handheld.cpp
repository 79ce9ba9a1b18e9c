/*
 * Locates a connected handheld by scanning for a mounted removable volume with a PSP folder at its
 * root. The folder helpers only join names to a root and don't check that the folders exist.
 */
#include "Handheld.h"

#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>

namespace zevlo {

QString FindHandheldRoot() {
    for (const VolumeInfo& v : ListVolumes()) {
        // An empty mount point is skipped because QDir("") means the working directory, which
        // would make the PSP check look in the wrong place.
        if (v.kind != VolumeInfo::Kind::Removable || v.mountPoint.isEmpty())
            continue;
        if (QFileInfo(QDir(v.mountPoint).filePath(QStringLiteral("PSP"))).isDir())
            return v.mountPoint;
    }
    return {};
}

QString HandheldVideoFolder(const QString& root) {
    return QDir(root).filePath(QStringLiteral("VIDEO"));
}

QString HandheldMusicFolder(const QString& root) {
    return QDir(root).filePath(QStringLiteral("MUSIC"));
}

} // namespace zevlo
