/*
 * Tests the saved queue file, which holds a program's unfinished conversions between runs. Tasks
 * are written with SavedQueue::Write, or by a running program, and read back through an instance
 * that must Acquire the file before Attach(doc) and OfferRestore. Each test answers message boxes
 * with ScopedAnswers and runs the queue with RunQueue. The tests cover a field-by-field round
 * trip, damaged files that are set aside with a warning, the lock held by one instance, the file
 * shrinking as tasks finish or leave, recovery after SIGKILL, giving the queue up on No, and CD
 * tracks restored only while their image exists.
 */
#include "flickport/shell/SavedQueue.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/CorvantaDoc.h"
#include "platform/MessageBox.h"
#include "resources/Strings.h"
#include "support/CdFixtures.h"
#include "support/FakePowerService.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace zevlo;

namespace {

// Answers every message box with a given button and keeps what was asked.
class ScopedAnswers {
public:
    // SetMessageHandler returns the handler it replaces, which is kept so the destructor can put
    // it back and later tests see their own handler. The lambda captures this, so the object must
    // stay where it was built while boxes can appear.
    explicit ScopedAnswers(int answer)
        : previous_(SetMessageHandler([this, answer](const MessageRequest& r) {
              asked.push_back(r);
              return answer;
          })) {}
    ~ScopedAnswers() { SetMessageHandler(previous_); }
    std::vector<MessageRequest> asked;

private:
    MessageHandler previous_;
};

// A missing or unreadable file yields an empty array, so TaskLines reports 0 for a queue file that
// no longer exists.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folder first, because the damaged-file loop deletes the queue folder before
// each case. The ASSERT only leaves this helper, not the calling test.
void WriteAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The first line is the header, so the task count is newlines minus one. For example, a header
// plus three newline-ended tasks gives 4 - 1 = 3; an absent or empty file gives 0.
int TaskLines(const QString& path) {
    const QByteArray data = ReadAll(path);
    return data.isEmpty() ? 0 : static_cast<int>(data.count('\n')) - 1;
}

// Polls the way the window's timer would, returning once the document reports idle. After
// timeoutMs, which is 120 s by default, the test fails instead of hanging.
void RunQueue(CCorvantaDoc& doc, int timeoutMs = 120000) {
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
    FAIL() << "the queue did not run empty";
}

class SavedQueueTest : public ::testing::Test, private test::FlickportReady {
protected:
    // Every test in this fixture uses the same file under the test home, so the fixture's cases
    // work inside a single queue folder.
    QString path = test::TestHome() + "/queue/Warteschlange.txt";
    test::ScopedReporter reporter;
    test::ScopedFakePower power;
};

// Builds a computer-to-computer task whose title is the text after the last slash, so
// "/a/Tab\there.avi" becomes "Tab\there.avi". A name without a slash stays whole, because
// lastIndexOf gives -1 and mid(0) returns everything.
SavedTask Sample(const QString& name) {
    SavedTask t;
    t.sourceId = DEVICEID_ComputerSource;
    t.targetId = DEVICEID_Computer;
    t.sourcePath = name;
    t.title = name.mid(name.lastIndexOf('/') + 1);
    t.outputFolder = "/tmp/aus";
    t.extension = "mp4";
    t.profile = 2;
    return t;
}

} // namespace

TEST_F(SavedQueueTest, NamesWithTabsLineBreaksAndUmlautsComeBackAsWritten) {
    std::vector<SavedTask> tasks{Sample("/a/Tab\there.avi"), Sample("/b/zwei\nZeilen.mp4"),
                                 Sample("/c/Größe 100%.mkv")};
    tasks[1].audioOnly = true;
    // Write must leave no .tmp file behind after it succeeds.
    ASSERT_TRUE(SavedQueue::Write(path, tasks));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    std::vector<SavedTask> back;
    QString why;
    ASSERT_EQ(SavedQueue::Read(path, back, why), SavedQueue::LoadResult::Loaded)
        << why.toStdString();
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].sourcePath, tasks[i].sourcePath);
        EXPECT_EQ(back[i].title, tasks[i].title);
        EXPECT_EQ(back[i].audioOnly, tasks[i].audioOnly);
        EXPECT_EQ(back[i].sourceId, tasks[i].sourceId);
        EXPECT_EQ(back[i].targetId, tasks[i].targetId);
        EXPECT_EQ(back[i].outputFolder, tasks[i].outputFolder);
        EXPECT_EQ(back[i].extension, tasks[i].extension);
        EXPECT_EQ(back[i].profile, tasks[i].profile);
    }
    // An empty queue leaves no file.
    ASSERT_TRUE(SavedQueue::Write(path, {}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SavedQueueTest, DamagedFilesAreReportedAndSetAsideNeverQueued) {
    // The good line has eight tab-separated fields: source id, target id, audio flag,
    // percent-encoded source path, title, percent-encoded output folder, extension and profile.
    // Each case below breaks exactly one rule of that layout.
    const QByteArray computerSrc = QByteArray::fromStdString(DEVICEID_ComputerSource.toString());
    const QByteArray computer = QByteArray::fromStdString(DEVICEID_Computer.toString());
    const QByteArray good = computerSrc + "\t" + computer + "\t0\t%2Fa.avi\ta.avi\t%2Ftmp\tmp4\t0";
    const QByteArray header = "ZEVLO-WARTESCHLANGE 1\n";
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"another header", "ZEVLO-WARTESCHLANGE 9\n" + good + "\n"},
        {"binary junk", QByteArray("\x00\xff\xfe\x01\n\x89PNG\r\n", 11)},
        {"cut in the middle of a line", header + good.left(40)},
        {"too few fields", header + computerSrc + "\t" + computer + "\t0\n"},
        {"too many fields", header + good + "\textra\n"},
        {"a broken device id",
         header + "{NOT-A-GUID-AT-ALL-0000000000000000000}" + good.mid(38) + "\n"},
        {"audio flag not 0 or 1",
         header + computerSrc + "\t" + computer + "\tja\t%2Fa.avi\ta.avi\t%2Ftmp\tmp4\t0\n"},
        {"invalid UTF-8 in a name",
         header + computerSrc + "\t" + computer + "\t0\t%FF%FE.avi\ta.avi\t%2Ftmp\tmp4\t0\n"},
        {"negative profile",
         header + computerSrc + "\t" + computer + "\t0\t%2Fa.avi\ta.avi\t%2Ftmp\tmp4\t-3\n"},
        {"profile not a number",
         header + computerSrc + "\t" + computer + "\t0\t%2Fa.avi\ta.avi\t%2Ftmp\tmp4\tzwei\n"},
        {"empty source path",
         header + computerSrc + "\t" + computer + "\t0\t\ta.avi\t%2Ftmp\tmp4\t0\n"},
        {"a blank line between tasks", header + good + "\n\n" + good + "\n"},
    };
    // The folder is cleared for each case, so exactly one set-aside file can match the pattern
    // below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(test::TestHome() + "/queue").removeRecursively();
        WriteAll(path, c.data);
        SavedQueue queue(path);
        ASSERT_TRUE(queue.Acquire());
        CCorvantaDoc doc;
        queue.Attach(doc);
        ScopedAnswers answers(IDYES);
        // Even though the answer is Yes, a damaged file restores nothing; the user gets a single
        // warning instead of a restore question.
        EXPECT_EQ(queue.OfferRestore(nullptr, doc), 0);
        EXPECT_TRUE(doc.waitingTasks().empty());
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_EQ(answers.asked[0].icon, MsgIcon::Warning);
        EXPECT_TRUE(answers.asked[0].text.contains("beschädigt"))
            << answers.asked[0].text.toStdString();
        // Set aside with its content, out of the next start's way.
        EXPECT_FALSE(QFile::exists(path));
        // The set-aside name carries a varying suffix after ".beschaedigt-", so it is found by
        // pattern. Its bytes must equal what was written, and the warning must name it.
        const QStringList aside =
            QDir(test::TestHome() + "/queue").entryList({"Warteschlange.txt.beschaedigt-*"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ReadAll(test::TestHome() + "/queue/" + aside[0]), c.data);
        EXPECT_TRUE(answers.asked[0].text.contains(aside[0]));
    }
}

TEST_F(SavedQueueTest, TheFileBelongsToOneRunningProgram) {
    const QString clip = test::MakeClip("lock.avi");
    SavedTask t = Sample(clip);
    ASSERT_TRUE(SavedQueue::Write(path, {t}));
    const QByteArray before = ReadAll(path);

    SavedQueue first(path);
    ASSERT_TRUE(first.Acquire());
    SavedQueue second(path);
    // While the first instance holds the lock, a second one on the same path cannot acquire it.
    EXPECT_FALSE(second.Acquire());
    {
        // The second program neither offers nor touches the file.
        CCorvantaDoc doc;
        second.Attach(doc);
        ScopedAnswers answers(IDYES);
        // Without the lock, OfferRestore returns 0 without asking anything, and the AddTasks below
        // must not rewrite the file.
        EXPECT_EQ(second.OfferRestore(nullptr, doc), 0);
        EXPECT_TRUE(answers.asked.empty());
        QStringList files{clip};
        doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &files,
                     dynamic_cast<CTargetDevice*>(doc.FindDevice(DEVICEID_Computer)));
        EXPECT_EQ(ReadAll(path), before);
    }
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(SavedQueueTest, FinishedCancelledAndRemovedTasksLeaveTheFileAtOnce) {
    const QString out = test::TestHome() + "/out";
    QDir().mkpath(out);
    QStringList files;
    tools::GeneratorOptions opt;
    opt.duration = 1;
    for (const char* n : {"eins.avi", "zwei.avi", "drei.avi", "vier.avi"})
        files << test::MakeClip(n, opt);
    SavedQueue queue(path);
    ASSERT_TRUE(queue.Acquire());
    {
        CCorvantaDoc doc;
        queue.Attach(doc);
        auto* computer = dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
        computer->setOutputFolder(out);
        doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &files,
                     computer);
        // The file is updated on each change, with one line per task, whether the task is waiting
        // or running.
        EXPECT_EQ(TaskLines(path), 4);
        doc.RemoveWaitingTask(0);
        EXPECT_EQ(TaskLines(path), 3);
        QString text;
        bool idle = false;
        float progress = 0;
        doc.PollQueue(text, idle, progress); // the front one starts: still saved
        ASSERT_NE(doc.currentTask(), nullptr);
        EXPECT_EQ(TaskLines(path), 3);
        // Cancelling drops the running task from the file and starts the next one, which leaves 2
        // lines: that task plus one waiting.
        doc.CancelCurrentTask(); // the next one starts
        EXPECT_EQ(TaskLines(path), 2);
        RunQueue(doc);
        // When the queue runs empty the file is deleted rather than left with only a header.
        EXPECT_FALSE(QFile::exists(path));
        doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &files,
                     computer);
        EXPECT_EQ(TaskLines(path), 4);
        for (int i = 0; i < 3; ++i)
            doc.RemoveWaitingTask(0);
        EXPECT_EQ(TaskLines(path), 1);
        doc.PollQueue(text, idle, progress);
        ASSERT_NE(doc.currentTask(), nullptr);
        doc.CancelCurrentTask(); // the last one: nothing is left to save
        EXPECT_FALSE(QFile::exists(path));
        doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &files,
                     computer);
        EXPECT_EQ(TaskLines(path), 4);
    }
    // The program ended normally (its waiting tasks were given up when the
    // user agreed to close): nothing is offered next time.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SavedQueueTest, AKilledProgramsQueueIsOfferedBackAndConverts) {
    tools::GeneratorOptions opt;
    opt.duration = 4;
    QStringList files;
    for (const char* n : {"Urlaub.avi", "Hochzeit.avi", "Geburtstag.avi"})
        files << test::MakeClip(n, opt);

    // The window program converts them; it is killed while the first runs.
    const QString saved = SavedQueue::DefaultPath();
    QProcess p;
    p.setProcessEnvironment(test::HeadlessEnvironment());
    p.setWorkingDirectory(test::TestHome());
    p.start(ZEVLO_FLICKPORT, files);
    ASSERT_TRUE(p.waitForStarted());
    QDeadlineTimer deadline(60000);
    // Waits until all three clips are saved in the file before the kill.
    while (TaskLines(saved) < 3 && !deadline.hasExpired())
        QThread::msleep(5);
    // ... and until the first one writes its file.
    const QString videos = test::TestHome() + "/Videos";
    // Hidden entries count too, so a file the first conversion has begun is seen whether or not it
    // is hidden.
    while (QDir(videos).entryList(QDir::Files | QDir::Hidden).isEmpty() && !deadline.hasExpired())
        QThread::msleep(5);
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished();
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);
    const int left = TaskLines(saved);
    // At least two tasks must remain, so the restore below has real work to do.
    ASSERT_GE(left, 2) << "the program finished too much before it was killed";

    // The next start takes over the dead program's lock and offers them back.
    SavedQueue queue;
    // The dead program's lock does not block this instance.
    ASSERT_TRUE(queue.Acquire());
    CCorvantaDoc doc;
    queue.Attach(doc);
    ScopedAnswers answers(IDYES);
    // OfferRestore returns the number of tasks it queued, which must equal the lines that were
    // left, and its Yes/No question states that count.
    ASSERT_EQ(queue.OfferRestore(nullptr, doc), left);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(answers.asked[0].text.contains(QString::number(left)));
    EXPECT_EQ(doc.waitingTasks().size(), static_cast<std::size_t>(left));
    // Restoring keeps the file as it is until those tasks run.
    EXPECT_EQ(TaskLines(saved), left);
    RunQueue(doc);
    EXPECT_TRUE(reporter->transferErrors.isEmpty())
        << reporter->transferErrors.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(saved));

    // Titles that were already finished before the kill are still found here, so all three outputs
    // are expected.
    int converted = 0;
    for (const char* title : {"Urlaub", "Hochzeit", "Geburtstag"}) {
        const auto probed = test::Probe(videos + "/" + title + ".mp4");
        if (!probed)
            continue;
        ++converted;
        SCOPED_TRACE(title);
        ASSERT_NE(probed->stream("video"), nullptr);
        ASSERT_NE(probed->stream("audio"), nullptr);
        EXPECT_NEAR(probed->duration, 4.0, 0.3);
    }
    EXPECT_EQ(converted, 3) << "every clip, the killed one's included, is converted";
    // No half-written file of the killed program is left.
    EXPECT_EQ(QDir(videos).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(SavedQueueTest, AnsweringNoGivesTheSavedQueueUp) {
    const QString clip = test::MakeClip("nein.avi");
    ASSERT_TRUE(SavedQueue::Write(path, {Sample(clip), Sample(clip)}));
    SavedQueue queue(path);
    ASSERT_TRUE(queue.Acquire());
    CCorvantaDoc doc;
    queue.Attach(doc);
    ScopedAnswers answers(IDNO);
    // Answering No restores nothing and deletes the file, so the question is not asked again on
    // the next start.
    EXPECT_EQ(queue.OfferRestore(nullptr, doc), 0);
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].icon, MsgIcon::Question);
    EXPECT_TRUE(doc.waitingTasks().empty());
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SavedQueueTest, AudioCdTracksComeBackWhileTheirDiscIsThere) {
    const std::vector<tools::CdImageTrack> tracks = {{75, 440.0}, {90, 1000.0}};
    const QString image = test::MakeCdImage("Platte.cue", tracks);
    const QString out = test::TestHome() + "/Musik";
    QDir().mkpath(out);
    // The source path is the image followed by a colon and a track index; the gone task points at
    // a cue file that was never created.
    SavedTask track = Sample(image + ":1");
    track.sourceId = DEVICEID_AudioCD;
    track.title = "Audio CD - Spur 2";
    track.audioOnly = true;
    track.outputFolder = out;
    track.extension = "wav";
    track.profile = 1;
    SavedTask gone = track;
    gone.sourcePath = test::TestHome() + "/Verliehen.cue:0";
    gone.title = "Audio CD - Spur 1";
    ASSERT_TRUE(SavedQueue::Write(path, {track, gone}));

    SavedQueue queue(path);
    ASSERT_TRUE(queue.Acquire());
    CCorvantaDoc doc;
    queue.Attach(doc);
    ScopedAnswers answers(IDYES);
    // Only the track whose image exists is restored; the second message then names the missing
    // one.
    EXPECT_EQ(queue.OfferRestore(nullptr, doc), 1);
    // The track of the disc that is gone is named; the other one rips.
    ASSERT_EQ(answers.asked.size(), 2u);
    // The message lists only the task that could not be restored.
    EXPECT_TRUE(answers.asked[1].text.contains(gone.sourcePath));
    EXPECT_FALSE(answers.asked[1].text.contains(track.sourcePath));
    RunQueue(doc);
    EXPECT_TRUE(reporter->transferErrors.isEmpty())
        << reporter->transferErrors.join('\n').toStdString();
    const QByteArray wave = ReadAll(out + "/Audio CD - Spur 2.wav");
    // 44 bytes is the size of a plain WAV header, so a larger file holds samples, and its end must
    // match that track's bytes from the image.
    ASSERT_GT(wave.size(), 44);
    EXPECT_TRUE(wave.endsWith(test::TrackBytes(image, tracks, 1)));
}
