#pragma once
// Helpers for tests that run the programs or watch the files they write.

#include <QProcessEnvironment>
#include <QString>

#include <sys/stat.h>

#include <cstdint>

namespace zevlo::test {

// This process's environment without a screen: the programs take their
// terminal paths, and any window is drawn off screen.
QProcessEnvironment HeadlessEnvironment();
// As a server or a remote shell has it: no display server, and no Qt
// platform named either (a window could not open at all).
QProcessEnvironment NoDisplayEnvironment();

// What tells a rewritten file from an untouched one.
struct FileStamp {
    ino_t inode = 0;
    std::int64_t mtimeNs = -1;
    off_t size = -1;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);

} // namespace zevlo::test
