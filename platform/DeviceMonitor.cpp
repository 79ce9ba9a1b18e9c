/*
 * Turns udev block-device events into the arrival and removal codes that DeviceMonitor emits. The
 * constructor subscribes to udev's netlink events for whole disks and watches the monitor's socket
 * with a QSocketNotifier. Each time the socket is readable, readEvents drains every pending
 * device, copies its properties into a map and lets DeviceChangeEventFor decide whether and how it
 * is reported. If any setup step fails, the monitor stays inactive and emits nothing.
 */
#include "DeviceMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace zevlo {

int DeviceChangeEventFor(const QString& action, const QString& subsystem, const QString& devtype,
                         const std::map<QString, QString>& properties) {
    // One event per drive: whole disks only, never their partitions, and
    // nothing of the USB or SCSI layers the same plug also shows up in.
    if (subsystem != QLatin1String("block") || devtype != QLatin1String("disk"))
        return 0;
    // A missing property reads as an empty string, so an absent DISK_MEDIA_CHANGE or
    // ID_CDROM_MEDIA is never "1".
    auto property = [&properties](const char* name) {
        const auto it = properties.find(QLatin1String(name));
        return it == properties.end() ? QString() : it->second;
    };
    // Loop devices and RAM disks come and go with the system's own work.
    const QString devname = property("DEVNAME");
    if (devname.startsWith(QLatin1String("/dev/loop")) ||
        devname.startsWith(QLatin1String("/dev/ram")) ||
        devname.startsWith(QLatin1String("/dev/zram")))
        return 0;
    if (action == QLatin1String("add"))
        return DBT_DEVICEARRIVAL;
    if (action == QLatin1String("remove"))
        return DBT_DEVICEREMOVECOMPLETE;
    // A disc put in or taken out of a drive that stays.
    if (action == QLatin1String("change") && property("DISK_MEDIA_CHANGE") == QLatin1String("1"))
        return property("ID_CDROM_MEDIA") == QLatin1String("1") ? DBT_DEVICEARRIVAL
                                                                : DBT_DEVICEREMOVECOMPLETE;
    return 0;
}

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent) {
    udev_ = udev_new();
    if (!udev_)
        return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_)
        return;
    // The filter already limits events to whole disks on the udev side; DeviceChangeEventFor
    // checks the same again.
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", "disk");
    // If receiving cannot be enabled, the monitor is dropped, so isActive reports false. The udev
    // context is kept until the destructor.
    if (udev_monitor_enable_receiving(monitor_) < 0) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return;
    }
    // The notifier is a child of this object and fires whenever the monitor's socket has events
    // waiting.
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

DeviceMonitor::~DeviceMonitor() {
    // The notifier is deleted before the monitor is released, so its socket is no longer watched
    // when it goes away.
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

void DeviceMonitor::readEvents() {
    // All queued events are drained in one go, since one notification may stand for several
    // events; the loop ends when udev has none left.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        std::map<QString, QString> properties;
        for (udev_list_entry* e = udev_device_get_properties_list_entry(dev); e;
             e = udev_list_entry_get_next(e))
            properties[QString::fromUtf8(udev_list_entry_get_name(e))] =
                QString::fromUtf8(udev_list_entry_get_value(e));
        auto text = [](const char* s) { return s ? QString::fromUtf8(s) : QString(); };
        const int event = DeviceChangeEventFor(text(udev_device_get_action(dev)),
                                               text(udev_device_get_subsystem(dev)),
                                               text(udev_device_get_devtype(dev)), properties);
        // The device is released before emitting, so a slot that runs for a long time does not
        // hold it.
        udev_device_unref(dev);
        if (event)
            emit deviceChanged(event);
    }
}

} // namespace zevlo
