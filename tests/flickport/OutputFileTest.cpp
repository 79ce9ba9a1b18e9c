// What a conversion leaves on disk: a complete, checked file under its final
// name, or nothing. Damaged inputs are made from generated clips at test time.

#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/PartFile.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace zevlo;

namespace {

// Expected first line of every transfer error report, compared in full.
const QString k219 =
    "Es ist ein Fehler aufgetreten. Die Quelldatei wurde nicht auf das Ziel übertragen.";

// Everything in a folder, hidden files included.
QStringList folderContents(const QString& dir) {
    // Sorted by name so tests can compare with fixed lists; an empty or missing folder gives an
    // empty list.
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncates an existing file; a failed ASSERT here returns only from this helper, not from the
    // calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A Windows Media file cut right after its header: streams announced, no
// packet. The ASF data object starts with this GUID; 50 bytes of it stay.
QString headerOnlyWmv() {
    tools::GeneratorOptions opt;
    opt.vcodec = "wmv2";
    opt.acodec = "wma2";
    const QString whole = test::MakeClip("voll.wmv", opt);
    const QByteArray bytes = readAll(whole);
    const QByteArray dataObject = QByteArray::fromHex("3626B2758E66CF11A6D900AA0062CE6C");
    // bytes.left(at + 50) keeps the whole header plus the first 50 bytes of the data object.
    const auto at = bytes.indexOf(dataObject);
    EXPECT_GT(at, 0);
    const QString path = test::TestHome() + "/kopf.wmv";
    writeAll(path, bytes.left(at + 50));
    return path;
}

// A small Motion-JPEG movie whose headers and pictures all claim 16000 x
// 16000 pixels (ffmpeg makes the movie, the sizes are patched in).
QString hugeMovie() {
    const QString small = test::TestHome() + "/klein.avi";
    QProcess ff;
    // A one-second 64 x 64 test pattern at 5 frames per second gives a handful of JPEG pictures to
    // patch.
    ff.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=5", "-t",
                        "1", "-c:v", "mjpeg", small});
    EXPECT_TRUE(ff.waitForFinished(60000));
    EXPECT_EQ(ff.exitCode(), 0);
    QByteArray bytes = readAll(small);
    // JPEG frame headers store sizes big-endian and AVI headers little-endian, hence two writers.
    auto put16be = [&](qsizetype at, int v) {
        bytes[at] = static_cast<char>(v >> 8);
        bytes[at + 1] = static_cast<char>(v & 0xFF);
    };
    auto put32le = [&](qsizetype at, int v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    int frames = 0;
    // Each FF C0 marker starts a baseline frame header: two marker bytes, a 2-byte length and a
    // 1-byte precision come first, so height sits at offset 5 and width at 7; the search resumes 2
    // bytes on and counts each marker.
    for (qsizetype at = bytes.indexOf("\xFF\xC0"); at >= 0;
         at = bytes.indexOf("\xFF\xC0", at + 2), ++frames) {
        put16be(at + 5, 16000); // height, then width of the frame header
        put16be(at + 7, 16000);
    }
    EXPECT_GT(frames, 0);
    const auto avih = bytes.indexOf("avih");
    // avih + 8 skips the chunk id and size; offsets 32 and 36 of the main AVI header hold width
    // and height, while in the first strf chunk offsets 4 and 8 hold the bitmap width and height.
    put32le(avih + 8 + 32, 16000);
    put32le(avih + 8 + 36, 16000);
    const auto strf = bytes.indexOf("strf");
    put32le(strf + 8 + 4, 16000);
    put32le(strf + 8 + 8, 16000);
    const QString path = test::TestHome() + "/riesig.avi";
    writeAll(path, bytes);
    return path;
}

class OutputFiles : public ::testing::Test {
protected:
    // Filters and the string table are set before each test so messages come out in the program's
    // language; every test writes into its own out folder under the test home.
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
    }
    // Every matching handler is selected in turn, so the last one with that extension wins.
    void selectFormat(const QString& ext) {
        for (std::size_t i = 0; i < target.handlers().size(); ++i)
            if (target.handlers()[i]->GetExtension() == ext)
                target.setCurrentHandler(static_cast<int>(i));
        ASSERT_EQ(target.currentHandler()->GetExtension(), ext);
    }
    // Runs one conversion to its end (a start that fails counts as the end).
    void convert(CTranscodeTask& task) {
        // A false Start means the task failed before running; callers then find that through
        // HasFailed.
        if (task.Start()) {
            ASSERT_TRUE(test::RunTask(task, 60000).finished);
        }
    }
    CSourceDevice source;
    CComputerTgtDev target;
    // Collects the transfer errors tasks report; tests clear it before each case.
    test::ScopedReporter reporter;
    QString outDir;
};

} // namespace

TEST_F(OutputFiles, ResultsWithoutTheirStreamsFailWithAReasonAndLeaveNothing) {
    tools::GeneratorOptions silent;
    silent.acodec = "none";
    silent.duration = 1;
    const QString stumm = test::MakeClip("stumm.mp4", silent);
    silent.vcodec = "mpeg4";
    const QString stummAvi = test::MakeClip("stumm.avi", silent);
    const QString kopf = headerOnlyWmv();
    const QString riesig = hugeMovie();
    // An empty reason matches any details line, since every string contains the empty string.
    struct Case {
        QString in;
        const char* format;
        const char* reason; // a part of the details line
    } cases[] = {
        {stumm, "wav", "keine Tonspur"},
        {stumm, "mp3", "keine Tonspur"},
        {stummAvi, "wav", "keine Tonspur"},
        {stummAvi, "m4a", "keine Tonspur"},
        {kopf, "mp4", ""},
        {kopf, "wmv", ""},
        {kopf, "wav", "keine Tonspur"},
        {kopf, "m4a", "keine Tonspur"},
        {kopf, "mp3", "keine Tonspur"},
        {riesig, "mp4", "16000 x 16000 Bildpunkten zu groß"},
        {riesig, "wmv", "16000 x 16000 Bildpunkten zu groß"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QFileInfo(c.in).fileName() + " -> " + c.format).toStdString());
        // Cleared per case so the size check counts only this conversion's report.
        reporter->transferErrors.clear();
        selectFormat(c.format);
        CTranscodeTask task(&source, &target, QFileInfo(c.in).completeBaseName(), c.in, false);
        convert(task);
        EXPECT_TRUE(task.HasFailed());
        ASSERT_EQ(reporter->transferErrors.size(), 1);
        const QStringList lines = reporter->transferErrors[0].split('\n');
        // The report has three lines: the fixed message, the input path, and the failure reason
        // after "Details: ".
        ASSERT_EQ(lines.size(), 3) << reporter->transferErrors[0].toStdString();
        EXPECT_EQ(lines[0], k219);
        EXPECT_EQ(lines[1], "Datei: " + c.in); // the file that failed
        EXPECT_TRUE(lines[2].startsWith("Details: ")) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].contains(QString::fromUtf8(c.reason))) << lines[2].toStdString();
        // mid(9) drops the 9 characters of "Details: ", so the rest must equal the task's own
        // reason.
        EXPECT_EQ(lines[2].mid(9), task.GetFailureReason());
        // Checked after every case, so a failed conversion must also remove its temporary part
        // file.
        EXPECT_EQ(folderContents(outDir), QStringList{}); // not even a temporary file
    }
}

TEST_F(OutputFiles, ASourceThatEndsEarlyKeepsItsPartButIsReportedIncomplete) {
    // A Wave, a Windows Media and an MP3 file of 12 s cut to a third: their
    // headers still promise 12 s.
    tools::GeneratorOptions opt;
    opt.duration = 12;
    opt.acodec = "pcm";
    opt.sampleRate = 8000;
    opt.channels = 1;
    const QString wav = test::MakeClip("lang.wav", opt);
    opt.vcodec = "wmv2";
    opt.acodec = "wma2";
    opt.sampleRate = 22050;
    const QString wmv = test::MakeClip("lang.wmv", opt);
    opt.vcodec = "none";
    opt.acodec = "mp3";
    const QString mp3 = test::MakeClip("lang.mp3", opt);
    QStringList cut;
    // A third of the bytes is about 4 of the 12 s, the length expected below for every cut case.
    for (const QString& whole : {wav, wmv, mp3}) {
        const QByteArray bytes = readAll(whole);
        cut << test::TestHome() + "/kurz." + QFileInfo(whole).suffix();
        writeAll(cut.back(), bytes.left(bytes.size() / 3));
    }
    // Not cut: a movie whose sound (2 s) ends long before its pictures (6 s)
    // in a container that gives no length per stream.
    const QString mixed = test::TestHome() + "/gemischt.wmv";
    QProcess ff;
    ff.start("ffmpeg",
             {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=6",
              "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "wmv2", "-c:a", "wmav2", mixed});
    ASSERT_TRUE(ff.waitForFinished(60000));
    ASSERT_EQ(ff.exitCode(), 0);
    // Incomplete cases allow 1 s deviation from seconds, complete ones 0.3 s.
    struct Case {
        QString in;
        const char* format;
        bool incomplete;
        double seconds; // of the result
    } cases[] = {
        {cut[0], "wav", true, 4},   {cut[0], "mp4", true, 4}, {cut[1], "wav", true, 4},
        {cut[1], "wmv", true, 4},   {cut[2], "mp3", true, 4}, {wav, "wav", false, 12},
        {wmv, "wmv", false, 12},    {mp3, "mp3", false, 12},  {mixed, "wav", false, 2.0},
        {mixed, "mp4", false, 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QFileInfo(c.in).fileName() + " -> " + c.format).toStdString());
        reporter->transferErrors.clear();
        selectFormat(c.format);
        // Dots are replaced so each case gets its own title prefix, e.g. kurz.wav to wav gives
        // kurz_wav-wav, and the filter below finds only that case's file.
        const QString title = QFileInfo(c.in).fileName().replace('.', '_') + "-" + c.format;
        // The task gets true as its last argument only when ClassifyFile returns 2 for the input.
        const bool audioOnly = ClassifyFile(c.in, VideoExtensions(), AudioExtensions()) == 2;
        CTranscodeTask task(&source, &target, title, c.in, audioOnly);
        convert(task);
        EXPECT_FALSE(task.HasFailed()) << task.GetFailureReason().toStdString();
        // What was converted is kept, complete, under its final name.
        EXPECT_EQ(folderContents(outDir).filter(title),
                  QStringList{title + "." + QString::fromLatin1(c.format)});
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        // The mixed movie yields 2 s as Wave (its sound) and 6 s as MP4 (its pictures), and
        // neither counts as incomplete.
        EXPECT_NEAR(out->duration, c.seconds, c.incomplete ? 1.0 : 0.3);
        if (!c.incomplete) {
            EXPECT_TRUE(task.GetWarning().isEmpty()) << task.GetWarning().toStdString();
            EXPECT_TRUE(reporter->transferErrors.isEmpty());
            continue;
        }
        // About 8 of the 12 seconds are missing, and the warning says so.
        const QString w = task.GetWarning();
        EXPECT_TRUE(w.startsWith("Unvollständig: Die Quelldatei endet ")) << w.toStdString();
        const auto at = w.indexOf(" Sekunden");
        ASSERT_GT(at, 0);
        const double missing = w.mid(36, at - 36).replace(',', '.').toDouble();
        EXPECT_NEAR(missing, 8.0, 1.0) << w.toStdString();
        EXPECT_TRUE(w.endsWith(task.GetOutputFile()));
        // The incomplete result is also reported exactly once, with the warning text itself.
        EXPECT_EQ(reporter->transferErrors, QStringList{w});
    }
}

TEST_F(OutputFiles, TheFinalNameAppearsOnlyWhenCompleteAndLinksAreNeverFollowed) {
    tools::GeneratorOptions opt;
    opt.duration = 3;
    const QString in = test::MakeClip("clip.avi", opt);
    // A dangling link and a link to a file outside, at the names the
    // conversions would take.
    const QString outside = test::TestHome() + "/draussen";
    QDir().mkpath(outside);
    // clip.mp4 dangles and clip (2).mp4 points at a foreign file; both names count as taken, so
    // the result must land at clip (3).mp4 without writing through either link.
    ASSERT_TRUE(QFile::link(outside + "/fehlt.mp4", outDir + "/clip.mp4"));
    writeAll(outside + "/da.mp4", "fremd");
    ASSERT_TRUE(QFile::link(outside + "/da.mp4", outDir + "/clip (2).mp4"));

    CTranscodeTask task(&source, &target, "clip", in, false);
    ASSERT_TRUE(task.Start());
    // The working file is a hidden part file in the output folder itself, named with a dot and the
    // title.
    const QString working = task.GetWorkingFile();
    EXPECT_EQ(QFileInfo(working).path(), outDir);
    EXPECT_TRUE(QFileInfo(working).fileName().startsWith(".clip"));
    EXPECT_TRUE(PartFile::IsPartName(QFileInfo(working).fileName()));
    // While it runs, no new visible name exists.
    EXPECT_EQ(folderContents(outDir).filter(QRegularExpression("^[^.]")),
              (QStringList{"clip (2).mp4", "clip.mp4"}));
    ASSERT_TRUE(test::RunTask(task).finished);
    ASSERT_FALSE(task.HasFailed()) << task.GetFailureReason().toStdString();
    EXPECT_EQ(task.GetOutputFile(), outDir + "/clip (3).mp4");
    EXPECT_EQ(folderContents(outDir), (QStringList{"clip (2).mp4", "clip (3).mp4", "clip.mp4"}));
    EXPECT_TRUE(QFileInfo(outDir + "/clip.mp4").isSymLink());
    // Neither the dangling target nor anything else may appear outside, and the foreign file keeps
    // its bytes.
    EXPECT_EQ(folderContents(outside), QStringList{"da.mp4"}); // nothing created outside
    EXPECT_EQ(readAll(outside + "/da.mp4"), "fremd");
    ASSERT_TRUE(test::Probe(outDir + "/clip (3).mp4").has_value());
}

TEST_F(OutputFiles, AFolderThatCannotTakeTheFileFailsWithItsCause) {
    tools::GeneratorOptions opt;
    opt.duration = 1;
    const QString in = test::MakeClip("clip.avi", opt);
    // A folder that is gone, and a "folder" that is a file.
    writeAll(test::TestHome() + "/datei", "x");
    // /weg is never created and /datei is a regular file; both must give the same missing-folder
    // reason, and Start fails before any conversion.
    for (const QString& folder : {test::TestHome() + "/weg", test::TestHome() + "/datei"}) {
        SCOPED_TRACE(folder.toStdString());
        reporter->transferErrors.clear();
        target.setOutputFolder(folder);
        CTranscodeTask task(&source, &target, "clip", in, false);
        EXPECT_FALSE(task.Start());
        EXPECT_TRUE(task.HasFailed());
        EXPECT_EQ(task.GetFailureReason(),
                  "Die Zieldatei kann nicht angelegt werden: Der Ordner fehlt.");
        EXPECT_EQ(reporter->transferErrors,
                  QStringList{k219 + "\nDatei: " + in + "\nDetails: " + task.GetFailureReason()});
    }
    // The task must neither create the missing folder nor overwrite the file standing in its
    // place.
    EXPECT_FALSE(QFileInfo::exists(test::TestHome() + "/weg"));
    EXPECT_EQ(readAll(test::TestHome() + "/datei"), "x");
}

TEST(PartFiles, TwoWritersNeverEndOnOneNameAndOnlyStaleFilesOfEndedWritersGo) {
    const QString dir = test::TestHome() + "/teile";
    QDir().mkpath(dir);
    auto nameFor = [&](int n) {
        return n == 1 ? dir + "/b.mp4" : dir + QString("/b (%1).mp4").arg(n);
    };
    PartFile first, second;
    // Two Create calls for the same name yield distinct part paths, so concurrent writers never
    // share a working file.
    ASSERT_EQ(first.Create(dir, "b.mp4"), S_OK);
    ASSERT_EQ(second.Create(dir, "b.mp4"), S_OK);
    EXPECT_NE(first.path(), second.path());
    writeAll(first.path(), "eins");
    writeAll(second.path(), "zwei");
    QString a, b;
    // Commit takes a function from attempt number to candidate name; whoever commits first gets
    // b.mp4, the second finds it taken and gets b (2).mp4, independent of creation order.
    ASSERT_EQ(second.Commit(nameFor, a), S_OK);
    ASSERT_EQ(first.Commit(nameFor, b), S_OK);
    EXPECT_EQ(a, dir + "/b.mp4");
    EXPECT_EQ(b, dir + "/b (2).mp4");
    EXPECT_EQ(readAll(a), "zwei");
    EXPECT_EQ(readAll(b), "eins");

    // A writer that has ended: a shell that printed its own number and exited.
    QProcess gone;
    // $$ is the shell's own pid; once waitForFinished returns that process has ended, giving the
    // pid of a gone writer.
    gone.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(deadPid, 0);
    // Built in the same form as the part files the program writes, matching the part pattern used
    // in the signal test, with the dead pid inside.
    const QString dead = dir + QString("/.c.mp4.zevlo-%1-AbC123.part").arg(deadPid);
    writeAll(dead, "alt");
    PartFile live;
    ASSERT_EQ(live.Create(dir, "e.mp4"), S_OK);
    const QString foreign = dir + "/.fremd.part";
    writeAll(foreign, "fremd");
    // Same form but with this process's live pid, so it must stay even though no PartFile owns it.
    const QString ownButLive = dir + QString("/.f.mp4.zevlo-%1-Qwe456.part").arg(::getpid());
    writeAll(ownButLive, "läuft");
    const int removed = PartFile::RemoveStaleParts(dir);
    // Signal 0 only tests whether the pid exists; if it was reused, the dead file may stay, so
    // removal is checked only when the pid is free.
    if (::kill(static_cast<pid_t>(deadPid), 0) != 0) { // its number not taken again meanwhile
        EXPECT_FALSE(QFile::exists(dead));
        EXPECT_EQ(removed, 1);
    }
    EXPECT_TRUE(QFile::exists(live.path()));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(QFile::exists(ownButLive));
    // Discard deletes the live part, leaving the two committed files, the foreign file and the
    // live-pid file.
    live.Discard();
    EXPECT_EQ(folderContents(dir),
              (QStringList{".f.mp4.zevlo-" + QString::number(::getpid()) + "-Qwe456.part",
                           ".fremd.part", "b (2).mp4", "b.mp4"}));
}

// ---------------------------------------------------------------- the program

namespace {

// With both display variables removed the program runs without a display.
QProcessEnvironment terminalEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

QStringList sendTo(const QString& folder, const QStringList& rest) {
    // Console mode sending to the Arbeitsplatz target into the given folder; rest holds further
    // switches and the input files.
    return QStringList{"--console", "--sendto=Arbeitsplatz", "--output-folder=" + folder} + rest;
}

// Polls every 20 ms until a matching file has at least one byte, so the caller knows writing has
// begun; false on timeout.
bool waitForFile(const QString& dir, const QRegularExpression& name, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const QString& f : folderContents(dir))
            if (name.match(f).hasMatch() && QFileInfo(dir + "/" + f).size() > 0)
                return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST(OutputFilesProgram, TwoProgramsConvertingOneFileIntoOneFolderKeepBothResults) {
    tools::GeneratorOptions opt;
    opt.duration = 1;
    opt.width = 160;
    opt.height = 120;
    const QString in = test::MakeClip("b.mp4", opt);
    // Ten runs in fresh folders give the race between two processes several chances; each must end
    // with exactly b.mp4 and b (2).mp4, both complete.
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const QString dir = test::TestHome() + QString("/lauf%1").arg(run);
        QProcess p1, p2;
        for (QProcess* p : {&p1, &p2}) {
            p->setProcessEnvironment(terminalEnvironment());
            p->start(ZEVLO_FLICKPORT, sendTo(dir, {in}));
        }
        for (QProcess* p : {&p1, &p2}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        EXPECT_EQ(folderContents(dir), (QStringList{"b (2).mp4", "b.mp4"}));
        for (const char* name : {"b.mp4", "b (2).mp4"}) {
            const auto out = test::Probe(dir + "/" + name, true);
            ASSERT_TRUE(out.has_value()) << name;
            ASSERT_NE(out->stream("video"), nullptr) << name;
            EXPECT_EQ(out->stream("video")->framesRead, 30) << name; // 1 s at 29.97
            EXPECT_NEAR(out->duration, 1.0, 0.1) << name;
        }
    }
}

TEST(OutputFilesProgram, SignalsStopTheQueueAndRemoveTheUnfinishedFile) {
    tools::GeneratorOptions opt;
    opt.duration = 120;
    opt.width = 640;
    opt.height = 480;
    const QString lang = test::MakeClip("lang.avi", opt);
    opt.duration = 1;
    const QString kurz = test::MakeClip("kurz.avi", opt);
    // The long clip's part file: hidden, the target name, a decimal pid and six word characters.
    const QRegularExpression part("^\\.lang\\.mp4\\.zevlo-\\d+-\\w{6}\\.part$");
    struct Case {
        int sig;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        const QString dir = test::TestHome() + QString("/sig%1").arg(c.sig);
        QProcess p;
        p.setProcessEnvironment(terminalEnvironment());
        // kurz waits behind lang: the queue runs from its last file.
        p.start(ZEVLO_FLICKPORT, sendTo(dir, {kurz, lang}));
        // Waiting for a non-empty part of lang makes the signal arrive mid-conversion.
        ASSERT_TRUE(waitForFile(dir, part, 60000));
        ::kill(static_cast<pid_t>(p.processId()), c.sig);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Abgebrochen"));
        EXPECT_EQ(folderContents(dir), QStringList{}); // kurz was dropped, lang removed
    }

    // SIGKILL leaves only the temporary file; the next start removes it.
    const QString dir = test::TestHome() + "/kill";
    QProcess p;
    p.setProcessEnvironment(terminalEnvironment());
    p.start(ZEVLO_FLICKPORT, sendTo(dir, {lang}));
    ASSERT_TRUE(waitForFile(dir, part, 60000));
    // SIGKILL cannot be caught, so the part stays; the next run in the same folder must remove it
    // as a part of an ended writer.
    p.kill();
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList left = folderContents(dir);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(part.match(left[0]).hasMatch()) << left[0].toStdString();
    p.start(ZEVLO_FLICKPORT, sendTo(dir, {kurz}));
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(folderContents(dir), QStringList{"kurz.mp4"});
}

TEST(OutputFilesProgram, FailuresAndIncompleteResultsExitWithOne) {
    const QString home = test::TestHome();
    tools::GeneratorOptions opt;
    opt.acodec = "none";
    opt.duration = 1;
    const QString stumm = test::MakeClip("stumm.mp4", opt);
    tools::GeneratorOptions sound;
    sound.acodec = "pcm";
    sound.duration = 9;
    sound.sampleRate = 8000;
    sound.channels = 1;
    const QByteArray whole = readAll(test::MakeClip("ganz.wav", sound));
    // A third of the 9 s Wave is 3 s, so the warning later names about 6 missing seconds with a
    // decimal comma.
    writeAll(home + "/halb.wav", whole.left(whole.size() / 3));
    writeAll(home + "/kaputt.mp4", QByteArray(8192, '\x5a')); // no movie at all
    struct Case {
        QString in;
        const char* format;
        std::string message;  // on the error output
        QStringList leftOver; // in the output folder
    } cases[] = {
        {stumm, "wav", "Details: keine Tonspur", {}},
        {stumm, "mp3", "Details: keine Tonspur", {}},
        // FFmpeg's own reason, under the message that names the file.
        {home + "/kaputt.mp4",
         "mp4",
         "Datei: " + (home + "/kaputt.mp4").toStdString() +
             "\nDetails: Demultiplexer: Invalid data found when processing input",
         {}},
        {home + "/halb.wav", "wav", "Unvollständig: Die Quelldatei endet 6,", {"halb.wav"}},
    };
    // Each case gets its own folder, aus0, aus1 and so on, so leftovers do not mix.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const QString dir = home + QString("/aus%1").arg(n++);
        QProcess p;
        p.setProcessEnvironment(terminalEnvironment());
        p.start(ZEVLO_FLICKPORT, sendTo(dir, {QString("--format=") + c.format, c.in}));
        ASSERT_TRUE(p.waitForFinished(120000));
        // Failures and an incomplete but kept result both exit with 1.
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromStdString(c.message))) << err.toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // "Gespeichert:" is printed only when a file is kept, here only the cut Wave.
        EXPECT_EQ(out.contains("Gespeichert:"), !c.leftOver.isEmpty()) << out.toStdString();
        EXPECT_EQ(folderContents(dir), c.leftOver);
        for (const QString& f : c.leftOver)
            EXPECT_TRUE(test::Probe(dir + "/" + f).has_value());
    }
}
