#pragma once
// Which drives are there: removable drives (USB mass storage, card readers,
// a handheld in USB mode) and optical drives, each with its mount point,
// label and kind, in a stable order that stands in for drive letters. The
// one place that reads the mount table and the kernel's block devices.
//
// Both sources can be moved, for tests and for trying the programs without
// hardware:
//   ZEVLO_MOUNTINFO   a file in the format of /proc/self/mountinfo
//   ZEVLO_SYSFS_ROOT  a folder laid out like /sys: block/<disk>/ with the
//                     files "removable" (1 for a removable drive), "size"
//                     (sectors; 0 is a drive without medium), "dev"
//                     (major:minor) and one subfolder per partition
//                     (block/sdb/sdb1/, with its own "dev"); optical drives
//                     are block/sr<N>. Under a moved root, a file "label"
//                     or "fstype" in a device's folder gives what udev
//                     would tell of a real one.
// A mount matches a device by major:minor when the folder has "dev", else
// by its source /dev/<name>.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zevlo {

struct VolumeInfo {
    enum class Kind { Removable, Optical };
    Kind kind;
    QString device;     // /dev/sdb1, /dev/sr0
    QString mountPoint; // empty when not mounted
    QString label;      // file-system or disc label, may be empty
    QString fsType;
    bool hasMedium = true; // optical: a disc is in the drive
};

// Removable drives (the kernel's "removable" flag or a USB bus) and optical
// drives (/dev/sr*), in a stable order: by disk name (shorter first, so sdz
// comes before sdaa), then by partition number. A removable drive without
// a medium (an empty card reader) is left out; an optical drive is listed
// with or without a disc.
std::vector<VolumeInfo> ListVolumes();

// One line of the mount table.
struct MountEntry {
    int major = -1, minor = -1;
    QString root;       // the folder of the file system that is mounted
    QString mountPoint; // where it is mounted
    QString fsType;
    QString source; // /dev/sdb1, or what the file system names (tmpfs, server:/path)
};

// The mount table in its order (later mounts on the same point hide the
// earlier ones). Lines that do not follow the format are skipped.
std::vector<MountEntry> ListMounts();
std::vector<MountEntry> ParseMountInfo(const QByteArray& text);
// A field of the mount table with its octal escapes (\040 space, \011 tab,
// \012 newline, \134 backslash) decoded.
QString DecodeMountField(const QByteArray& field);

// Where the two sources are read from (the variables, else /proc and /sys).
QString MountInfoPath();
QString SysfsRoot();

} // namespace zevlo
