/*
 * Tests the volume service, which lists removable and optical drives from a sysfs tree and a mount
 * table that two environment variables move into the test's home. ParseMountInfo is checked line
 * by line and against thousands of garbage lines. ListVolumes is checked against a hand-built tree
 * whose expected rows fix which drives count, which mount belongs to each and in what order they
 * come. FakeVolumes builds such trees for other tests, and VolumeChangeEvent and VolumeWatcher
 * turn the difference between two listings into one event value.
 */
#include "platform/Volumes.h"
#include "platform/VolumeWatcher.h"
#include "support/FakeVolumes.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace zevlo;

namespace {

// Parent folders are made first. On a failed open the ASSERT returns only from this helper, so the
// calling test goes on and fails its own later checks.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

// Points the volume service at a sysfs folder and a mount table of the test.
struct MovedRoots {
    QString sys = test::TestHome() + "/sys";
    QString mountinfo = test::TestHome() + "/mountinfo";
    // setenv with overwrite 1 replaces any earlier value, so each test using this points the
    // service at its own folders. The block folder exists even when no device is added.
    MovedRoots() {
        QDir().mkpath(sys + "/block");
        ::setenv("ZEVLO_SYSFS_ROOT", QFile::encodeName(sys).constData(), 1);
        ::setenv("ZEVLO_MOUNTINFO", QFile::encodeName(mountinfo).constData(), 1);
    }
    // A block device folder with its files ({"removable", "1"}, ...).
    void device(const QString& relative,
                std::initializer_list<std::pair<const char*, const char*>> files) {
        QDir().mkpath(sys + "/block/" + relative);
        // Each pair becomes one attribute file under sys/block/relative, so {"dev", "8:17"} gives
        // a file dev holding 8:17 with no trailing newline.
        for (const auto& [name, text] : files)
            writeFile(sys + "/block/" + relative + "/" + name, text);
    }
};

// One expected ListVolumes row, compared field by field with VolumeInfo.
struct VolumeRow {
    const char* device;
    VolumeInfo::Kind kind;
    const char* mountPoint;
    const char* label;
    const char* fsType;
    bool hasMedium;
};

} // namespace

// A line follows the mountinfo layout: id, parent, major:minor, root, mount point, options,
// optional fields up to a lone "-", then type, source and super options. The cases show that only
// a backslash with three octal digits is decoded. A missing "-", type or source rejects the line,
// as does a non-numeric id, device numbers without ":" or a relative mount point.
TEST(MountTable, FieldsEscapesAndBrokenLines) {
    struct Case {
        const char* line;
        bool parsed;
        const char* mountPoint = "";
        const char* root = "";
        const char* fsType = "";
        const char* source = "";
        int major = 0, minor = 0;
    } cases[] = {
        // The kernel's own example, with one optional field.
        {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
         true, "/mnt/parent", "/mnt1", "ext3", "/dev/root", 98, 0},
        // No optional field; a space in the mount point.
        {"22 1 8:17 / /media/u/PSP\\040Spiele rw - vfat /dev/sdb1 rw", true, "/media/u/PSP Spiele",
         "/", "vfat", "/dev/sdb1", 8, 17},
        // Several optional fields; tab, newline and backslash escaped.
        {"40 22 8:33 /a\\011b /m/x\\012y\\134z rw shared:5 master:3 propagate_from:2 - ext4 "
         "/dev/sdc1 rw",
         true, "/m/x\ny\\z", "/a\tb", "ext4", "/dev/sdc1", 8, 33},
        // Escape-like text that is none stays as it is; UTF-8 names pass.
        {"41 22 8:49 / /media/\\8x\\04/Über rw - vfat /dev/sdd1 rw", true, "/media/\\8x\\04/Über",
         "/", "vfat", "/dev/sdd1", 8, 49},
        // A source with escapes (a network share).
        {"42 22 0:52 / /net rw - cifs //server/Meine\\040Filme rw", true, "/net", "/", "cifs",
         "//server/Meine Filme", 0, 52},
        {"43 22 8:17 / /media/x rw master:1 vfat /dev/sdb1 rw", false}, // no "-"
        {"44 22 8:17 / /media/x rw -", false},                          // nothing after "-"
        {"45 22 8:17 / /media/x rw - vfat", false},                     // no source
        {"x 22 8:17 / /media/x rw - vfat /dev/sdb1 rw", false},         // id not a number
        {"46 22 8-17 / /media/x rw - vfat /dev/sdb1 rw", false},        // device numbers
        {"47 22 8:17 / media/x rw - vfat /dev/sdb1 rw", false},         // relative mount point
        {"", false},
        {"48 22 8:17", false},
    };
    // Each line gets a trailing newline as in the real file. A line that parses must give exactly
    // one entry, and one that fails must give none.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto mounts = ParseMountInfo(QByteArray(c.line) + "\n");
        ASSERT_EQ(mounts.size(), c.parsed ? 1u : 0u);
        if (!c.parsed)
            continue;
        const MountEntry& m = mounts.front();
        EXPECT_EQ(m.mountPoint, QString::fromUtf8(c.mountPoint));
        EXPECT_EQ(m.root, QString::fromUtf8(c.root));
        EXPECT_EQ(m.fsType, QString::fromUtf8(c.fsType));
        EXPECT_EQ(m.source, QString::fromUtf8(c.source));
        EXPECT_EQ(m.major, c.major);
        EXPECT_EQ(m.minor, c.minor);
    }
    // The order of the table is kept; a broken line in between costs only itself.
    const auto mounts = ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "garbage\n"
                                       "2 1 8:17 / /media/b rw - vfat /dev/sdb1 rw\n");
    // Three lines go in and two come out: the garbage line is dropped and the others keep their
    // order.
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[1].mountPoint, "/media/b");
}

// The expected rows encode the rules. sda is fixed and skipped although mounted. sdc is listed as
// a whole disk despite removable 0 because its resolved folder lies under a usb path. sdd with
// size 0 and loop0 are skipped. sr1 with size 0 stays listed as an empty optical drive without its
// label.
TEST(Volumes, RemovableAndOpticalDrivesInTheirOrder) {
    MovedRoots roots;
    // The system disk: fixed, not listed although mounted.
    roots.device("sda", {{"removable", "0"}, {"size", "976773168"}, {"dev", "8:0"}});
    roots.device("sda/sda1", {{"dev", "8:1"}, {"partition", "1"}});
    // A removable disk with three partitions, numbered out of name order.
    roots.device("sdb", {{"removable", "1"}, {"size", "7864320"}, {"dev", "8:16"}});
    roots.device("sdb/sdb1", {{"dev", "8:17"}, {"label", "PSP SPIELE"}});
    roots.device("sdb/sdb10", {{"dev", "8:26"}});
    roots.device("sdb/sdb2", {{"dev", "8:18"}, {"label", "DATEN"}, {"fstype", "exfat"}});
    // A USB disk that calls itself fixed: its folder lies on a USB bus. No
    // partition table; mounted through a by-label link, found by numbers.
    const QString usbPath = roots.sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/"
                                        "target6:0:0/6:0:0:0/block/sdc";
    QDir().mkpath(usbPath);
    writeFile(usbPath + "/removable", "0");
    writeFile(usbPath + "/dev", "8:32");
    // sys/block/sdc is a symlink, so the USB check has to follow the link to its target path.
    ASSERT_TRUE(QFile::link(usbPath, roots.sys + "/block/sdc"));
    // An empty card reader, and a loop device: neither is listed.
    roots.device("sdd", {{"removable", "1"}, {"size", "0"}, {"dev", "8:48"}});
    roots.device("loop0", {{"removable", "1"}, {"size", "100"}, {"dev", "7:0"}});
    // After sdz comes sdaa.
    roots.device("sdaa", {{"removable", "1"}, {"dev", "65:160"}});
    roots.device("sdaa/sdaa1", {{"dev", "65:161"}});
    // Optical drives: a mounted disc (also bind-mounted in part), an empty
    // drive, and a disc that is not mounted.
    roots.device(
        "sr0",
        {{"removable", "1"}, {"size", "9180416"}, {"dev", "11:0"}, {"label", "URLAUB_2009"}});
    roots.device("sr1", {{"removable", "1"}, {"size", "0"}, {"dev", "11:1"}, {"label", "ALT"}});
    roots.device("sr10", {{"removable", "1"},
                          {"size", "700000"},
                          {"dev", "11:10"},
                          {"label", "FILM"},
                          {"fstype", "iso9660"}});
    // The stick's source is a by-label link, so it can only be matched through 8:32. sr0 has two
    // mounts with 11:0, and the expected row takes /media/u/URLAUB with root / over the bind mount
    // of /VIDEO_TS.
    writeFile(roots.mountinfo,
              "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              "30 21 8:17 / /media/u/PSP\\040Spiele rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
              "31 21 8:32 / /media/u/STICK rw - vfat /dev/disk/by-label/STICK rw\n"
              "32 21 11:0 /VIDEO_TS /srv/video rw - udf /dev/sr0 ro\n"
              "33 21 11:0 / /media/u/URLAUB rw - udf /dev/sr0 ro\n"
              "34 21 65:161 / /media/u/KARTE rw - exfat /dev/sdaa1 rw\n");

    using K = VolumeInfo::Kind;
    // The order fits shorter names first and alphabetical order among equal lengths: sdb, sdc, sr0
    // and sr1 come before sdaa and sr10, and sdb1, sdb2, sdb10 follow the same rule. Labels come
    // from sysfs. The file system type comes from the mount where there is one, otherwise from the
    // sysfs fstype file.
    const VolumeRow expected[] = {
        {"/dev/sdb1", K::Removable, "/media/u/PSP Spiele", "PSP SPIELE", "vfat", true},
        {"/dev/sdb2", K::Removable, "", "DATEN", "exfat", true},
        {"/dev/sdb10", K::Removable, "", "", "", true},
        {"/dev/sdc", K::Removable, "/media/u/STICK", "", "vfat", true},
        {"/dev/sr0", K::Optical, "/media/u/URLAUB", "URLAUB_2009", "udf", true},
        {"/dev/sr1", K::Optical, "", "", "", false},
        {"/dev/sdaa1", K::Removable, "/media/u/KARTE", "", "exfat", true},
        {"/dev/sr10", K::Optical, "", "FILM", "iso9660", true},
    };
    const auto volumes = ListVolumes();
    ASSERT_EQ(volumes.size(), std::size(expected));
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const VolumeInfo& v = volumes[i];
        const VolumeRow& e = expected[i];
        SCOPED_TRACE(e.device);
        EXPECT_EQ(v.device, e.device);
        EXPECT_EQ(v.kind, e.kind);
        EXPECT_EQ(v.mountPoint, QString::fromUtf8(e.mountPoint));
        EXPECT_EQ(v.label, QString::fromUtf8(e.label));
        EXPECT_EQ(v.fsType, e.fsType);
        EXPECT_EQ(v.hasMedium, e.hasMedium);
    }
    // The same answer every time: the order stands in for drive letters.
    const auto again = ListVolumes();
    ASSERT_EQ(again.size(), volumes.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].device, volumes[i].device);
}

TEST(Volumes, GarbageInTheTableAndInSysfsDoesNoHarm) {
    MovedRoots roots;
    const QByteArray valid[] = {
        "30 21 8:17 / /media/u/A rw - vfat /dev/sdb1 rw",
        "31 21 8:33 / /media/u/B\\040C rw shared:1 - vfat /dev/sdc1 rw",
    };
    const char* pieces[] = {"-",
                            "8:17",
                            "\\",
                            "\\0",
                            "\\04",
                            "\\777",
                            "/",
                            "//",
                            "::",
                            "-1",
                            "99999999999999999999",
                            "rw",
                            "shared:1",
                            "\t",
                            "\xff\xfe",
                            ""};
    // A fixed seed feeds every run the same 3000 lines, so a failure reproduces.
    std::mt19937 random(20261212);
    QByteArray table;
    for (int line = 0; line < 3000; ++line) {
        QByteArray text;
        switch (random() % 4) {
        case 0: // random bytes, NUL included
            for (int i = static_cast<int>(random() % 120); i > 0; --i)
                text += static_cast<char>(random() % 256);
            break;
        case 1: // plausible pieces in any order
            for (int i = static_cast<int>(random() % 14); i > 0; --i)
                text += QByteArray(pieces[random() % std::size(pieces)]) + ' ';
            break;
        case 2: // a valid line cut anywhere
            // The cut length is below the length of valid[0], so either line is always cut short,
            // and a length of 0 gives an empty line.
            text = valid[random() % 2].left(static_cast<int>(random() % valid[0].size()));
            break;
        default: // a valid line with one byte changed
            text = valid[random() % 2];
            // Any byte may be replaced, NUL or newline included, so the changed line may still
            // parse.
            text[static_cast<int>(random() % text.size())] = static_cast<char>(random() % 256);
            break;
        }
        // In the table, newlines become spaces so each generated text stays one line there. The
        // bare call below sees the text as written.
        table += text.replace('\n', ' ') + '\n';
        ParseMountInfo(text); // each alone, too
    }
    // The garbage costs nothing of the good lines among it.
    const auto mounts = ParseMountInfo(valid[0] + "\n" + table + valid[1] + "\n");
    // The check is at least two, not exactly two, because a changed byte can leave a line valid.
    // Still, the first and last entries must be the intact lines at both ends.
    ASSERT_GE(mounts.size(), 2u);
    EXPECT_EQ(mounts.front().mountPoint, "/media/u/A");
    EXPECT_EQ(mounts.back().mountPoint, "/media/u/B C");

    // Unreadable sysfs attributes: the drives are still judged sanely.
    roots.device("sdb", {{"removable", "1\x01\xff"}, {"size", "viel"}, {"dev", "8:x"}});
    roots.device("sdb/sdb1", {{"dev", "::"}, {"label", "\xff\xfe"}});
    roots.device("sdc", {{"removable", "1"}, {"size", "-5"}, {"dev", ""}});
    roots.device("sr0", {{"size", "\n\n"}, {"dev", "11"}});
    // The mount table now holds only the garbage, so the sysfs attributes alone decide what is
    // listed.
    writeFile(roots.mountinfo, table);
    const auto volumes = ListVolumes();
    for (const VolumeInfo& v : volumes)
        EXPECT_TRUE(v.device.startsWith("/dev/sr") || v.device.startsWith("/dev/sd"));
    // sdc says it holds less than nothing: no medium, not listed.
    for (const VolumeInfo& v : volumes)
        EXPECT_NE(v.device, "/dev/sdc");
}

// FakeVolumes adds devices to the moved sysfs and mount table while it lives. The handheld appears
// as its partition sdb1 with only the folders asked for, then the whole disk /dev/sdd, then the
// mounted disc. The fixed disk and the empty reader stay out.
TEST(Volumes, EveryTestStartsWithoutDrivesAndFakesPlugAndUnplug) {
    EXPECT_TRUE(ListVolumes().empty());
    std::vector<VolumeInfo> during;
    {
        test::FakeVolumes drives;
        const QString psp = drives.PlugHandheld("sdb", {"VIDEO"});
        drives.AddFixedDisk("sda");
        drives.AddEmptyReader("sdc");
        const QString disc =
            drives.AddOptical("sr0", true, "FILM", test::TestHome() + "/dvd mit Leerzeichen");
        const QString stick = drives.PlugRemovable("sdd", {}, false);
        during = ListVolumes();
        ASSERT_EQ(during.size(), 3u);
        EXPECT_EQ(during[0].device, "/dev/sdb1");
        EXPECT_EQ(during[0].mountPoint, psp);
        EXPECT_EQ(during[0].label, "PSP SDB");
        EXPECT_TRUE(QFileInfo(psp + "/PSP").isDir());
        EXPECT_TRUE(QFileInfo(psp + "/VIDEO").isDir());
        EXPECT_FALSE(QFileInfo::exists(psp + "/MUSIC"));
        EXPECT_EQ(during[1].device, "/dev/sdd");
        EXPECT_EQ(during[1].mountPoint, stick);
        EXPECT_EQ(during[2].device, "/dev/sr0");
        EXPECT_EQ(during[2].kind, VolumeInfo::Kind::Optical);
        EXPECT_EQ(during[2].mountPoint, disc);
        EXPECT_EQ(during[2].label, "FILM");

        // After sdb is unplugged only sdd and sr0 remain, and sdd moves to first place.
        drives.Unplug("sdb");
        const auto after = ListVolumes();
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0].device, "/dev/sdd");
    }
    // Its end gives the test its empty machine back.
    EXPECT_TRUE(ListVolumes().empty());
}

// In the cases, 0x8000 stands for a volume that gains a mount point or a drive that gains a
// medium. 0x8004 stands for one that loses it, and 0 for anything else. When one volume goes and
// another comes, 0x8000 wins, and a stick plugged but not yet mounted gives 0.
TEST(Volumes, MountingAndUnmountingAreToldAsArrivalAndRemoval) {
    using K = VolumeInfo::Kind;
    const VolumeInfo stick{K::Removable, "/dev/sdb1", "/media/u/STICK", "", "vfat", true};
    const VolumeInfo unmounted{K::Removable, "/dev/sdb1", "", "", "vfat", true};
    const VolumeInfo disc{K::Optical, "/dev/sr0", "", "FILM", "udf", true};
    const VolumeInfo noDisc{K::Optical, "/dev/sr0", "", "", "", false};
    const VolumeInfo discMounted{K::Optical, "/dev/sr0", "/media/u/FILM", "FILM", "udf", true};
    struct Case {
        const char* what;
        std::vector<VolumeInfo> before, after;
        int event;
    } cases[] = {
        {"a stick mounted", {}, {stick}, 0x8000},
        {"plugged, mounted later", {unmounted}, {stick}, 0x8000},
        {"plugged, not yet mounted", {}, {unmounted}, 0},
        {"unmounted", {stick}, {unmounted}, 0x8004},
        {"unplugged", {stick}, {}, 0x8004},
        {"a disc put in", {noDisc}, {disc}, 0x8000},
        {"the disc mounted", {disc}, {discMounted}, 0x8000},
        {"the disc taken out", {discMounted}, {noDisc}, 0x8004},
        {"nothing changed", {stick, disc}, {stick, disc}, 0},
        {"one goes, one comes", {stick}, {discMounted}, 0x8000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeChangeEvent(c.before, c.after), c.event) << c.what;

    // The watcher follows a table of our own as it follows the kernel's.
    test::FakeVolumes drives;
    // Declared after drives, the watcher is destroyed before the fake drives are removed.
    VolumeWatcher watcher;
    std::vector<int> events;
    QObject::connect(&watcher, &VolumeWatcher::volumesChanged,
                     [&events](int event) { events.push_back(event); });
    // Spins the event loop in slices of up to 20 ms until count events have arrived or ten seconds
    // have passed. It reports whether the count was reached, so a silent watcher fails the ASSERT
    // instead of hanging.
    auto waitFor = [&events](std::size_t count) {
        QDeadlineTimer deadline(10000);
        while (events.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return events.size() >= count;
    };
    // Plugging the handheld mounts it and must be reported as 0x8000, and unplugging it as 0x8004.
    drives.PlugHandheld("sdb");
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(events.back(), 0x8000);
    drives.Unplug("sdb");
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events.back(), 0x8004);
}
