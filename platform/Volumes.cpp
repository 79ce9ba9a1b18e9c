/*
 * Lists removable and optical volumes by walking the block folders under SysfsRoot and matching
 * each device to a line of the mount table. ListVolumes makes a fresh VolumeScanner, whose
 * constructor reads the table once through ListMounts, ParseMountInfo and DecodeMountField. scan
 * then sorts the disks, keeps optical drives and removable disks that hold a medium, and fills in
 * each disk or partition. A device's label, and the type of an unmounted one, come from udev only
 * when the root is the real /sys; otherwise they come from plain files in its folder.
 */
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libudev.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace zevlo {

namespace {

const char* const kProcMountInfo = "/proc/self/mountinfo";
const char* const kSys = "/sys";

// An unset variable and an empty one both give an empty string, which the callers take as "not
// moved".
QString envPath(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QFile::decodeName(value);
}

// A small sysfs attribute, trimmed; empty when it cannot be read.
QString readAttribute(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 4096 bytes; trimming drops the newline that sysfs values end with, so "1\n"
    // compares equal to "1".
    return QString::fromUtf8(f.read(4096)).trimmed();
}

bool parseInt(const QByteArray& text, int& value) {
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= 0;
}

// "8:17" into its two numbers.
bool parseDeviceNumbers(const QString& text, int& major, int& minor) {
    const auto colon = text.indexOf(QLatin1Char(':'));
    // A colon at 0 or none at all (-1) rejects ":17" and "817"; "8:17" gives 8 and 17, while "8:"
    // fails because its empty minor is not a number.
    if (colon <= 0)
        return false;
    return parseInt(text.left(colon).toLatin1(), major) &&
           parseInt(text.mid(colon + 1).toLatin1(), minor);
}

// The number a partition's name ends in (sdb12: 12, mmcblk0p3: 3).
int partitionNumber(const QString& name) {
    int start = static_cast<int>(name.size());
    // Steps back over the trailing digits: "mmcblk0p3" stops before 'p' and gives 3; a name
    // without trailing digits gives 0.
    while (start > 0 && name[start - 1].isDigit())
        --start;
    return name.mid(start).toInt();
}

// Disk names in the kernel's order of naming: shorter first (sdz before
// sdaa, sr9 before sr10), then alphabetically.
bool diskBefore(const QString& a, const QString& b) {
    // Length first, so "sdz" (3) sorts before "sdaa" (4), which plain string order would reverse.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// udev's "\x20" escapes (ID_FS_LABEL_ENC) decoded.
QString decodeUdevText(const char* text) {
    QByteArray out;
    for (const char* p = text; *p; ++p) {
        // Reads past p[1] only after the earlier tests matched, and the terminating null fails
        // isxdigit, so a trailing backslash is copied as it is.
        if (p[0] == '\\' && p[1] == 'x' && std::isxdigit(static_cast<unsigned char>(p[2])) &&
            std::isxdigit(static_cast<unsigned char>(p[3]))) {
            out.append(static_cast<char>(QByteArray(p + 2, 2).toInt(nullptr, 16)));
            // Together with the loop's ++p this skips all four characters of the escape:
            // "My\x20Stick" becomes "My Stick".
            p += 3;
        } else {
            out.append(*p);
        }
    }
    // Bytes are collected first, so several escapes that form one multibyte UTF-8 character decode
    // together.
    return QString::fromUtf8(out);
}

// What udev knows of a real device: the file system's label and type.
class UdevProperties {
public:
    UdevProperties() : udev_(udev_new(), &udev_unref) {}
    // Empty when udev is absent or does not know the device.
    QString get(const QString& sysname, const char* property, const char* encoded = nullptr) const {
        if (!udev_)
            return {};
        std::unique_ptr<udev_device, decltype(&udev_device_unref)> dev(
            udev_device_new_from_subsystem_sysname(udev_.get(), "block",
                                                   QFile::encodeName(sysname).constData()),
            &udev_device_unref);
        if (!dev)
            return {};
        if (encoded)
            if (const char* v = udev_device_get_property_value(dev.get(), encoded))
                return decodeUdevText(v);
        const char* v = udev_device_get_property_value(dev.get(), property);
        return v ? QString::fromUtf8(v) : QString();
    }

private:
    std::unique_ptr<udev, decltype(&udev_unref)> udev_;
};

struct BlockDevice {
    QString name;   // sdb1
    QString folder; // its sysfs folder
};

class VolumeScanner {
public:
    // realSys_ is initialised from root_, which works only because root_ is declared before it.
    VolumeScanner() : root_(SysfsRoot()), realSys_(root_ == QLatin1String(kSys)) {
        mounts_ = ListMounts();
        if (realSys_)
            udev_ = std::make_unique<UdevProperties>();
    }

    std::vector<VolumeInfo> scan() const {
        std::vector<VolumeInfo> volumes;
        const QDir block(root_ + QStringLiteral("/block"));
        QStringList disks = block.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        // Sorting with diskBefore gives the stable order that stands in for drive letters,
        // whatever order the folder listing has.
        std::sort(disks.begin(), disks.end(), diskBefore);
        for (const QString& disk : disks) {
            const QString folder = block.filePath(disk);
            // Optical drives skip the removable and medium tests, so an empty drive is still
            // listed.
            if (disk.startsWith(QLatin1String("sr"))) {
                volumes.push_back(optical({disk, folder}));
                continue;
            }
            if (!isRemovable(disk, folder) || !holdsMedium(folder))
                continue;
            const std::vector<BlockDevice> parts = partitions(disk, folder);
            if (parts.empty()) {
                // A medium without partition table (a "superfloppy"): the
                // file system fills the whole disk.
                volumes.push_back(removable({disk, folder}));
                continue;
            }
            for (const BlockDevice& p : parts)
                volumes.push_back(removable(p));
        }
        return volumes;
    }

private:
    bool isRemovable(const QString& disk, const QString& folder) const {
        // The system's own block devices are never drives to list.
        for (const char* own : {"loop", "ram", "zram", "dm-", "md", "nbd"})
            if (disk.startsWith(QLatin1String(own)))
                return false;
        if (readAttribute(folder + QStringLiteral("/removable")) == QLatin1String("1"))
            return true;
        // USB disks often call themselves fixed; the bus they hang on tells.
        const QString bus = QFileInfo(folder).canonicalFilePath();
        return bus.contains(QLatin1String("/usb"));
    }

    static bool holdsMedium(const QString& folder) {
        const QString size = readAttribute(folder + QStringLiteral("/size"));
        // A missing or unreadable size counts as a medium, so test trees without the file still
        // list the disk; "0", or text that is not a number, counts as none.
        return size.isEmpty() || size.toLongLong() > 0;
    }

    static std::vector<BlockDevice> partitions(const QString& disk, const QString& folder) {
        std::vector<BlockDevice> parts;
        const QDir dir(folder);
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
            if (sub.size() > disk.size() && sub.startsWith(disk) && sub.back().isDigit())
                parts.push_back({sub, dir.filePath(sub)});
        // Sorted by partition number, so sdb2 comes before sdb10, which name order would reverse.
        std::sort(parts.begin(), parts.end(), [](const BlockDevice& a, const BlockDevice& b) {
            return partitionNumber(a.name) < partitionNumber(b.name);
        });
        return parts;
    }

    const MountEntry* mountOf(const BlockDevice& dev) const {
        int major = -1, minor = -1;
        const bool numbered =
            parseDeviceNumbers(readAttribute(dev.folder + QStringLiteral("/dev")), major, minor);
        const QString node = QStringLiteral("/dev/") + dev.name;
        const MountEntry* found = nullptr;
        for (const MountEntry& m : mounts_) {
            bool same = numbered && m.major == major && m.minor == minor;
            // When the numbers do not match, a source under /dev/ is compared with /dev/<name>;
            // under the real /sys a link such as /dev/disk/by-uuid/... is also resolved.
            if (!same && m.source.startsWith(QLatin1String("/dev/"))) {
                same = m.source == node;
                // /dev/disk/by-uuid/... and the like lead to the node.
                if (!same && realSys_)
                    same = QFileInfo(m.source).canonicalFilePath() == node;
            }
            // Example: a bind mount with root /photos at /mnt/a, then the device's root "/" at
            // /media/x, gives the second; among several root "/" matches the first in the table
            // stays.
            if (!same)
                continue;
            // The file system's own root wins over a bind mount of a folder of it.
            if (!found || (found->root != QLatin1String("/") && m.root == QLatin1String("/")))
                found = &m;
        }
        return found;
    }

    QString property(const BlockDevice& dev, const char* file, const char* udevName,
                     const char* udevEncoded = nullptr) const {
        if (udev_)
            return udev_->get(dev.name, udevName, udevEncoded);
        return readAttribute(dev.folder + QLatin1Char('/') + QLatin1String(file));
    }

    // The mount table's type is preferred; udev or the fstype file is read for the type only when
    // the device is not mounted, while the label always comes from there.
    void fill(VolumeInfo& v, const BlockDevice& dev) const {
        v.device = QStringLiteral("/dev/") + dev.name;
        v.label = property(dev, "label", "ID_FS_LABEL", "ID_FS_LABEL_ENC");
        if (const MountEntry* m = mountOf(dev)) {
            v.mountPoint = m->mountPoint;
            v.fsType = m->fsType;
        } else {
            v.fsType = property(dev, "fstype", "ID_FS_TYPE");
        }
    }

    VolumeInfo removable(const BlockDevice& dev) const {
        VolumeInfo v{VolumeInfo::Kind::Removable, {}, {}, {}, {}, true};
        fill(v, dev);
        return v;
    }

    VolumeInfo optical(const BlockDevice& dev) const {
        VolumeInfo v{VolumeInfo::Kind::Optical, {}, {}, {}, {}, true};
        fill(v, dev);
        // A drive without a disc reports no size; a mounted one has a disc.
        v.hasMedium = !v.mountPoint.isEmpty() || holdsMedium(dev.folder);
        // Clearing keeps an empty drive from showing a label or type left over from udev or the
        // files.
        if (!v.hasMedium) {
            v.label.clear();
            v.fsType.clear();
        }
        return v;
    }

    QString root_;
    bool realSys_;
    std::vector<MountEntry> mounts_;
    std::unique_ptr<UdevProperties> udev_;
};

} // namespace

QString MountInfoPath() {
    const QString moved = envPath("ZEVLO_MOUNTINFO");
    return moved.isEmpty() ? QString::fromLatin1(kProcMountInfo) : moved;
}

QString SysfsRoot() {
    const QString moved = envPath("ZEVLO_SYSFS_ROOT");
    if (moved.isEmpty())
        return QString::fromLatin1(kSys);
    // Drops one trailing slash: "/sys/" becomes "/sys" and so still counts as the real root; a
    // lone "/" is kept.
    return moved.size() > 1 && moved.endsWith(QLatin1Char('/')) ? moved.chopped(1) : moved;
}

QString DecodeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // Needs three more bytes after the backslash: the first 0-3, so the value fits a byte (at
        // most \377 = 255), the other two 0-7. Anything else is copied literally.
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' &&
            field[i + 3] <= '7') {
            // "\040" gives (0<<6)|(4<<3)|0 = 32, a space; i += 3 and the loop's ++i together move
            // past all four bytes.
            out.append(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                         (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(c);
        }
    }
    return QFile::decodeName(out);
}

std::vector<MountEntry> ParseMountInfo(const QByteArray& text) {
    // "36 35 98:0 /root /mount/point rw,noatime master:1 - ext3 /dev/sda1 rw"
    // (id, parent, device, root, mount point, options, optional fields up
    // to "-", then type, source and the file system's options).
    std::vector<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Ten fields is the shortest valid line: six fixed ones, then "-", type, source and
        // options, with no optional fields.
        if (f.size() < 10)
            continue;
        int id = 0, parent = 0;
        MountEntry m;
        if (!parseInt(f[0], id) || !parseInt(f[1], parent) ||
            !parseDeviceNumbers(QString::fromLatin1(f[2]), m.major, m.minor))
            continue;
        // Optional fields start at index 6; in the sample line "-" is f[7], so the type is f[8]
        // "ext3" and the source f[9] "/dev/sda1".
        qsizetype dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (dash + 2 >= f.size())
            continue;
        m.root = DecodeMountField(f[3]);
        m.mountPoint = DecodeMountField(f[4]);
        m.fsType = DecodeMountField(f[dash + 1]);
        m.source = DecodeMountField(f[dash + 2]);
        if (!m.mountPoint.startsWith(QLatin1Char('/')) || m.fsType.isEmpty())
            continue;
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::vector<MountEntry> ListMounts() {
    QFile f(MountInfoPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A procfs file reports no size: read it to its end.
    return ParseMountInfo(f.readAll());
}

std::vector<VolumeInfo> ListVolumes() {
    return VolumeScanner().scan();
}

} // namespace zevlo
