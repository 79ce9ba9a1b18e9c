/*
 * Tests the document that owns the device list and the task queue, the command line parser, the
 * application's settings handling, and the console send-to path. The last is also run end to end
 * by starting the built program. The Document fixture points the computer target at a fresh out
 * folder, records each command the document broadcasts and the titles of finished tasks, and
 * counts calls to the power service. runQueue polls the queue as the view does. PollQueue starts,
 * finishes and advances tasks, and AddTasks queues a batch newest first.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/CorvantaApp.h"
#include "flickport/shell/CorvantaDoc.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/SettingsStore.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/FakePowerService.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class Document : public ::testing::Test, private test::FlickportReady {
protected:
    // The output folder has to exist and be set before tasks are added, since their outputs go
    // there. For CMD_TASK_FINISHED the listener reads the finished task from the param.
    void SetUp() override {
        out = test::TestHome() + "/out";
        QDir().mkpath(out);
        computer()->setOutputFolder(out);
        doc.addCommandListener([this](int command, std::intptr_t param) {
            commands.push_back(command);
            if (command == CMD_TASK_FINISHED)
                finished << reinterpret_cast<CTranscodeTask*>(param)->GetTitleName();
        });
    }
    CComputerTgtDev* computer() {
        return dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    }
    CSourceDevice* computerSource() {
        return dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource));
    }
    // Generates one clip per name at the given length; the cancel test uses 20 seconds so its
    // tasks are still running when cancelled.
    QStringList clips(const QStringList& names, double seconds = 1.0) {
        QStringList paths;
        for (const QString& n : names) {
            tools::GeneratorOptions opt;
            opt.duration = seconds;
            paths << test::MakeClip(n, opt);
        }
        return paths;
    }
    // Polls as the view's timer does until the queue is idle.
    void runQueue(int timeoutMs = 60000) {
        QString text;
        bool idle = false;
        float progress = 0;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            doc.PollQueue(text, idle, progress);
            if (idle)
                return;
            QThread::msleep(20);
        }
        // FAIL only returns from this helper, so the calling test carries on after a timeout,
        // already marked failed.
        FAIL() << "the queue did not run empty";
    }

    test::ScopedReporter reporter;
    // Counts power-off calls and records wake requests, so the tests can check both.
    test::ScopedFakePower power;
    CCorvantaDoc doc;
    QString out;
    std::vector<int> commands;
    QStringList finished;
};

} // namespace

TEST_F(Document, HasItsNineDevicesInOrder) {
    const auto& d = doc.devices();
    // The first six devices have direction 0 and the last three direction 1. FindDeviceByName
    // takes that direction as its second argument and compares names case-sensitively, so one
    // display name can resolve to either of two ids.
    ASSERT_EQ(d.size(), 9u);
    const char* names[] = {"Arbeitsplatz", "Sony PSP",     "Video-DVD", "YouTube",   "Diashow",
                           "Audio-CD",     "Arbeitsplatz", "Sony PSP",  "Sony PSPgo"};
    const int pictures[] = {312, 340, 353, 356, 387, 352, 312, 340, 406};
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i]->name, names[i]) << i;
        EXPECT_EQ(d[i]->bitmapId, pictures[i]) << i;
        EXPECT_EQ(d[i]->direction, i < 6 ? 0 : 1) << i;
        EXPECT_EQ(d[i]->doc, &doc);
    }
    EXPECT_EQ(doc.FindDeviceByName("Sony PSP", 1)->id, DEVICEID_PSPTarget);
    EXPECT_EQ(doc.FindDeviceByName("Sony PSP", 0)->id, DEVICEID_PSPSource);
    EXPECT_EQ(doc.FindDeviceByName("sony psp", 1), nullptr);
    EXPECT_EQ(doc.FindDevice(DEVICEID_Computer), d[6].get());
    EXPECT_EQ(doc.FindDevice(Guid{}), nullptr);
}

TEST_F(Document, ABatchRunsLastCreatedFirstAndReportsItsState) {
    QString text;
    bool idle = false;
    float progress = 1;
    // Polling an empty queue reports idle, clears the text and resets progress to 0 from the 1 set
    // above.
    doc.PollQueue(text, idle, progress);
    EXPECT_TRUE(idle);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(progress, 0);

    const QStringList paths = clips({"A.avi", "B.avi", "C.avi"});
    doc.AddTasks(computerSource(), &paths, computer());
    ASSERT_EQ(doc.waitingTasks().size(), 3u);
    // C was created last and waits at the front.
    EXPECT_EQ(doc.waitingTasks().front()->GetTitleName(), "C");

    doc.PollQueue(text, idle, progress);
    EXPECT_FALSE(idle);
    // The text holds the number of tasks left, counting the one just started, then a newline, then
    // that task's description.
    EXPECT_EQ(text, "3 Übertragung(en) übrig\nC wird übertragen");
    runQueue();
    EXPECT_EQ(finished, (QStringList{"C", "B", "A"}));
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(test::Probe(out + "/" + name + ".mp4").has_value()) << name;

    // A batch added while others wait runs before them; the last one shows 1.
    const QStringList more = clips({"D.avi"});
    doc.AddTasks(computerSource(), &more, computer());
    doc.PollQueue(text, idle, progress);
    EXPECT_EQ(text, "1 Übertragung(en) übrig\nD wird übertragen");
}

TEST_F(Document, CancellingAndFailedStarts) {
    // Cancelling with nothing running does nothing.
    doc.CancelCurrentTask();
    EXPECT_TRUE(commands.empty());

    QFile junk(test::TestHome() + "/Kaputt.avi");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    // The 5000 junk bytes are not a playable file, so this entry fails to start. Added last, it is
    // the first to run.
    const QStringList paths = clips({"Eins.avi", "Zwei.avi"}, 20.0) << junk.fileName();
    doc.AddTasks(computerSource(), &paths, computer());

    // The failing task comes first: it is deleted and reported, the next starts at the next poll.
    QString text;
    bool idle = false;
    float progress = 0;
    // A failed start deletes the task and reports it once; the next task starts only at the
    // following poll.
    doc.PollQueue(text, idle, progress);
    EXPECT_EQ(doc.currentTask(), nullptr);
    EXPECT_EQ(reporter->transferErrors.size(), 1);
    doc.PollQueue(text, idle, progress);
    ASSERT_NE(doc.currentTask(), nullptr);
    EXPECT_EQ(doc.currentTask()->GetDescription(), "Zwei wird übertragen");

    // Cancelling with a waiting task starts it at once.
    doc.CancelCurrentTask();
    // Cancelling broadcasts CMD_TASK_CANCELLED and starts the next waiting task without waiting
    // for a poll, and the cancelled task leaves no output file.
    EXPECT_EQ(commands, std::vector<int>{CMD_TASK_CANCELLED});
    ASSERT_NE(doc.currentTask(), nullptr);
    EXPECT_EQ(doc.currentTask()->GetDescription(), "Eins wird übertragen");
    EXPECT_FALSE(QFile::exists(out + "/Zwei.mp4"));
    // Cancelling the last one leaves the document idle.
    doc.CancelCurrentTask();
    EXPECT_EQ(doc.currentTask(), nullptr);
    doc.PollQueue(text, idle, progress);
    EXPECT_TRUE(idle);
    // Neither cancelled task leaves a file in the output folder.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(Document, SwitchesOffOnlyWhenTheQueueEmptiesWhileAsked) {
    const QStringList paths = clips({"P.avi"}, 2.0);
    // The wait dialog closed before the end: the computer stays on.
    doc.AddTasks(computerSource(), &paths, computer());
    QString text;
    bool idle = false;
    float progress = 0;
    doc.PollQueue(text, idle, progress);
    doc.showWaitDialog = [] {};
    // OnShutdownWhenDone sets the flag while the wait dialog is shown. Because the dialog returns
    // before the queue empties, the flag is cleared again.
    doc.OnShutdownWhenDone();
    EXPECT_FALSE(doc.shutdownWhenDone());
    runQueue();
    EXPECT_EQ(power->powerOffCalls, 0);

    // The wait dialog open while the queue runs empty: switched off once.
    doc.AddTasks(computerSource(), &paths, computer());
    doc.PollQueue(text, idle, progress);
    // Here the dialog runs the queue empty while the flag is still set, which leads to exactly one
    // power-off.
    doc.showWaitDialog = [&] {
        EXPECT_TRUE(doc.shutdownWhenDone());
        runQueue();
    };
    doc.OnShutdownWhenDone();
    EXPECT_EQ(power->powerOffCalls, 1);
    // While tasks ran the computer was kept awake, and released after.
    EXPECT_EQ(power->awake, 0);
    EXPECT_FALSE(power->reasons.isEmpty());
}

TEST_F(Document, ClosingCheckFollowsTheChoice) {
    EXPECT_TRUE(doc.SaveModified()); // nothing queued
    const QStringList paths = clips({"Q.avi"});
    doc.AddTasks(computerSource(), &paths, computer());
    struct Case {
        int choice;
        bool closes;
        int waits;
    } cases[] = {
        {CLOSE_NO, false, 0}, {CLOSE_YES, true, 0}, {CLOSE_POWEROFF, true, 1}, {0, false, 0}};
    QString text;
    bool idle = false;
    float progress = 0;
    doc.PollQueue(text, idle, progress); // a task runs: the wait dialog may show
    for (const auto& c : cases) {
        int waits = 0;
        doc.askClose = [&] { return c.choice; };
        doc.showWaitDialog = [&] { ++waits; };
        EXPECT_EQ(doc.SaveModified(), c.closes) << c.choice;
        EXPECT_EQ(waits, c.waits) << c.choice;
    }
}

TEST(CommandLine, SwitchesAndPaths) {
    CExCommandLineInfo info;
    // Switches work with one dash or two. A lone dash counts as a file, relative paths stay as
    // given, and unrecognised switches are collected in unknown rather than rejected.
    info.Parse({"/home/x/a.avi", "-sendto=Sony PSP", "relative.mp3", "--console",
                "--output-folder=/tmp/o", "--format=m4a", "--profile=0", "--bogus", "-"});
    EXPECT_EQ(info.files, (QStringList{"/home/x/a.avi", "relative.mp3", "-"}));
    EXPECT_EQ(info.sendToTarget, "Sony PSP");
    EXPECT_TRUE(info.console);
    EXPECT_EQ(info.outputFolder, "/tmp/o");
    EXPECT_EQ(info.format, "m4a");
    EXPECT_EQ(info.profile, 0);
    EXPECT_EQ(info.unknown, QStringList{"--bogus"});
    CExCommandLineInfo other;
    // An argument containing a space stays one path.
    other.Parse({"--sendto=Arbeitsplatz", "/a b/c.avi"});
    EXPECT_EQ(other.sendToTarget, "Arbeitsplatz");
    EXPECT_EQ(other.files, QStringList{"/a b/c.avi"});
    EXPECT_TRUE(CExCommandLineInfo::Usage().contains("--output-folder"));
}

TEST(AppSettings, DecoderBlacklistAndUpdateCheck) {
    StringTable::setCurrent(&resources::FlickportStrings());
    auto store = SettingsStore::hive(Hive::CurrentUser);
    const QString ffdshow = "Software\\GNU\\ffdshow";
    struct Case {
        std::optional<QString> before;
        std::optional<QString> after;
    } cases[] = {
        {QString("a.exe;"), QString("a.exe;flickport;")},
        {QString("a.exe;flickport;b.exe;"), QString("a.exe;flickport;b.exe;")},
        {QString(""), QString("")},
        {QString("  "), QString("  ")},
        {std::nullopt, std::nullopt},
        // Another program's list without the closing separator.
        {QString("vlc.exe"), QString("vlc.exe;flickport;")},
        {QString("vlc.exe; "), QString("vlc.exe; flickport;")},
        {QString("a.exe;;"), QString("a.exe;;flickport;")},
        // The name as a whole item anywhere, in any case, is not added again.
        {QString("flickport"), QString("flickport")},
        {QString("flickport;a.exe"), QString("flickport;a.exe")},
        {QString("a.exe;flickport"), QString("a.exe;flickport")},
        {QString("a.exe; Flickport ;b.exe"), QString("a.exe; Flickport ;b.exe")},
        {QString("a.exe;FLICKPORT;"), QString("a.exe;FLICKPORT;")},
        // A name that merely holds ours is another program.
        {QString("xflickport;flickport.sh;"), QString("xflickport;flickport.sh;flickport;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.value_or("(none)").toStdString());
        store->deleteKey(ffdshow);
        if (c.before)
            store->setValue(ffdshow, "blacklist", RegValue::string(*c.before));
        // Every start adds the name at most once.
        for (int start = 0; start < 3; ++start) {
            CCorvantaApp::AddToDecoderBlacklist("flickport");
            auto v = store->value(ffdshow, "blacklist");
            ASSERT_EQ(v.has_value(), c.after.has_value());
            if (v) {
                EXPECT_EQ(v->toString().toStdString(), c.after->toStdString()) << start;
            }
            EXPECT_TRUE(store->keyExists(ffdshow)); // the key is made in any case
        }
    }

    for (std::uint32_t stored : {0u, 1u}) {
        // The stored flag decides whether InitInstance calls checkForUpdate, and updateCheck
        // mirrors it.
        RegKey(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\General")
            .writeDword("UpdateCheck", stored);
        CCorvantaApp app;
        int checks = 0;
        app.checkForUpdate = [&] {
            ++checks;
            return false;
        };
        EXPECT_TRUE(app.InitInstance("flickport"));
        EXPECT_EQ(checks, static_cast<int>(stored));
        EXPECT_EQ(app.updateCheck, static_cast<int>(stored));
    }
    CCorvantaApp app;
    // When the check reports an update was taken, InitInstance returns false.
    app.checkForUpdate = [] { return true; }; // an update was taken: the program ends
    EXPECT_FALSE(app.InitInstance("flickport"));
    // The last stored value was 1, so the toggle writes 0; the default of 9 would show only if
    // nothing were written.
    app.ToggleUpdateCheck();
    EXPECT_EQ(RegKey(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\General")
                  .readDword("UpdateCheck", 9),
              0u);
}

TEST(ConsoleSendTo, UnknownTargetAnswers280) {
    StringTable::setCurrent(&resources::FlickportStrings());
    RegisterInstalledFilters();
    CExCommandLineInfo info;
    info.Parse({"--sendto=Nirgendwo", "/x/a.avi"});
    QString o, e;
    QTextStream out(&o), err(&e);
    // An unknown target returns exit code 2 and writes one line naming it to the error stream.
    EXPECT_EQ(CCorvantaApp::RunConsoleSendTo(info, out, err), 2);
    err.flush();
    EXPECT_EQ(e, "Die Dateien konnten nicht an Nirgendwo gesendet werden.\n");
}

TEST(ConsoleSendTo, FlickportConvertsFromTheTerminal) {
    const QString dir = test::TestHome();
    QStringList files;
    for (const char* name : {"a.avi", "b.avi"}) {
        tools::GeneratorOptions opt;
        opt.duration = 2;
        files << test::MakeClip(name, opt);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing both display variables makes the program run without a display server, as a
    // terminal session would.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(ZEVLO_FLICKPORT,
            QStringList{"--console", "--sendto=Arbeitsplatz", "--output-folder=" + dir + "/out"} +
                files);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto b = stdoutText.indexOf("Gespeichert: " + dir + "/out/b.mp4");
    const auto a = stdoutText.indexOf("Gespeichert: " + dir + "/out/a.mp4");
    ASSERT_GE(b, 0) << stdoutText.toStdString();
    ASSERT_GE(a, 0);
    // Files in one call form one batch, so the last file is saved first.
    EXPECT_LT(b, a); // the batch runs from its last file
    EXPECT_TRUE(stdoutText.contains("b wird übertragen"));
    for (const char* name : {"a.mp4", "b.mp4"}) {
        const auto probed = test::Probe(dir + "/out/" + name);
        ASSERT_TRUE(probed.has_value()) << name;
        EXPECT_EQ(probed->stream("video")->codec, "h264");
    }

    // A file that fails makes the exit code 1 and says 219; the others still convert.
    QFile junk(dir + "/junk.avi");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(3000, 'j'));
    junk.close();
    // The junk file comes first and fails: the exit code becomes 1 and the error goes to standard
    // error, while the valid file is still converted to m4a.
    p.start(ZEVLO_FLICKPORT,
            QStringList{"--console", "--sendto=Arbeitsplatz", "--format=m4a",
                        "--output-folder=" + dir + "/out2", junk.fileName(), files[0]});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(p.readAllStandardError()).contains("Es ist ein Fehler aufgetreten"));
    EXPECT_TRUE(QFile::exists(dir + "/out2/a.m4a"));
}
