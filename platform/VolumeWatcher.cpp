#include "VolumeWatcher.h"

#include "DeviceMonitor.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <QStringList>

namespace zevlo {

namespace {

// What the programs see of a volume: where it is mounted, and whether a
// disc is in an optical drive.
QStringList visible(const std::vector<VolumeInfo>& volumes) {
    QStringList list;
    for (const VolumeInfo& v : volumes) {
        if (!v.mountPoint.isEmpty())
            list << v.device + QLatin1Char(' ') + v.mountPoint;
        if (v.kind == VolumeInfo::Kind::Optical && v.hasMedium)
            list << v.device;
    }
    return list;
}

// The kernel's table answers a change with a priority event until it is
// read again.
void drain(int fd) {
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

int VolumeChangeEvent(const std::vector<VolumeInfo>& before, const std::vector<VolumeInfo>& after) {
    const QStringList was = visible(before), is = visible(after);
    for (const QString& v : is)
        if (!was.contains(v))
            return DBT_DEVICEARRIVAL;
    for (const QString& v : was)
        if (!is.contains(v))
            return DBT_DEVICEREMOVECOMPLETE;
    return 0;
}

VolumeWatcher::VolumeWatcher(QObject* parent) : QObject(parent), known_(ListVolumes()) {
    const QString table = MountInfoPath();
    if (table.startsWith(QLatin1String("/proc/"))) {
        fd_ = ::open(QFile::encodeName(table).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) {
            drain(fd_);
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] {
                drain(fd_);
                check();
            });
        }
        return;
    }
    // A table of our own (tests, trying without hardware) is replaced as a
    // whole: its folder tells of the new file.
    files_ = new QFileSystemWatcher(this);
    files_->addPath(table);
    files_->addPath(QFileInfo(table).absolutePath());
    auto changed = [this, table] {
        if (!files_->files().contains(table) && QFileInfo::exists(table))
            files_->addPath(table);
        check();
    };
    connect(files_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(files_, &QFileSystemWatcher::directoryChanged, this, changed);
}

VolumeWatcher::~VolumeWatcher() {
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void VolumeWatcher::check() {
    std::vector<VolumeInfo> now = ListVolumes();
    const int event = VolumeChangeEvent(known_, now);
    known_ = std::move(now);
    if (event)
        emit volumesChanged(event);
}

} // namespace zevlo
