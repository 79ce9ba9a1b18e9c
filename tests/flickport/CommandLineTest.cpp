// Flickport's command line and start as a user meets them in a terminal:
// the program itself runs, and its exit code, its messages and what it
// leaves on disk are checked.

#include "flickport/conversion/ComputerTarget.h"
#include "flickport/shell/CorvantaApp.h"
#include "platform/SettingsStore.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevlo;

namespace {

using test::Finished;

// Runs flickport without a screen in the test's home folder (windows, if
// any, are drawn off screen).
Finished RunFlickport(const QStringList& args) {
    // Runs the program at ZEVLO_FLICKPORT in the headless environment and returns its exit code
    // and both outputs.
    return test::RunProgram(QStringLiteral(ZEVLO_FLICKPORT), args, test::HeadlessEnvironment());
}

QString AudioClip(const QString& name) {
    // Only the duration is set to one second; the generator's other options keep their defaults.
    tools::GeneratorOptions opt;
    opt.duration = 1;
    return test::MakeClip(name, opt);
}

} // namespace

TEST(FlickportCommandLine, ParsesEverySwitchInUse) {
    test::FlickportReady ready;
    CExCommandLineInfo all;
    // One parse with every switch, then files. The first "--" ends the switches, and everything
    // after it is a file, including "--console" and a second "--".
    all.Parse({"--console", "--sendto=Sony PSP", "--output-folder=/tmp/o", "--format=m4a",
               "--profile=2", "--screenshot=/tmp/s.png,1200", "--exit-after-start", "a.avi", "-",
               "./-b.mp3", "--", "--console", "-c.mp3", "--"});
    EXPECT_TRUE(all.errors.isEmpty()) << all.errors.join('\n').toStdString();
    EXPECT_TRUE(all.console);
    EXPECT_EQ(all.sendToTarget, "Sony PSP");
    EXPECT_EQ(all.outputFolder, "/tmp/o");
    EXPECT_EQ(all.format, "m4a");
    EXPECT_EQ(all.profile, 2);
    EXPECT_EQ(all.screenshot, "/tmp/s.png,1200");
    EXPECT_TRUE(all.exitAfterStart);
    EXPECT_FALSE(all.help);
    // After the first "--" every parameter is a file, even "--" itself.
    EXPECT_EQ(all.files, (QStringList{"a.avi", "-", "./-b.mp3", "--console", "-c.mp3", "--"}));

    // One dash or two; the target's switch in any case, as desktop links write it.
    for (const QStringList& args :
         {QStringList{"-sendto=PSP"}, QStringList{"--SendTo=PSP"}, QStringList{"-SENDTO=PSP"}}) {
        // Only the sendto switch is shown accepting any case; --CONSOLE in the next test is
        // refused.
        CExCommandLineInfo info;
        info.Parse(args);
        EXPECT_EQ(info.sendToTarget, "PSP") << args[0].toStdString();
        EXPECT_TRUE(info.errors.isEmpty());
    }
    for (const char* help : {"-h", "--h", "-help", "--help"}) {
        CExCommandLineInfo info;
        info.Parse({help});
        EXPECT_TRUE(info.help) << help;
        EXPECT_TRUE(info.errors.isEmpty());
    }
    // A screenshot path with no comma and number is accepted as it stands.
    CExCommandLineInfo shot;
    shot.Parse({"--screenshot=/tmp/bild.png"});
    EXPECT_EQ(shot.screenshot, "/tmp/bild.png");

    // Every mistake is named, not only the first; nothing of them is taken.
    CExCommandLineInfo wrong;
    // Five arguments, four of them wrong. Parsing goes on past each mistake, so all four are named
    // in order, and the file between them is still collected.
    wrong.Parse({"--fromat=mp4", "--profile=abc", "x.avi", "--format=", "-v"});
    EXPECT_EQ(wrong.unknown, (QStringList{"--fromat=mp4", "--profile=abc", "--format=", "-v"}));
    EXPECT_EQ(wrong.errors, (QStringList{
                                "Unbekannte Option: --fromat=mp4",
                                "Die Option --profile erwartet eine Zahl ab 0, nicht \"abc\".",
                                "Die Option --format braucht einen Wert: --format=...",
                                "Unbekannte Option: -v",
                            }));
    // Neither the bad profile nor the empty format is kept: profile stays at -1 and format stays
    // empty.
    EXPECT_EQ(wrong.profile, -1);
    EXPECT_TRUE(wrong.format.isEmpty());
    EXPECT_EQ(wrong.files, QStringList{"x.avi"});
}

TEST(FlickportCommandLine, MistakesShowTheUsageAndConvertNothing) {
    // Both clips exist, so "-dash.mp3" as an argument fails only because it is read as a switch.
    AudioClip("ton.wav");
    AudioClip("-dash.mp3");
    struct Case {
        QStringList args;
        QString message;
    } cases[] = {
        {{"--fromat=wav"}, "Unbekannte Option: --fromat=wav"},
        {{"--outputfolder=x"}, "Unbekannte Option: --outputfolder=x"},
        {{"-dash.mp3"}, "Unbekannte Option: -dash.mp3"},
        {{"--format="}, "Die Option --format braucht einen Wert: --format=..."},
        {{"--profile=abc"}, "Die Option --profile erwartet eine Zahl ab 0, nicht \"abc\"."},
        {{"--profile=-1"}, "Die Option --profile erwartet eine Zahl ab 0, nicht \"-1\"."},
        {{"--profile=1x"}, "Die Option --profile erwartet eine Zahl ab 0, nicht \"1x\"."},
        {{"--profile="}, "Die Option --profile braucht einen Wert: --profile=..."},
        {{"--sendto="}, "Die Option --sendto braucht einen Wert: --sendto=..."},
        {{"--output-folder", "anderswo"}, "Die Option --output-folder braucht einen Wert"},
        {{"--console=ja"}, "Die Option --console nimmt keinen Wert."},
        {{"-help=1"}, "Die Option -help nimmt keinen Wert."},
        {{"--screenshot=bild.png,bald"},
         "Die Option --screenshot erwartet eine Zahl ab 0, nicht \"bald\"."},
        {{"--CONSOLE"}, "Unbekannte Option: --CONSOLE"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Each case gets its own output folder, so a folder made by one case cannot hide another.
        const QString out = QStringLiteral("out%1").arg(i++);
        const Finished f = RunFlickport(QStringList{"--console", "--sendto=Arbeitsplatz",
                                                    "--format=wav", "--output-folder=" + out} +
                                        c.args + QStringList{"ton.wav"});
        // Any wrong switch ends with exit code 2, with the message and the usage line on standard
        // error.
        EXPECT_EQ(f.exitCode, 2);
        EXPECT_TRUE(f.err.contains(c.message)) << f.err.toStdString();
        EXPECT_TRUE(f.err.contains("Aufruf: flickport [OPTIONEN] [--] [DATEIEN...]"));
        EXPECT_TRUE(f.out.isEmpty()) << f.out.toStdString();
        // Nothing was converted: not even the output folder was made.
        EXPECT_FALSE(QFileInfo::exists(test::TestHome() + "/" + out));
        // A value after a space is not taken: "anderswo" is neither used as the folder nor made.
        EXPECT_FALSE(QFileInfo::exists(test::TestHome() + "/anderswo"));
    }
    // The help goes to standard output and ends well.
    const Finished help = RunFlickport({"--help"});
    // Help on its own exits with 0 and prints its text on standard output.
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--output-folder=ORDNER"));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
}

TEST(FlickportCommandLine, FilesBeginningWithADashAreConverted) {
    AudioClip("-dash.mp3");
    const QString home = test::TestHome();
    struct Case {
        QStringList files;
        QString folder;
    } cases[] = {
        {{"./-dash.mp3"}, "punkt"},
        {{"--", "-dash.mp3"}, "strich"},
        // After "--" nothing is a switch: the help is not shown, and the
        // second name is a file that does not exist.
        {{"--", "-dash.mp3", "--help"}, "hilfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(' ').toStdString());
        const Finished f = RunFlickport(QStringList{"--console", "--sendto=Arbeitsplatz",
                                                    "--format=wav", "--output-folder=" + c.folder} +
                                        c.files);
        // Every case converts the same clip into its own folder, where it must be the only file.
        const QString converted = home + "/" + c.folder + "/-dash.wav";
        EXPECT_TRUE(f.out.contains("Gespeichert: " + converted)) << f.out.toStdString();
        EXPECT_FALSE(f.out.contains("Aufruf:"));
        const auto probed = test::Probe(converted);
        ASSERT_TRUE(probed.has_value());
        ASSERT_NE(probed->stream("audio"), nullptr);
        EXPECT_EQ(probed->stream("audio")->codec, "pcm_s16le");
        EXPECT_EQ(QDir(home + "/" + c.folder).entryList(QDir::Files), QStringList{"-dash.wav"});
        // Only the third case exits with 1. There "--help" is a file that does not exist, yet the
        // existing file is still converted.
        EXPECT_EQ(f.exitCode, c.files.contains("--help") ? 1 : 0) << f.err.toStdString();
    }
}

TEST(FlickportCommandLine, StoredChoicesApplyAndOptionsDoNotReplaceThem) {
    AudioClip("ton.mp3"); // 48000 Hz
    const QString home = test::TestHome();
    const QString kept = home + "/gemerkt";
    QDir().mkpath(kept);
    // Index of the WAV handler, or -1 if the target has none.
    auto wavIndex = [](const CComputerTgtDev& dev) {
        for (std::size_t i = 0; i < dev.handlers().size(); ++i)
            if (dev.handlers()[i]->GetExtension() == "wav")
                return static_cast<int>(i);
        return -1;
    };
    {
        // The user's choices: WAV "Audio CD-kompatibel" (44100 Hz) into "gemerkt".
        CComputerTgtDev dev;
        dev.setCurrentHandler(wavIndex(dev));
        dev.currentHandler()->SelectProfile(1);
        dev.setOutputFolder(kept);
        // Saved inside a scope, so this device is destroyed before the program runs.
        dev.SaveChoices();
    }
    const QString hive = SettingsStore::hivePath(Hive::CurrentUser);
    const QString devices = "Software\\Zevlo\\Zevlo Flickport\\Devices";
    // A copy of the stored device values, used later to show that no run changed them.
    const auto storedBefore = SettingsStore(hive).values(devices);

    // No format or folder is given, so the stored WAV profile and folder apply: the 48000 Hz clip
    // comes out at 44100 Hz in gemerkt.
    const Finished plain = RunFlickport({"--console", "--sendto=Arbeitsplatz", "ton.mp3"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const auto wav = test::Probe(kept + "/ton.wav");
    ASSERT_TRUE(wav.has_value()) << plain.out.toStdString();
    ASSERT_NE(wav->stream("audio"), nullptr);
    EXPECT_EQ(wav->stream("audio")->sampleRate, 44100);

    // Every stored choice is overridden for this one run. The relative folder ends up under the
    // test home, where the program runs.
    const Finished once = RunFlickport({"--console", "--sendto=Arbeitsplatz", "--format=m4a",
                                        "--output-folder=einmal", "--profile=0", "ton.mp3"});
    EXPECT_EQ(once.exitCode, 0) << once.err.toStdString();
    EXPECT_TRUE(QFile::exists(home + "/einmal/ton.m4a")) << once.out.toStdString();
    EXPECT_FALSE(QFile::exists(kept + "/ton.m4a"));

    // The options were for that run only.
    EXPECT_EQ(SettingsStore(hive).values(devices), storedBefore);
    // A new device reads the stored choices, which are still the kept folder, WAV and profile 1.
    CComputerTgtDev after;
    EXPECT_EQ(after.outputFolder(), kept);
    EXPECT_EQ(after.currentHandler()->GetExtension(), "wav");
    EXPECT_EQ(after.currentHandler()->currentProfile(), 1);
}

TEST(FlickportCommandLine, WindowSwitchesOfTheToolsStillWork) {
    const QString shot = test::TestHome() + "/fenster.png";
    // The number after the comma must be 0 or more, as the parse errors above require.
    const Finished taken = RunFlickport({"--screenshot=" + shot + ",300"});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_TRUE(taken.out.contains("Bildschirmfoto: " + shot));
    QFile png(shot);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The file begins with the PNG signature.
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));

    // The window opens and the program ends after starting, naming its window on standard output.
    const Finished opened = RunFlickport({"--exit-after-start"});
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_TRUE(opened.out.contains("Zevlo Flickport: Fenster ")) << opened.out.toStdString();
}

TEST(FlickportStart, LeavesCompleteSettingsUntouchedAndMendsTheDecoderList) {
    const QString hive = SettingsStore::hivePath(Hive::CurrentUser);
    const QString ffdshow = "Software\\GNU\\ffdshow";
    {
        // Settings as a long-used installation has them: everything the start
        // would store is there already.
        SettingsStore store(hive);
        // Written through SettingsStore before any run, and each write must return S_OK.
        ASSERT_EQ(store.setValue(ffdshow, "blacklist", RegValue::string("vlc.exe;flickport;")),
                  S_OK);
        ASSERT_EQ(store.setValue("Software\\Zevlo\\Zevlo Flickport\\General", "UpdateCheck",
                                 RegValue::dword(0)),
                  S_OK);
        ASSERT_EQ(store.setValue("Software\\Zevlo\\Zevlo Flickport\\Devices", "Sony PSP",
                                 RegValue::dword(1)),
                  S_OK);
    }
    // File stamp of the settings hive, compared after each start to show the file was not
    // rewritten.
    const test::FileStamp before = test::StampOf(hive);
    ASSERT_GT(before.size, 0);
    // Two starts, so a write made on a later start would show as well.
    for (int run = 0; run < 2; ++run) {
        const Finished f = RunFlickport({"--console", "--sendto=Arbeitsplatz"});
        EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
        EXPECT_EQ(test::StampOf(hive), before)
            << "the settings file was rewritten at start " << run;
    }
    EXPECT_EQ(QDir(QFileInfo(hive).absolutePath()).entryList(QDir::Files),
              QStringList{"HKCU.reg"}); // no lock, no copy, no temporary file left

    // Another program's list without the closing ";" gets one before our
    // name, and the name is added once however often the program starts.
    ASSERT_EQ(SettingsStore(hive).setValue(ffdshow, "blacklist", RegValue::string("vlc.exe")),
              S_OK);
    // Two runs: the first turns "vlc.exe" into "vlc.exe;flickport;", and the second finds the name
    // already there and leaves the list as it is.
    for (int run = 0; run < 2; ++run) {
        const Finished f = RunFlickport({"--console", "--sendto=Arbeitsplatz"});
        EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
        EXPECT_EQ(SettingsStore(hive).value(ffdshow, "blacklist")->toString(), "vlc.exe;flickport;")
            << run;
    }
}
