/*
 * Turns a folder into list rows and carries out the list's file operations through Qt's file
 * classes. ListFolder puts every folder row ahead of every file row, and file rows come out
 * pending, with placeholder text and picture until their details are read. ParentFolder walks a
 * tree whose top is the home folder, with the volumes under kComputer; DeleteFiles, EditableName
 * and Rename act on rows already listed.
 */
#include "MediaFileOps.h"

#include "flickport/devices/Device.h"
#include "platform/FolderCombo.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace zevlo {

namespace {

// Each picture is loaded once per id on first use and kept for the run; the returned reference
// stays valid because map nodes never move.
const CPicture& placeholderPicture(int id) {
    static std::map<int, CPicture> pictures;
    auto it = pictures.find(id);
    if (it == pictures.end())
        it = pictures.emplace(id, LoadPicture(id)).first;
    return it->second;
}

std::unique_ptr<CRowRecord> folderRow(const QString& path, const QString& name) {
    auto r = std::make_unique<CRowRecord>();
    r->kind = CRowRecord::Folder;
    r->path = path;
    r->displayName = name;
    r->text = FormatStr(224, name);
    r->picture = placeholderPicture(341);
    return r;
}

} // namespace

// Folders and files are gathered apart, so folders lead even when files are sorted by date; for
// kComputer the volumes are answered and the filter is not consulted.
std::vector<std::unique_ptr<CRowRecord>> CMediaFileOps::ListFolder(const QString& folder,
                                                                   const FolderFilter& filter) {
    std::vector<std::unique_ptr<CRowRecord>> folders, files;
    if (folder == kComputer) {
        for (const QString& v : CFolderCombo::MountedVolumes())
            folders.push_back(folderRow(v, CFolderCombo::VolumeName(v)));
        return folders;
    }
    // Entries come sorted by name, case ignored and in locale order, which is the order kept when
    // no date sort applies.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& info : entries) {
        if (info.isDir()) {
            if (filter.showFolders)
                folders.push_back(folderRow(info.absoluteFilePath(), info.fileName()));
            continue;
        }
        if (auto r = FileRow(info, filter))
            files.push_back(std::move(r));
    }
    // By date, files of the same time keep the folder's order.
    if (filter.sortByDate)
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a->fileTime < b->fileTime; });
    std::move(files.begin(), files.end(), std::back_inserter(folders));
    return folders;
}

std::unique_ptr<CRowRecord> CMediaFileOps::FileRow(const QFileInfo& info,
                                                   const FolderFilter& filter) {
    // Directories and other non-files give no row, and neither does a kind of 0 or a kind the
    // filter hides.
    if (!info.isFile())
        return nullptr;
    const QString path = info.absoluteFilePath();
    const int kind = ClassifyFile(path, filter.videoExtensions, filter.audioExtensions);
    if (kind == 0 || (kind == CRowRecord::Video && !filter.showVideo) ||
        (kind == CRowRecord::Audio && !filter.showAudio))
        return nullptr;
    auto r = std::make_unique<CRowRecord>();
    r->kind = kind;
    r->path = path;
    r->displayName = info.fileName();
    r->fileTime = info.lastModified().toSecsSinceEpoch();
    const FileDate d = DateOf(r->fileTime);
    r->text = FormatStr(227, r->displayName, d.day, d.month, d.year);
    r->picture = placeholderPicture(kind == CRowRecord::Video ? 342 : 351);
    // Pending marks the row for the details reader; the date-based text stays until the details
    // arrive.
    r->pending = true;
    return r;
}

QString CMediaFileOps::ParentFolder(const QString& folder) {
    const QString home = QDir::homePath();
    // The home folder is the top: an empty path, home itself and the computer all answer home, so
    // going up never leaves it.
    if (folder.isEmpty() || folder == home || folder == kComputer)
        return home;
    if (CFolderCombo::MountedVolumes().contains(folder))
        return QString(kComputer);
    QDir dir(folder);
    // Where no parent can be reached, the computer is the parent.
    if (!dir.cdUp())
        return QString(kComputer);
    return dir.absolutePath();
}

QStringList CMediaFileOps::DeleteFiles(const std::vector<const CRowRecord*>& rows) {
    QStringList failed;
    for (const CRowRecord* r : rows) {
        // Folders and rows without a path are skipped and never reported as failed.
        if (r->kind == CRowRecord::Folder || r->path.isEmpty())
            continue;
        // The desktop's trash where it has one, so a slip can be undone.
        if (!QFile::moveToTrash(r->path) && !QFile::remove(r->path))
            failed << r->displayName;
    }
    return failed;
}

QString CMediaFileOps::EditableName(const CRowRecord& row) {
    // completeBaseName drops only the last suffix, so "a.b.mp4" edits as "a.b", matching the
    // lastIndexOf split in Rename.
    return row.kind == CRowRecord::Folder ? row.displayName
                                          : QFileInfo(row.path).completeBaseName();
}

CMediaFileOps::RenameResult CMediaFileOps::Rename(const CRowRecord& row,
                                                  const QString& editedName) {
    RenameResult result;
    const QString text = editedName.trimmed();
    result.oldName = FileNameOf(row.path);
    // The folder part is the path minus its file name: for "/v/clip.mp4" edited to " trip ",
    // folder is "/v/", extension ".mp4" and newPath "/v/trip.mp4".
    const QString folder = row.path.left(row.path.size() - result.oldName.size());
    const int dot = result.oldName.lastIndexOf(QLatin1Char('.'));
    const QString extension =
        row.kind == CRowRecord::Folder || dot < 0 ? QString() : result.oldName.mid(dot);
    result.newName = text + extension;
    const QString newPath = folder + result.newName;
    // An empty or unchanged name leaves the outcome Unchanged with both names filled; a name
    // containing a slash is Failed without touching the disk, since the short-circuit skips the
    // rename.
    if (text.isEmpty() || newPath == row.path)
        return result;
    // QFile::rename never replaces an existing file: the old one stays as it was.
    result.outcome = !text.contains(QLatin1Char('/')) && QFile::rename(row.path, newPath)
                         ? RenameResult::Renamed
                         : RenameResult::Failed;
    return result;
}

} // namespace zevlo
