#pragma once
// Volumes mounted and unmounted. A drive's arrival from the kernel comes
// before the desktop has mounted it, so the handheld's folders are not there
// yet when the device event arrives; the change of the mount table that
// follows is reported here, as the device events are: 0x8000 when a volume
// was mounted, 0x8004 when one went.

#include "platform/Volumes.h"

#include <QObject>

#include <vector>

class QFileSystemWatcher;
class QSocketNotifier;

namespace zevlo {

// What a change of the volumes means: 0x8000 when a volume is mounted that
// was not, 0x8004 when one is gone or no longer mounted, 0 when nothing
// changed that the programs see.
int VolumeChangeEvent(const std::vector<VolumeInfo>& before, const std::vector<VolumeInfo>& after);

class VolumeWatcher : public QObject {
    Q_OBJECT
public:
    // Watches the mount table ListVolumes reads (the kernel's, or the file
    // ZEVLO_MOUNTINFO names, at the time of construction).
    explicit VolumeWatcher(QObject* parent = nullptr);
    ~VolumeWatcher() override;

signals:
    void volumesChanged(int event);

private:
    void check();

    std::vector<VolumeInfo> known_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QFileSystemWatcher* files_ = nullptr;
};

} // namespace zevlo
