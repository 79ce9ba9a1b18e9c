/*
 * Starts child processes for tests in two ways. RunProgram uses QProcess in the test's home with a
 * given environment. RunTool uses posix_spawnp with the parent's environment and reads both output
 * pipes with poll until they close or a deadline passes. The environment helpers control what the
 * programs see of a display, and StampOf reads a file's inode, nanosecond mtime and size.
 */
#include "ProcessHelpers.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <vector>

extern char** environ;

namespace zevlo::test {

QProcessEnvironment HeadlessEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QProcessEnvironment NoDisplayEnvironment() {
    QProcessEnvironment env = HeadlessEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

FileStamp StampOf(const QString& path) {
    // A missing file gives the default stamp, so two missing files compare equal.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            st.st_size};
}

Finished RunProgram(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(TestHome());
    p.start(program, args);
    Finished f;
    // After two minutes the child is killed and the test fails, with empty output and exitCode -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end: " << args.join(' ').toStdString();
        return f;
    }
    // A crash leaves exitCode at -1.
    if (p.exitStatus() == QProcess::NormalExit)
        f.exitCode = p.exitCode();
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

ToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs) {
    ToolRun run;
    // storage owns the bytes that argv points into, so it must outlive posix_spawnp.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::array<int, 2> out{-1, -1}, err{-1, -1};
    if (::pipe2(out.data(), O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err.data(), O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // stdin comes from /dev/null, so a tool that reads input gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The child holds its own copies of the write ends. Closing the parent's copies is what lets
    // read() see end of file once the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    QDeadlineTimer deadline(timeoutMs);
    std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    std::array<QByteArray*, 2> sinks{&run.out, &run.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            timedOut = true;
            break;
        }
        // A negative remainingTime means there is no deadline, so poll waits in one-second steps.
        const int n = ::poll(fds.data(), fds.size(), left < 0 ? 1000 : static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // A read of 0, or an error other than EINTR, closes that pipe; EINTR just retries on
            // the next poll.
            if (got > 0) {
                sinks[i]->append(buffer, got);
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    // A timed-out child is killed, then reaped below like any other; it reports finished false and
    // exitCode -1.
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.finished = !timedOut && WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace zevlo::test
