#pragma once
// Drives and media coming and going, from the kernel's device events
// (libudev). Each plugged or unplugged drive, and each disc put into or
// taken out of an optical drive, is reported once: 0x8000 for an arrival,
// 0x8004 for a removal, as the programs' device commands expect.

#include <QObject>
#include <QString>

#include <functional>
#include <map>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace zevlo {

enum DeviceChangeEvent { DBT_DEVICEARRIVAL = 0x8000, DBT_DEVICEREMOVECOMPLETE = 0x8004 };

// What one kernel event means for the programs: 0x8000, 0x8004, or 0 when
// it is not reported (partitions, other subsystems, other changes).
// properties are the event's udev properties (ID_CDROM_MEDIA, DISK_MEDIA_CHANGE, ...).
int DeviceChangeEventFor(const QString& action, const QString& subsystem, const QString& devtype,
                         const std::map<QString, QString>& properties);

class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;
    // False when the system offers no device events (no udev, a container).
    bool isActive() const { return monitor_ != nullptr; }

signals:
    void deviceChanged(int event);

private:
    void readEvents();

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zevlo
