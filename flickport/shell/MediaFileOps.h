#pragma once
// What the media list does with the file system: it lists a folder as rows
// (subfolders first, then the video and audio files shown), finds a
// folder's parent, deletes files and gives a file a new name.

#include "flickport/shell/MediaListModel.h"

#include <QFileInfo>
#include <QLatin1String>
#include <QStringList>

#include <memory>
#include <vector>

namespace zevlo {

// Which entries of a folder become rows, and in which order.
struct FolderFilter {
    bool showFolders = true;
    bool showAudio = false;
    bool showVideo = true;
    bool sortByDate = false; // files by their last change, oldest first
    QStringList videoExtensions, audioExtensions;
};

class CMediaFileOps {
public:
    // The pseudo-folder above the volumes.
    static constexpr QLatin1String kComputer{":computer"};

    // The rows of a folder (kComputer: its volumes, as folders): folders
    // with their text and picture, files with a placeholder text and picture
    // and their details pending.
    static std::vector<std::unique_ptr<CRowRecord>> ListFolder(const QString& folder,
                                                               const FolderFilter& filter);
    // The row of one file, as ListFolder makes it; none when the filter
    // does not show such a file (or it is no file).
    static std::unique_ptr<CRowRecord> FileRow(const QFileInfo& info, const FolderFilter& filter);
    // The parent in the folder tree: the home folder is the top, the
    // volumes hang under the computer.
    static QString ParentFolder(const QString& folder);

    // Deletes the files of the rows (never folders), into the desktop's
    // trash where it has one; answers the names of those that stay.
    static QStringList DeleteFiles(const std::vector<const CRowRecord*>& rows);

    // The name the in-place editor starts with: a file's name without its
    // extension, a folder's whole name.
    static QString EditableName(const CRowRecord& row);
    struct RenameResult {
        enum Outcome { Unchanged, Renamed, Failed } outcome = Unchanged;
        QString oldName, newName; // without folder
    };
    // Gives the row's file the edited name, keeping its folder and
    // extension. Never replaces another file.
    static RenameResult Rename(const CRowRecord& row, const QString& editedName);
};

} // namespace zevlo
