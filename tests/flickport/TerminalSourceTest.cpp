// Every source from the terminal: --source, --list, --titles and --drive.
// Most cases run the program itself as a user would, on a machine without
// a display server; a stand-in disc source shows how a source with titles
// of its own is listed, given its drive and converted.

#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SourceTitles.h"
#include "flickport/shell/CorvantaApp.h"
#include "flickport/shell/DevicePages.h"
#include "platform/SpecialFolders.h"
#include "support/CdFixtures.h"
#include "support/FakeVolumes.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

using test::Finished;

// Runs flickport in the test's home folder, by default as on a server:
// no display server and no Qt platform named.
Finished RunFlickport(const QStringList& args,
                      const QProcessEnvironment& env = test::NoDisplayEnvironment()) {
    return test::RunProgram(QStringLiteral(ZEVLO_FLICKPORT), args, env);
}

QString Clip(const QString& name, double seconds, int width = 320, int height = 240) {
    tools::GeneratorOptions opt;
    opt.duration = seconds;
    opt.width = width;
    opt.height = height;
    return test::MakeClip(name, opt);
}

// The date a row shows for a file.
QString DateOf(const QString& path) {
    return QFileInfo(path).lastModified().toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// The files (hidden ones too) a folder holds.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A source folder as users have them: movies and sound in a mixed order of
// names, and what the media list does not show (a subfolder, a text file,
// a hidden movie).
struct SourceFolder {
    QString path = test::TestHome() + QStringLiteral("/Quelle");
    QString a, b, c;
    SourceFolder() {
        b = Clip(QStringLiteral("Quelle/b.mp4"), 3, 640, 360);
        a = Clip(QStringLiteral("Quelle/a.avi"), 1);
        tools::GeneratorOptions sound;
        sound.duration = 2;
        c = test::MakeClip(QStringLiteral("Quelle/c.wav"), sound);
        Clip(QStringLiteral("Quelle/Unterordner/d.avi"), 1);
        Clip(QStringLiteral("Quelle/.versteckt.avi"), 1);
        QFile notes(path + QStringLiteral("/notizen.txt"));
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("kein Film");
    }
};

} // namespace

TEST(TerminalSources, TitleRangesOfTheCommandLine) {
    test::FlickportReady ready;
    struct Case {
        QString text;
        bool ok;
        std::vector<TitleRange> ranges;
    } cases[] = {
        {"2", true, {{2, 2}}},
        {"1,3-5", true, {{1, 1}, {3, 5}}},
        {"4-4,1", true, {{4, 4}, {1, 1}}},
        {"0", false, {}},
        {"3-1", false, {}},
        {"1,,2", false, {}},
        {"1,", false, {}},
        {"-2", false, {}},
        {"2-", false, {}},
        {"1-2-3", false, {}},
        {"x", false, {}},
        {" 1", false, {}},
        {"+1", false, {}},
        {"1;2", false, {}},
        {"9999999999", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::vector<TitleRange> ranges{{7, 7}};
        EXPECT_EQ(CExCommandLineInfo::ParseTitleRanges(c.text, ranges), c.ok);
        const std::vector<TitleRange> untouched{{7, 7}};
        EXPECT_EQ(ranges, c.ok ? c.ranges : untouched);
    }
    CExCommandLineInfo info;
    info.Parse({"--source=Video-DVD", "--drive=/dev/sr0", "--titles=1,3-4", "--sendto=Arbeitsplatz",
                "Ordner"});
    EXPECT_TRUE(info.errors.isEmpty()) << info.errors.join('\n').toStdString();
    EXPECT_EQ(info.source, "Video-DVD");
    EXPECT_EQ(info.drive, "/dev/sr0");
    EXPECT_EQ(info.titles, (std::vector<TitleRange>{{1, 1}, {3, 4}}));
    EXPECT_FALSE(info.list);
    EXPECT_EQ(info.files, QStringList{"Ordner"});
}

TEST(TerminalSources, ListsAFolderAsTheMediaListDoesWithoutADisplay) {
    const SourceFolder folder;
    const QString videos = SpecialFolderPath(SpecialFolder::Videos);
    const QString v = Clip(QStringLiteral("Videos/v.avi"), 1);
    ASSERT_EQ(QFileInfo(v).absolutePath(), QFileInfo(videos).absoluteFilePath());
    const QString lineA = "1\ta.avi\tDauer: 0:01\tAuflösung: 320 x 240\tDatum: " + DateOf(folder.a);
    const QString lineB = "2\tb.mp4\tDauer: 0:03\tAuflösung: 640 x 360\tDatum: " + DateOf(folder.b);
    const QString lineC = "3\tc.wav\tLänge: 0:02\tFormat: 48000 Hz, 2 Kanäle und 16 Bits "
                          "Auflösung\tDatum: " +
                          DateOf(folder.c);
    struct Case {
        QStringList args;
        QStringList lines;
    } cases[] = {
        {{"--source=Arbeitsplatz", "--list", folder.path}, {lineA, lineB, lineC}},
        // A folder relative to the working folder; the options in any order.
        {{"--list", "Quelle", "--source=Arbeitsplatz"}, {lineA, lineB, lineC}},
        // Only the titles asked for, in the page's order, with their numbers.
        {{"--source=Arbeitsplatz", "--list", "--titles=3,1", folder.path}, {lineA, lineC}},
        // Without a folder: the videos folder, as the page shows it first.
        {{"--source=Arbeitsplatz", "--list"},
         {"1\tv.avi\tDauer: 0:01\tAuflösung: 320 x 240\tDatum: " + DateOf(v)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Finished f = RunFlickport(c.args);
        EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
        EXPECT_TRUE(f.err.isEmpty()) << f.err.toStdString();
        EXPECT_EQ(f.out, c.lines.join('\n') + '\n');
    }
    // An empty folder lists nothing and says so.
    QDir().mkpath(test::TestHome() + "/leer");
    const Finished empty = RunFlickport({"--source=Arbeitsplatz", "--list", "leer"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.out.isEmpty());
    EXPECT_EQ(empty.err, "„Arbeitsplatz“ hat keine Titel.\n");
}

TEST(TerminalSources, ConvertsExactlyTheCheckedTitles) {
    const QString home = test::TestHome();
    // Told apart by their lengths.
    const QString a = Clip(QStringLiteral("Quelle/a.avi"), 1);
    const QString b = Clip(QStringLiteral("Quelle/b.avi"), 2);
    const QString c = Clip(QStringLiteral("Quelle/c.avi"), 3);
    const std::map<QString, double> seconds = {{"a", 1}, {"b", 2}, {"c", 3}};
    struct Case {
        QStringList options;
        QString format;
        QStringList written;
    } cases[] = {
        {{"--titles=2"}, "mp4", {"b.mp4"}},
        {{"--titles=3,1"}, "wav", {"a.wav", "c.wav"}},
        {{"--titles=2-3,2"}, "wav", {"b.wav", "c.wav"}},
        // Without --titles every title of the source.
        {{}, "wav", {"a.wav", "b.wav", "c.wav"}},
    };
    int run = 0;
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.options.join(' ').toStdString());
        const QString out = home + QStringLiteral("/Ziel%1").arg(run++);
        const Finished f =
            RunFlickport(QStringList{"--source=Arbeitsplatz", "--sendto=Arbeitsplatz",
                                     "--format=" + cs.format, "--output-folder=" + out} +
                         cs.options + QStringList{home + "/Quelle"});
        EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
        EXPECT_EQ(FilesIn(out), cs.written) << f.out.toStdString();
        for (const QString& name : cs.written) {
            const QString path = out + '/' + name;
            EXPECT_TRUE(f.out.contains("Gespeichert: " + path)) << f.out.toStdString();
            const auto probed = test::Probe(path);
            ASSERT_TRUE(probed.has_value()) << name.toStdString();
            ASSERT_NE(probed->stream("audio"), nullptr);
            if (cs.format == "mp4") {
                ASSERT_NE(probed->stream("video"), nullptr);
                EXPECT_EQ(probed->stream("video")->codec, "h264");
            } else {
                EXPECT_EQ(probed->stream("audio")->codec, "pcm_s16le");
            }
            EXPECT_NEAR(probed->duration, seconds.at(QFileInfo(name).completeBaseName()), 0.3)
                << name.toStdString();
        }
    }
    // The sources were only read.
    EXPECT_EQ(FilesIn(home + "/Quelle"), (QStringList{"a.avi", "b.avi", "c.avi"}));
    for (const QString& clip : {a, b, c})
        EXPECT_TRUE(QFile::exists(clip));
}

TEST(TerminalSources, MistakesAndMissingSourcesSayWhyAndConvertNothing) {
    const SourceFolder folder;
    const QString home = test::TestHome();
    QDir().mkpath(home + "/leer");
    // A machine without a handheld: an empty mount table and no drives.
    QFile mounts(home + "/mountinfo");
    ASSERT_TRUE(mounts.open(QIODevice::WriteOnly));
    mounts.close();
    QDir().mkpath(home + "/sys");
    QProcessEnvironment env = test::NoDisplayEnvironment();
    env.insert("ZEVLO_MOUNTINFO", mounts.fileName());
    env.insert("ZEVLO_SYSFS_ROOT", home + "/sys");

    const QString usage = "Aufruf: flickport [OPTIONEN] [--] [DATEIEN...]";
    const QString send = "--sendto=Arbeitsplatz";
    struct Case {
        QStringList args;
        int exitCode;
        QString message;
        bool showsUsage;
    } cases[] = {
        // Titles that are not there, or not numbers.
        {{"--source=Arbeitsplatz", "--titles=4", send, folder.path},
         2,
         "Titel 4 gibt es nicht: „Arbeitsplatz“ hat 3 Titel.",
         false},
        {{"--source=Arbeitsplatz", "--titles=2-9", send, folder.path},
         2,
         "Titel 4 gibt es nicht: „Arbeitsplatz“ hat 3 Titel.",
         false},
        {{"--source=Arbeitsplatz", "--titles=7", "--list", folder.path},
         2,
         "Titel 7 gibt es nicht: „Arbeitsplatz“ hat 3 Titel.",
         false},
        {{"--source=Arbeitsplatz", "--titles=1", send, home + "/leer"},
         2,
         "Titel 1 gibt es nicht: „Arbeitsplatz“ hat 0 Titel.",
         false},
        {{"--source=Arbeitsplatz", "--titles=0", send, folder.path},
         2,
         "Die Option --titles erwartet Titelnummern ab 1 wie 1,3-5, nicht \"0\".",
         true},
        {{"--source=Arbeitsplatz", "--titles=3-1", send, folder.path},
         2,
         "Die Option --titles erwartet Titelnummern ab 1 wie 1,3-5, nicht \"3-1\".",
         true},
        {{"--source=Arbeitsplatz", "--titles=1,,2", send, folder.path},
         2,
         "Die Option --titles erwartet Titelnummern ab 1 wie 1,3-5, nicht \"1,,2\".",
         true},
        {{"--source=Arbeitsplatz", "--titles=", send, folder.path},
         2,
         "Die Option --titles braucht einen Wert: --titles=...",
         true},
        // Sources that are not there, or not now.
        {{"--source=Nirgendwo", "--list"},
         2,
         "Eine Quelle „Nirgendwo“ gibt es nicht. Die Quellen heißen: „Arbeitsplatz“, „Sony "
         "PSP“, „Video-DVD“, „YouTube“, „Diashow“, „Audio-CD“",
         false},
        {{"--source=arbeitsplatz", "--list"},
         2,
         "Eine Quelle „arbeitsplatz“ gibt es nicht.",
         false},
        {{"--source=Sony PSP", "--list"},
         1,
         "Die Quelle „Sony PSP“ ist zurzeit nicht verfügbar: Das Gerät ist nicht angeschlossen "
         "oder kein Datenträger eingelegt.",
         false},
        {{"--source=Sony PSP", "--titles=2", send},
         1,
         "Die Quelle „Sony PSP“ ist zurzeit nicht verfügbar",
         false},
        {{"--source=Arbeitsplatz", send, home + "/leer"},
         1,
         "„Arbeitsplatz“ hat keine Titel.",
         false},
        // What the computer source is given.
        {{"--source=Arbeitsplatz", "--drive=/dev/sr0", "--list"},
         2,
         "„Arbeitsplatz“ liest von keinem Laufwerk; die Option --drive gilt für diese Quelle "
         "nicht.",
         false},
        {{"--source=Arbeitsplatz", "--list", folder.path, home + "/leer"},
         2,
         "Für „Arbeitsplatz“ wird höchstens ein Ordner angegeben, nicht: " + folder.path + " " +
             home + "/leer",
         false},
        {{"--source=Arbeitsplatz", send, "fehlt"},
         2,
         home + "/fehlt ist kein vorhandener Ordner.",
         false},
        {{"--source=Arbeitsplatz", send, folder.a},
         2,
         folder.a + " ist kein vorhandener Ordner.",
         false},
        // Switches that mean nothing without the others.
        {{"--list", folder.path},
         2,
         "Die Option --list gilt nur zusammen mit --source=QUELLE.",
         true},
        {{"--titles=1", send, folder.a},
         2,
         "Die Option --titles gilt nur zusammen mit --source=QUELLE.",
         true},
        {{"--drive=/dev/sr0", send, folder.a},
         2,
         "Die Option --drive gilt nur zusammen mit --source=QUELLE.",
         true},
        {{"--source=Arbeitsplatz", folder.path},
         2,
         "Die Option --source braucht --list oder --sendto=ZIEL.",
         true},
        {{"--source=Arbeitsplatz", "--list", send, folder.path},
         2,
         "Die Optionen --list und --sendto schließen einander aus.",
         true},
        {{"--console", folder.a},
         2,
         "Die Option --console gilt nur zusammen mit --sendto=ZIEL oder --list.",
         true},
        // The target's options are checked before anything is made.
        {{"--source=Arbeitsplatz", send, "--format=xyz", folder.path},
         2,
         "Unbekanntes Zielformat: xyz",
         false},
        {{send, "--format=wav", "--profile=99", folder.a},
         2,
         "Das Zielformat hat kein Profil 99.",
         false},
        // An unknown target is still string 280.
        {{"--source=Arbeitsplatz", "--sendto=Nirgendwo", folder.path},
         2,
         "Die Dateien konnten nicht an Nirgendwo gesendet werden.",
         false},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QString out = home + QStringLiteral("/Ziel%1").arg(run++);
        const Finished f = RunFlickport(c.args + QStringList{"--output-folder=" + out}, env);
        EXPECT_EQ(f.exitCode, c.exitCode) << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(c.message)) << f.err.toStdString();
        EXPECT_EQ(f.err.contains(usage), c.showsUsage);
        EXPECT_TRUE(f.out.isEmpty()) << f.out.toStdString();
        // Nothing was converted: not even the output folder was made.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    EXPECT_EQ(FilesIn(folder.path),
              (QStringList{".versteckt.avi", "a.avi", "b.mp4", "c.wav", "notizen.txt"}));
}

TEST(TerminalSources, TheWindowWithoutADisplaySaysSoInsteadOfAborting) {
    const Finished f = RunFlickport({});
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_TRUE(f.err.startsWith("Für sein Fenster braucht Zevlo Flickport einen Bildschirm"))
        << f.err.toStdString();
    // With a Qt platform named the window opens as before (the tools' way).
    const Finished opened = RunFlickport({"--exit-after-start"}, test::HeadlessEnvironment());
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
}

// ---------------------------------------------------------------- a source with titles of its own

namespace {

// Stands in for a disc source: a drive that is a folder with VIDEO_TS, two
// titles with names of the source's own, each a clip underneath.
class StandInDisc final : public CSourceDevice, public ISourceTitles {
public:
    StandInDisc() {
        name = QStringLiteral("Video-DVD");
        id = DEVICEID_VideoDVD;
        bitmapId = 353;
    }
    static inline QStringList clips;       // the titles' media, in order
    static inline QStringList drivesGiven; // every SetDrive, by any instance
    static inline QStringList idsQueued;   // what the page answered

    bool IsAvailable() override { return !drive_.isEmpty(); }
    HRESULT SetDrive(const QString& drive, QString* reason) override {
        drivesGiven << drive;
        if (!QFileInfo(drive + QStringLiteral("/VIDEO_TS")).isDir()) {
            *reason = QStringLiteral("Dort liegt keine Video-DVD.");
            return E_FAIL;
        }
        drive_ = drive;
        return S_OK;
    }
    bool ListTitles(std::vector<SourceTitle>& titles, QString&) override {
        titles.clear();
        for (int i = 0; i < clips.size(); ++i)
            titles.push_back(
                {QStringLiteral("titel-%1").arg(i + 1), QStringLiteral("Titel %1\nDauer:\t0:%2")
                                                            .arg(i + 1)
                                                            .arg(i + 1, 2, 10, QChar('0'))});
        return true;
    }
    bool CreateTasks(TaskList& tasks, CTargetDevice* target, const QStringList* paths) override {
        QStringList ids;
        if (paths) {
            ids = *paths;
        } else if (page) {
            page->GetSelectedTitles(ids);
            page->OnTasksQueued();
        }
        idsQueued << ids;
        QStringList files;
        for (const QString& title : ids)
            files << clips.value(title.section('-', 1).toInt() - 1);
        return CSourceDevice::CreateTasks(tasks, target, &files);
    }

private:
    QString drive_;
};

int RunInProcess(const QStringList& args, QString& out, QString& err) {
    CExCommandLineInfo info;
    info.Parse(args);
    EXPECT_TRUE(info.errors.isEmpty()) << info.errors.join('\n').toStdString();
    out.clear();
    err.clear();
    QTextStream o(&out), e(&err);
    const int code = info.list ? CCorvantaApp::RunConsoleList(info, o, e)
                               : CCorvantaApp::RunConsoleSendTo(info, o, e);
    o.flush();
    e.flush();
    return code;
}

} // namespace

TEST(TerminalSources, ASourceWithTitlesOfItsOwnIsListedGivenItsDriveAndConverted) {
    test::FlickportReady ready;
    RegisterFlickportDevices();
    auto info = ObjectFactory::instance().info(DEVICEID_VideoDVD);
    ASSERT_TRUE(info.has_value());
    info->create = [] { return std::make_shared<StandInDisc>(); };
    ScopedClassOverride standIn(*info);

    const QString home = test::TestHome();
    StandInDisc::clips = {Clip("Disc/eins.avi", 1), Clip("Disc/zwei.avi", 2)};
    StandInDisc::drivesGiven.clear();
    StandInDisc::idsQueued.clear();
    const QString disc = home + "/Disc";
    QDir().mkpath(disc + "/VIDEO_TS");
    QDir().mkpath(home + "/keine");

    QString out, err;
    // Without a drive the source has nothing to read.
    EXPECT_EQ(RunInProcess({"--source=Video-DVD", "--list"}, out, err), 1);
    EXPECT_TRUE(err.startsWith("Die Quelle „Video-DVD“ ist zurzeit nicht verfügbar"))
        << err.toStdString();
    // A drive it cannot use: its own reason.
    EXPECT_EQ(
        RunInProcess({"--source=Video-DVD", "--drive=" + home + "/keine", "--list"}, out, err), 1);
    EXPECT_EQ(err,
              "„Video-DVD“ kann " + home + "/keine nicht lesen: Dort liegt keine Video-DVD.\n");
    // Its titles with its page's texts.
    EXPECT_EQ(RunInProcess({"--source=Video-DVD", "--drive=" + disc, "--list"}, out, err), 0)
        << err.toStdString();
    EXPECT_EQ(out, "1\tTitel 1\tDauer: 0:01\n2\tTitel 2\tDauer: 0:02\n");
    EXPECT_EQ(StandInDisc::drivesGiven, (QStringList{home + "/keine", disc}));
    // Files or folders are not its titles.
    EXPECT_EQ(RunInProcess({"--source=Video-DVD", "--drive=" + disc, "--list", disc}, out, err), 2);
    EXPECT_TRUE(err.startsWith("„Video-DVD“ nimmt keine Dateien oder Ordner an"))
        << err.toStdString();

    // The second title, converted through the page's selection.
    const QString target = home + "/Ziel";
    EXPECT_EQ(RunInProcess({"--source=Video-DVD", "--drive=" + disc, "--titles=2",
                            "--sendto=Arbeitsplatz", "--format=wav", "--output-folder=" + target},
                           out, err),
              0)
        << err.toStdString();
    EXPECT_EQ(StandInDisc::idsQueued, QStringList{"titel-2"});
    EXPECT_EQ(FilesIn(target), QStringList{"zwei.wav"});
    const auto probed = test::Probe(target + "/zwei.wav");
    ASSERT_TRUE(probed.has_value());
    EXPECT_NEAR(probed->duration, 2.0, 0.3);
}

// ---------------------------------------------------------------- the handheld: titles are the
// movies of its VIDEO folder

TEST(TerminalSources, TheHandheldListsAndConvertsItsMovies) {
    const QString home = test::TestHome();
    test::FakeVolumes volumes;
    const QString root = volumes.PlugHandheld(QStringLiteral("sdb"));
    const QString device = QDir(home).relativeFilePath(root);
    const QString one = Clip(device + "/VIDEO/Eins.mp4", 1);
    const QString two = Clip(device + "/VIDEO/Zwei.mp4", 2, 480, 272);
    tools::GeneratorOptions sound;
    sound.duration = 1;
    test::MakeClip(device + "/VIDEO/Ton.mp3", sound); // the page shows movies only
    Clip(device + "/Anderswo.avi", 1);                // beside VIDEO: not a title
    Clip("Videos/Anderswo.avi", 1);                   // the videos folder is not the device's

    // The program itself, as on a server, finding the handheld through the
    // variables the fake drive set.
    const QProcessEnvironment env = test::NoDisplayEnvironment();
    ASSERT_EQ(env.value("ZEVLO_MOUNTINFO"), volumes.mountInfoFile());
    Finished f = RunFlickport({"--source=Sony PSP", "--list"}, env);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    EXPECT_EQ(f.out, "1\tEins.mp4\tDauer: 0:01\tAuflösung: 320 x 240\tDatum: " + DateOf(one) +
                         "\n2\tZwei.mp4\tDauer: 0:02\tAuflösung: 480 x 272\tDatum: " + DateOf(two) +
                         "\n");
    // Its folder is its own: no other is taken.
    f = RunFlickport({"--source=Sony PSP", "--list", home + "/Videos"}, env);
    EXPECT_EQ(f.exitCode, 2);
    EXPECT_TRUE(f.err.startsWith("„Sony PSP“ nimmt keine Dateien oder Ordner an"))
        << f.err.toStdString();

    const QString target = home + "/Ziel";
    f = RunFlickport({"--source=Sony PSP", "--titles=2", "--sendto=Arbeitsplatz", "--format=mp4",
                      "--output-folder=" + target},
                     env);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    EXPECT_EQ(FilesIn(target), QStringList{"Zwei.mp4"});
    const auto probed = test::Probe(target + "/Zwei.mp4");
    ASSERT_TRUE(probed.has_value());
    ASSERT_NE(probed->stream("video"), nullptr);
    EXPECT_EQ(probed->stream("video")->codec, "h264");
    EXPECT_NEAR(probed->duration, 2.0, 0.3);

    // Unplugged, the source is gone and says so.
    volumes.Unplug(QStringLiteral("sdb"));
    f = RunFlickport({"--source=Sony PSP", "--list"}, test::NoDisplayEnvironment());
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_TRUE(f.err.contains("Sony PSP")) << f.err.toStdString();
}

// ---------------------------------------------------------------- the Audio CD: a disc image
// given as its drive

TEST(TerminalSources, AnAudioCdImageListsItsTracksAndRipsOneToAFileAndToTheHandheld) {
    const QString home = test::TestHome();
    // Tones of 1.4 s, 2.2 s and 0.8 s.
    const std::vector<tools::CdImageTrack> tracks = {{105, 440.0}, {165, 1000.0}, {60, 3000.0}};
    const QString image = test::MakeCdImage("Platte.cue", tracks);
    test::FakeVolumes volumes; // a machine without optical drives
    const QProcessEnvironment env = test::NoDisplayEnvironment();

    // Without a drive or image there is nothing to read.
    Finished f = RunFlickport({"--source=Audio-CD", "--list"}, env);
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_TRUE(f.err.contains("kein optisches Laufwerk")) << f.err.toStdString();
    // A file that is no image, and a folder that is no drive.
    QFile notes(home + "/Liste.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Spur 1");
    notes.close();
    const struct {
        QString drive;
        const char* says;
    } refused[] = {{notes.fileName(), "Liste.txt lässt sich nicht lesen"},
                   {home, "ist weder ein optisches Laufwerk noch ein CD-Abbild"}};
    for (const auto& r : refused) {
        f = RunFlickport({"--source=Audio-CD", "--drive=" + r.drive, "--list"}, env);
        EXPECT_EQ(f.exitCode, 1) << r.says;
        EXPECT_TRUE(f.err.contains(r.says)) << f.err.toStdString();
        EXPECT_TRUE(f.out.isEmpty());
    }

    f = RunFlickport({"--source=Audio-CD", "--drive=" + image, "--list"}, env);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    EXPECT_EQ(f.out, "1\tSpur 1\tLänge: 00:01\n2\tSpur 2\tLänge: 00:02\n3\tSpur 3\tLänge: 00:00\n");

    // Track 2 to a WAV file: the samples are the track's bytes on the disc.
    const QString target = home + "/Ziel";
    f = RunFlickport({"--source=Audio-CD", "--drive=" + image, "--titles=2",
                      "--sendto=Arbeitsplatz", "--format=wav", "--output-folder=" + target},
                     env);
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    ASSERT_EQ(FilesIn(target), QStringList{"Audio CD - Spur 2.wav"});
    const QByteArray pcm = test::TrackBytes(image, tracks, 1);
    ASSERT_EQ(pcm.size(), 165 * 2352);
    const QByteArray written = test::WaveData(target + "/Audio CD - Spur 2.wav");
    EXPECT_EQ(written.size(), pcm.size());
    EXPECT_TRUE(written == pcm) << "the samples differ from the track's bytes";

    // Track 3 to the handheld: a WAV at the disc's rate in its MUSIC folder.
    const QString root = volumes.PlugHandheld(QStringLiteral("sdb"));
    f = RunFlickport({"--source=Audio-CD", "--drive=" + image, "--titles=3", "--sendto=Sony PSP"},
                     test::NoDisplayEnvironment());
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    ASSERT_EQ(FilesIn(root + "/MUSIC"), QStringList{"Audio CD - Spur 3.wav"});
    const auto probed = test::Probe(root + "/MUSIC/Audio CD - Spur 3.wav");
    ASSERT_TRUE(probed.has_value());
    ASSERT_NE(probed->stream("audio"), nullptr);
    EXPECT_EQ(probed->stream("audio")->sampleRate, 44100);
    EXPECT_NEAR(probed->duration, 0.8, 0.03);
    EXPECT_TRUE(FilesIn(root + "/VIDEO").isEmpty());
}
