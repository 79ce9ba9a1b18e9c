#pragma once
// A file we write is made under a hidden temporary name in its target folder
// (".Title.mp4.zevlo-PID-XXXXXX.part") and only moved to its final name when
// it is complete. The final name is claimed without replacing anything that
// exists (not even a dangling symbolic link), so two writers, in one process
// or in two, never end on the same name. A writer that was killed leaves only
// its temporary file, which RemoveStaleParts takes away later.

#include "platform/HResult.h"

#include <QString>

#include <functional>

namespace zevlo {

class PartFile {
public:
    PartFile() = default;
    ~PartFile(); // discards a file that was not committed
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the empty temporary file for finalName in folder, exclusively
    // and without following links. The file stays locked while this object
    // lives, so that another process can tell it is still being written.
    HRESULT Create(const QString& folder, const QString& finalName);
    const QString& path() const { return path_; }
    bool isOpen() const { return !path_.isEmpty(); }

    // Moves the file to the first free name that nameFor(n) gives, n = 1, 2, ...
    // (a name is free when nothing of that name exists). Answers S_OK and the
    // name, or the failure; on failure the temporary file stays for Discard.
    HRESULT Commit(const std::function<QString(int)>& nameFor, QString& finalPath);
    // Removes the temporary file (a cancelled or failed write).
    void Discard();

    // True for the names Create makes.
    static bool IsPartName(const QString& fileName);
    // Removes the temporary files in folder whose writing process is gone;
    // answers how many. Files of running writers and all other files stay.
    static int RemoveStaleParts(const QString& folder);

private:
    QString path_;
    int lockFd_ = -1;
};

} // namespace zevlo
