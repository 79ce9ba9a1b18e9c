#pragma once
// Helpers for tests that run the programs or watch the files they write.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

// A program run in the test's home folder and waited for (two minutes at
// most; longer is a failure of the test).
struct Finished {
    int exitCode = -1; // -1: crashed, aborted or did not end
    QString out;
    QString err;
};
Finished RunProgram(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env);

// A tool run to its end, its output kept.
struct ToolRun {
    bool finished = false; // ran and exited by itself within the time allowed
    int exitCode = -1;
    QByteArray out, err;
    bool ok() const { return finished && exitCode == 0; }
};
// Runs a program found on PATH with posix_spawn. QProcess starts children
// with clone(CLONE_VM|CLONE_VFORK) and runs intercepted calls in the child
// before exec: under ThreadSanitizer these land in the parent's own
// bookkeeping and every later report of the process is unreliable. Tools the
// tests of threaded code need go through here.
ToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs);

} // namespace zevlo::test
