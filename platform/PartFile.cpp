#include "PartFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevlo {

namespace {

constexpr char kTag[] = ".zevlo-";
constexpr char kSuffix[] = ".part";
// Room for the dot, the tag, a process id, the random part and the suffix
// within the 255 bytes a file name may have.
constexpr int kMaxNameBytes = 180;

const QRegularExpression& partPattern() {
    static const QRegularExpression re(
        QStringLiteral("^\\..*\\.zevlo-(\\d+)-[A-Za-z0-9]{6}\\.part$"),
        QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The name cut to at most kMaxNameBytes bytes of UTF-8, on a character boundary.
QString shortened(const QString& name) {
    QString s = name;
    while (s.toUtf8().size() > kMaxNameBytes)
        s.chop(1);
    return s;
}

QString randomPart() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 6; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    return s;
}

// Claims target for the file at from without replacing anything. 0, or an errno.
int moveNoReplace(const QByteArray& from, const QByteArray& target) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // File systems without that rename: a hard link claims the name as well.
    if (::link(from.constData(), target.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // Without links either (FAT sticks): claim the name with an empty file of
    // our own, then replace exactly that one.
    const int fd =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::rename(from.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(target.constData());
        return err;
    }
    return 0;
}

} // namespace

PartFile::~PartFile() {
    Discard();
}

HRESULT PartFile::Create(const QString& folder, const QString& finalName) {
    Discard();
    const QString stem =
        QDir(folder).filePath(QLatin1Char('.') + shortened(finalName) + QLatin1String(kTag) +
                              QString::number(::getpid()) + QLatin1Char('-'));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = stem + randomPart() + QLatin1String(kSuffix);
        const QByteArray native = QFile::encodeName(candidate);
        const int fd =
            ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return HResultFromErrno(errno);
        }
        // Held for as long as we write: the sign that the file is not stale.
        ::flock(fd, LOCK_EX | LOCK_NB);
        lockFd_ = fd;
        path_ = candidate;
        return S_OK;
    }
    return HResultFromErrno(EEXIST);
}

HRESULT PartFile::Commit(const std::function<QString(int)>& nameFor, QString& finalPath) {
    if (path_.isEmpty())
        return E_FAIL;
    const QByteArray from = QFile::encodeName(path_);
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = nameFor(n);
        const int err = moveNoReplace(from, QFile::encodeName(candidate));
        if (err == EEXIST)
            continue;
        if (err != 0)
            return HResultFromErrno(err);
        finalPath = candidate;
        path_.clear();
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = -1;
        return S_OK;
    }
    return HResultFromErrno(EEXIST);
}

void PartFile::Discard() {
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

bool PartFile::IsPartName(const QString& fileName) {
    return partPattern().match(fileName).hasMatch();
}

int PartFile::RemoveStaleParts(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(QStringList{QStringLiteral(".*.part")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        const auto match = partPattern().match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const auto pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > 0x7FFFFFFF)
            continue;
        // A process of that number still runs (perhaps another one by now):
        // leave the file alone.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
            continue;
        const QByteArray native = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only a regular file nobody holds locked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(native.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace zevlo
