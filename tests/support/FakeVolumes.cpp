/*
 * Fakes a machine's drives by writing a private sysfs tree and mount table under the test home and
 * pointing ZEVLO_SYSFS_ROOT and ZEVLO_MOUNTINFO at them for the object's lifetime. Each plug or
 * add call writes block folders with a dev number of its own, records any mount in mounts_, and
 * rewrites the whole mount table; Unplug removes both again. The destructor gives back the
 * variables as they were, including unset.
 */
#include "FakeVolumes.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zevlo::test {

namespace {

// Creates or truncates the file. ASSERT_TRUE in a void helper only returns from the helper, so the
// test goes on but is marked failed.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// A null value means the variable was unset before, so it is removed rather than set to an empty
// string.
void restoreEnv(const char* name, const QByteArray& value) {
    if (value.isNull())
        ::unsetenv(name);
    else
        ::setenv(name, value.constData(), 1);
}

} // namespace

FakeVolumes::FakeVolumes() {
    oldSysfs_ = qgetenv("ZEVLO_SYSFS_ROOT");
    oldMountInfo_ = qgetenv("ZEVLO_MOUNTINFO");
    // qgetenv cannot tell unset from set-to-empty, so the unset case is forced to a null array for
    // restoreEnv.
    if (!qEnvironmentVariableIsSet("ZEVLO_SYSFS_ROOT"))
        oldSysfs_ = QByteArray();
    if (!qEnvironmentVariableIsSet("ZEVLO_MOUNTINFO"))
        oldMountInfo_ = QByteArray();
    root_ = QDir(TestHome()).filePath(QStringLiteral("fake-drives"));
    // A machine of its own: no drive of an earlier one is left plugged.
    QDir(root_).removeRecursively();
    // The sysfs block folder and an empty mount table exist before the variables are set, so a
    // reader never meets missing paths.
    QDir().mkpath(sysfsRoot() + QStringLiteral("/block"));
    writeMountInfo();
    ::setenv("ZEVLO_SYSFS_ROOT", QFile::encodeName(sysfsRoot()).constData(), 1);
    ::setenv("ZEVLO_MOUNTINFO", QFile::encodeName(mountInfoFile()).constData(), 1);
}

FakeVolumes::~FakeVolumes() {
    restoreEnv("ZEVLO_SYSFS_ROOT", oldSysfs_);
    restoreEnv("ZEVLO_MOUNTINFO", oldMountInfo_);
}

// Each space, tab, newline or backslash byte becomes a backslash and three octal digits: "My
// Stick" becomes "My\040Stick", a backslash becomes "\134".
QString FakeVolumes::EscapeMountField(const QString& field) {
    QByteArray out;
    for (const char c : QFile::encodeName(field)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out +=
                QStringLiteral("\\%1").arg(static_cast<int>(c), 3, 8, QLatin1Char('0')).toLatin1();
        else
            out += c;
    }
    return QString::fromUtf8(out);
}

QString FakeVolumes::addBlock(const QString& folder, const QString& name, int major) {
    const QString path = folder + QLatin1Char('/') + name;
    QDir().mkpath(path);
    // Every block gets the next minor of the whole fake machine, so no two share a dev number;
    // callers read nextMinor_ - 1 as the minor of the block just added.
    const int minor = nextMinor_++;
    writeFile(path + QStringLiteral("/dev"),
              QStringLiteral("%1:%2\n").arg(major).arg(minor).toLatin1());
    return path;
}

// Picks media/name in the test home, then "name 2", "name 3" and so on while that folder exists,
// and creates the one picked.
QString FakeVolumes::newMountPoint(const QString& name) const {
    QString path = QDir(TestHome()).filePath(QStringLiteral("media/") + name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(TestHome()).filePath(QStringLiteral("media/%1 %2").arg(name).arg(n));
    QDir().mkpath(path);
    return path;
}

QString FakeVolumes::PlugRemovable(const QString& disk, const QString& label, bool partitioned) {
    const QString diskFolder = addBlock(sysfsRoot() + QStringLiteral("/block"), disk, 8);
    writeFile(diskFolder + QStringLiteral("/removable"), "1\n");
    writeFile(diskFolder + QStringLiteral("/size"), "7864320\n");
    // Without a partition the label, file system type and mount all belong to the disk itself.
    QString volumeFolder = diskFolder, device = disk;
    if (partitioned) {
        device = disk + QLatin1Char('1');
        volumeFolder = addBlock(diskFolder, device, 8);
        writeFile(volumeFolder + QStringLiteral("/partition"), "1\n");
    }
    if (!label.isEmpty())
        writeFile(volumeFolder + QStringLiteral("/label"), label.toUtf8());
    writeFile(volumeFolder + QStringLiteral("/fstype"), "vfat\n");
    const QString mountPoint = newMountPoint(label.isEmpty() ? device : label);
    // The mount keeps the disk name so Unplug finds it; its minor is that of the last addBlock,
    // the partition when partitioned and otherwise the disk.
    mounts_.push_back({disk, QStringLiteral("/dev/") + device, mountPoint, QStringLiteral("vfat"),
                       8, nextMinor_ - 1});
    writeMountInfo();
    return mountPoint;
}

QString FakeVolumes::PlugHandheld(const QString& disk, const QStringList& folders) {
    // The label comes from the disk name, so "sdc" is labelled "PSP SDC" and mounted at a folder
    // of that name.
    const QString root = PlugRemovable(disk, QStringLiteral("PSP ") + disk.toUpper());
    QDir().mkpath(root + QStringLiteral("/PSP"));
    for (const QString& sub : folders)
        QDir().mkpath(root + QLatin1Char('/') + sub);
    return root;
}

QString FakeVolumes::AddFixedDisk(const QString& disk) {
    const QString diskFolder = addBlock(sysfsRoot() + QStringLiteral("/block"), disk, 8);
    writeFile(diskFolder + QStringLiteral("/removable"), "0\n");
    writeFile(diskFolder + QStringLiteral("/size"), "976773168\n");
    const QString device = disk + QLatin1Char('1');
    addBlock(diskFolder, device, 8);
    const QString mountPoint = newMountPoint(device);
    mounts_.push_back({disk, QStringLiteral("/dev/") + device, mountPoint, QStringLiteral("ext4"),
                       8, nextMinor_ - 1});
    writeMountInfo();
    return mountPoint;
}

// A size of 0 and no file system or mount make this a reader without medium.
void FakeVolumes::AddEmptyReader(const QString& disk) {
    const QString diskFolder = addBlock(sysfsRoot() + QStringLiteral("/block"), disk, 8);
    writeFile(diskFolder + QStringLiteral("/removable"), "1\n");
    writeFile(diskFolder + QStringLiteral("/size"), "0\n");
}

QString FakeVolumes::AddOptical(const QString& name, bool hasDisc, const QString& label,
                                const QString& mountPoint) {
    const QString folder = addBlock(sysfsRoot() + QStringLiteral("/block"), name, 11);
    writeFile(folder + QStringLiteral("/removable"), "1\n");
    writeFile(folder + QStringLiteral("/size"), hasDisc ? "9180416\n" : "0\n");
    // No disc means no label, file system or mount, and an empty answer; a disc with no mount
    // point also answers empty.
    if (!hasDisc)
        return {};
    if (!label.isEmpty())
        writeFile(folder + QStringLiteral("/label"), label.toUtf8());
    writeFile(folder + QStringLiteral("/fstype"), "udf\n");
    if (mountPoint.isEmpty())
        return {};
    QDir().mkpath(mountPoint);
    mounts_.push_back({name, QStringLiteral("/dev/") + name, mountPoint, QStringLiteral("udf"), 11,
                       nextMinor_ - 1});
    writeMountInfo();
    return mountPoint;
}

void FakeVolumes::Unplug(const QString& disk) {
    QDir(sysfsRoot() + QStringLiteral("/block/") + disk).removeRecursively();
    // Every mount of the disk goes with it; the mount point folders themselves stay.
    std::erase_if(mounts_, [&disk](const Mount& m) { return m.disk == disk; });
    writeMountInfo();
}

void FakeVolumes::writeMountInfo() const {
    // The machine's own root first, as in every real table.
    QString text = QStringLiteral("21 1 0:20 / / rw,relatime shared:1 - overlay overlay rw\n");
    // Mount ids start at 100 and each has the root's id 21 as parent; the id also serves as its
    // shared peer group.
    int id = 100;
    for (const Mount& m : mounts_)
        text += QStringLiteral("%1 21 %2:%3 / %4 rw,nosuid,nodev shared:%1 - %5 %6 rw\n")
                    .arg(id++)
                    .arg(m.major)
                    .arg(m.minor)
                    .arg(EscapeMountField(m.mountPoint), m.fsType, m.device);
    // Written whole under another name and moved into place: a reader never
    // sees half a table.
    const QString temp = mountInfoFile() + QStringLiteral(".new");
    writeFile(temp, text.toUtf8());
    // rename replaces the old table in one step, which is why the temporary is in the same folder.
    ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(),
                          QFile::encodeName(mountInfoFile()).constData()),
              0);
}

} // namespace zevlo::test
