#pragma once
// Plain folders of the test's home made to look like plugged drives: a
// sysfs folder and a mount table of our own, handed to the volume service
// through ZEVLO_SYSFS_ROOT and ZEVLO_MOUNTINFO. Every test starts with an
// empty machine of this kind (no drive at all); a FakeVolumes adds drives,
// takes them away again, and gives back the previous machine when it ends.

#include <QString>
#include <QStringList>

#include <vector>

namespace zevlo::test {

class FakeVolumes {
public:
    FakeVolumes();
    ~FakeVolumes();
    FakeVolumes(const FakeVolumes&) = delete;
    FakeVolumes& operator=(const FakeVolumes&) = delete;

    // A removable drive (USB stick, card, a handheld in USB mode) named
    // disk ("sdb"), whose partition disk+"1" is mounted at a new, empty
    // folder of the test's home; answers that folder. With partitioned
    // false the file system fills the whole disk (no partition table).
    QString PlugRemovable(const QString& disk, const QString& label = {}, bool partitioned = true);
    // A handheld in USB mode: a removable drive with a folder PSP at its
    // root, and the given folders beside it (VIDEO, MUSIC, ...).
    QString PlugHandheld(const QString& disk, const QStringList& folders = {"VIDEO", "MUSIC"});
    // A disk the system calls fixed, mounted at a new folder (never listed).
    QString AddFixedDisk(const QString& disk);
    // A removable drive without medium (a card reader with no card).
    void AddEmptyReader(const QString& disk);
    // An optical drive ("sr0"). With a disc: its label, and mounted at
    // mountPoint unless that is empty (answers the mount point, made when
    // missing). Without a disc: hasDisc false.
    QString AddOptical(const QString& name, bool hasDisc = true, const QString& label = {},
                       const QString& mountPoint = {});
    // The drive and its mounts go (unplugged); the folders stay on disk.
    void Unplug(const QString& disk);

    QString sysfsRoot() const { return root_ + QStringLiteral("/sys"); }
    QString mountInfoFile() const { return root_ + QStringLiteral("/mountinfo"); }
    // A field as the kernel writes it into the mount table (space, tab,
    // newline and backslash as octal escapes).
    static QString EscapeMountField(const QString& field);

private:
    struct Mount {
        QString disk, device, mountPoint, fsType;
        int major, minor;
    };
    QString addBlock(const QString& folder, const QString& name, int major);
    void writeMountInfo() const;
    QString newMountPoint(const QString& name) const;

    QString root_;
    std::vector<Mount> mounts_;
    int nextMinor_ = 0;
    QByteArray oldSysfs_, oldMountInfo_;
};

} // namespace zevlo::test
