/*
 * Runs whole conversions through CTranscodeTask from a CSourceDevice to a CComputerTgtDev, on
 * clips made by test::MakeClip or the ffmpeg program, and checks the written files with
 * test::Probe and test::MeasureLengths. Each test makes a format and profile current on the
 * fixture's target (useHandler or selectFormat), builds a task, starts it, waits with
 * test::RunTask and then checks codecs, sizes, rates, lengths and reported errors. The target is
 * shared state: the handler and profile that are current when a task's target half is built decide
 * that task's output, and later changes must not reach it. Files are written to the out folder
 * under the test home, and messages are collected by the fixture's reporter.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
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
#include <QThread>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// Fixture shared by every test: one source device, one computer target whose current handler and
// profile the tests switch between conversions, a reporter that collects message texts, and the
// output folder.
class Conversion : public ::testing::Test {
protected:
    // Filters are registered and the string table installed before any task is built, so graphs
    // can find their filters and LoadStr(219) gives the text the damaged-source test compares
    // with; the output folder is created and set here so every task writes under outDir.
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
    }
    // 0: MPEG-4 (Sony PSP profile), 1: M4A.
    void useHandler(int which) {
        // Chooses a handler by extension only and leaves its profile as it is. The loop does not
        // stop at a match, so if two handlers share an extension the last one becomes current;
        // with no match the current handler stays unchanged.
        const QString ext = which == 0 ? "mp4" : "m4a";
        for (std::size_t i = 0; i < target.handlers().size(); ++i)
            if (target.handlers()[i]->GetExtension() == ext)
                target.setCurrentHandler(static_cast<int>(i));
    }
    CSourceDevice source;
    CComputerTgtDev target;
    // Tests read transferErrors for per-task failures and warnings, and errors for what
    // CreateTasks reports.
    test::ScopedReporter reporter;
    QString outDir;
};

struct Source {
    const char* file;
    const char* vcodec;
    const char* acodec;
    int width, height, rateNum, rateDen, sampleRate, channels;
};

// Every video container of the list that FFmpeg writes, with the codecs
// users meet in them.
const Source kVideoSources[] = {
    {"a.avi", "mpeg4", "ac3", 640, 480, 25, 1, 48000, 2},
    {"b.avi", "h264", "mp3", 320, 240, 30000, 1001, 44100, 2},
    {"c.avi", "wmv2", "pcm", 352, 288, 25, 1, 22050, 1},
    {"d.mp4", "h264", "aac", 640, 360, 25, 1, 48000, 2},
    {"e.mov", "mpeg4", "aac", 480, 360, 24, 1, 44100, 2},
    {"f.mpg", "mpeg2", "mp2", 720, 576, 25, 1, 48000, 2},
    {"g.vob", "mpeg2", "ac3", 720, 480, 30000, 1001, 48000, 6},
    {"h.ts", "h264", "aac", 640, 480, 25, 1, 48000, 2},
    {"i.flv", "h264", "mp3", 320, 240, 25, 1, 44100, 2},
    {"j.3gp", "mpeg4", "aac", 176, 144, 15, 1, 22050, 1},
    {"k.wmv", "wmv2", "wma2", 320, 240, 25, 1, 44100, 2},
    {"l.mpeg", "mpeg2", "mp2", 640, 480, 25, 1, 44100, 2},
    {"m.flv", "flv1", "mp3", 320, 240, 25, 1, 44100, 2}, // Sorenson Spark
};

// Sound-only sources use "none" and zeros for the video fields; their rates range from 32000 to
// 48000 so the M4A checks can see each one kept.
const Source kAudioSources[] = {
    {"s.wav", "none", "pcm", 0, 0, 0, 0, 44100, 2}, {"t.mp3", "none", "mp3", 0, 0, 0, 0, 48000, 2},
    {"u.m4a", "none", "aac", 0, 0, 0, 0, 32000, 1}, {"v.wma", "none", "wma2", 0, 0, 0, 0, 44100, 2},
    {"w.aac", "none", "aac", 0, 0, 0, 0, 48000, 2},
};

// Copies a Source into GeneratorOptions and writes the clip with test::MakeClip, returning its
// path. Size and rate are copied only when width is non-zero, so audio entries keep the
// generator's defaults instead of zeros.
QString makeSource(const Source& s, double duration) {
    tools::GeneratorOptions opt;
    opt.vcodec = s.vcodec;
    opt.acodec = s.acodec;
    if (s.width) {
        opt.width = s.width;
        opt.height = s.height;
        opt.rateNum = s.rateNum;
        opt.rateDen = s.rateDen;
    }
    opt.sampleRate = s.sampleRate;
    opt.channels = s.channels;
    opt.duration = duration;
    return test::MakeClip(s.file, opt);
}

} // namespace

// Every video source goes to handler 0 (mp4) and handler 1 (m4a): 13 sources times two handlers
// makes 26 conversions, each with a fresh task.
TEST_F(Conversion, EveryVideoContainerToThePspProfileAndToM4a) {
    for (const Source& s : kVideoSources) {
        SCOPED_TRACE(s.file);
        const QString in = makeSource(s, 2.0);
        const auto src = test::Probe(in);
        ASSERT_TRUE(src.has_value());
        // The title is the part before the first dot, e.g. "a" for "a.avi", so each source gets
        // its own output name.
        const QString title = QString::fromLatin1(s.file).section('.', 0, 0);
        for (int handler : {0, 1}) {
            SCOPED_TRACE(handler == 0 ? "PSP" : "M4A");
            useHandler(handler);
            CTranscodeTask task(&source, &target, title, in, false);
            ASSERT_TRUE(task.Start());
            const auto run = test::RunTask(task);
            ASSERT_TRUE(run.finished);
            ASSERT_FALSE(task.HasFailed());
            // The encoded time against the file's length (audio may run a little longer).
            EXPECT_NEAR(run.lastProgress, 1.0, 0.06);
            const auto out = test::Probe(task.GetOutputFile());
            ASSERT_TRUE(out.has_value()) << task.GetOutputFile().toStdString();
            EXPECT_TRUE(task.GetOutputFile().endsWith(handler == 0 ? ".mp4" : ".m4a"));
            const auto* a = out->stream("audio");
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->codec, "aac");
            // The handheld's movies carry their sound at 48 kHz; M4A keeps
            // the source's rate.
            EXPECT_EQ(a->sampleRate, handler == 0 ? 48000 : s.sampleRate);
            EXPECT_LE(a->channels, 2);
            // Compared with the probed length of the source itself, within 0.1 s.
            EXPECT_NEAR(out->duration, src->duration, 0.1);
            const auto* v = out->stream("video");
            // The m4a output must have no video stream, so the picture checks are skipped for it.
            if (handler == 1) {
                EXPECT_EQ(v, nullptr);
                continue;
            }
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->codec, "h264");
            EXPECT_EQ(v->profile, "Main");
            EXPECT_LE(v->level, 30);
            // Each side is expected to be clamped to 320 x 240: 640 x 480 gives 320 x 240, 352 x
            // 288 gives 320 x 240 and 176 x 144 stays 176 x 144.
            EXPECT_EQ(v->width, std::min(s.width, 320));
            EXPECT_EQ(v->height, std::min(s.height, 240));
            // Whatever the source rate (25, 24, 15 or 30000/1001), handler 0 is expected to write
            // 30000/1001.
            EXPECT_EQ(v->frameRate, "30000/1001");
        }
    }
}

// Builds the tasks through CreateTasks, as a batch of paths, instead of constructing each
// CTranscodeTask directly.
TEST_F(Conversion, AudioFilesToThePspProfileAndToM4a) {
    TaskList tasks;
    QStringList paths;
    for (const Source& s : kAudioSources)
        paths << makeSource(s, 2.0);
    for (int handler : {0, 1}) {
        useHandler(handler);
        // Both calls append to the same list: the first five tasks are made under handler 0 and
        // the next five under handler 1, which the indexing below relies on.
        ASSERT_TRUE(source.CreateTasks(tasks, &target, &paths));
    }
    ASSERT_EQ(tasks.size(), 2 * std::size(kAudioSources));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        // i % 5 picks the source and i / 5 the handler: task 7 is the third source, "u.m4a", under
        // handler 1.
        const Source& s = kAudioSources[i % std::size(kAudioSources)];
        SCOPED_TRACE(s.file);
        auto& task = *tasks[i];
        EXPECT_TRUE(task.IsAudioOnly());
        // The handler the task was created under is made current again before Start.
        useHandler(static_cast<int>(i / std::size(kAudioSources)));
        ASSERT_TRUE(task.Start());
        const auto run = test::RunTask(task);
        ASSERT_TRUE(run.finished);
        ASSERT_FALSE(task.HasFailed());
        EXPECT_NEAR(run.lastProgress, 1.0, 0.05);
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->stream("video"), nullptr);
        ASSERT_NE(out->stream("audio"), nullptr);
        EXPECT_EQ(out->stream("audio")->codec, "aac");
        // Both handlers are expected to keep the source's rate here, 32000 for u.m4a under handler
        // 0 included, unlike the 48000 the video test expects from handler 0.
        EXPECT_EQ(out->stream("audio")->sampleRate, s.sampleRate);
        EXPECT_NEAR(out->duration, 2.0, 0.1);
    }
}

// No handler is selected, so the handler current after SetUp is used; the expected names show it
// writes mp4.
TEST_F(Conversion, ProgressRisesToOneAndTheSameTitleGetsANewName) {
    tools::GeneratorOptions opt;
    opt.duration = 4;
    opt.width = 640;
    opt.height = 480;
    const QString in = test::MakeClip("Film.avi", opt);
    QStringList outputs;
    for (int i = 0; i < 2; ++i) {
        CTranscodeTask task(&source, &target, "Film", in, false);
        ASSERT_TRUE(task.Start());
        const auto run = test::RunTask(task);
        ASSERT_TRUE(run.finished);
        // More than one poll means progress was seen while the task was still running.
        EXPECT_GT(run.polls, 1);
        EXPECT_FLOAT_EQ(run.lastProgress, run.maxProgress); // never goes back
        EXPECT_NEAR(run.lastProgress, 1.0, 0.02);
        outputs << task.GetOutputFile();
    }
    // The first run keeps the title; the second finds Film.mp4 already there and gets " (2)"
    // added.
    EXPECT_EQ(outputs, (QStringList{outDir + "/Film.mp4", outDir + "/Film (2).mp4"}));
}

// The 30 s clip makes sure the conversion is still under way when it is cancelled.
TEST_F(Conversion, CancellingDeletesThePartialFile) {
    tools::GeneratorOptions opt;
    opt.duration = 30;
    opt.width = 640;
    opt.height = 480;
    const QString in = test::MakeClip("lang.avi", opt);
    CTranscodeTask task(&source, &target, "lang", in, false);
    ASSERT_TRUE(task.Start());
    QDeadlineTimer deadline(20000);
    const QString working = task.GetWorkingFile();
    // Polls every 10 ms, for at most 20 s, until the working file holds data, so the cancel below
    // hits a conversion that has begun writing.
    while (QFileInfo(working).size() == 0 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(task.IsRunning());
    EXPECT_FALSE(QFile::exists(task.GetOutputFile())); // the name comes only when done
    task.Cancel();
    // Checked right after Cancel returns, with no waiting: the task must already have stopped.
    EXPECT_FALSE(task.IsRunning());
    EXPECT_FALSE(QFile::exists(task.GetOutputFile()));
    EXPECT_FALSE(QFile::exists(working));
    // Hidden entries are listed too, so no leftover of any kind may remain in outDir.
    EXPECT_TRUE(
        QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // A cancelled task must not produce a transfer error.
    EXPECT_TRUE(reporter->transferErrors.isEmpty());
}

TEST_F(Conversion, DamagedSourcesFailWith219AndLeaveNoFileCutOnesKeepTheirStart) {
    // Garbage with a movie's name fails; a movie cut to a third keeps what
    // could be read and is reported as incomplete.
    QFile junk(test::TestHome() + "/junk.avi");
    // The file is filled with the decimal text of i * 7919 for i from 0 to 4095, so it holds only
    // digits under a movie's extension.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        junk.write(QByteArray::number(i * 7919));
    junk.close();

    tools::GeneratorOptions opt;
    opt.duration = 20;
    const QString whole = test::MakeClip("whole.avi", opt);
    QFile f(whole);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QFile cut(test::TestHome() + "/cut.avi");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Keeps the first third of the bytes, rounded down by the integer division.
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();

    // startFails says whether Start must return false; kept says whether an output file must
    // remain and the task count as not failed.
    struct Case {
        QString path;
        bool startFails;
        bool kept;
        const char* reason; // what the graph says went wrong (nullptr: nothing)
    } cases[] = {
        {junk.fileName(), true, false, "Demultiplexer: Invalid data found when processing input"},
        {cut.fileName(), false, true, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared for each case so the size check below counts only this case's report.
        reporter->transferErrors.clear();
        // completeBaseName gives "junk" or "cut", which also names the expected output file.
        const QString title = QFileInfo(c.path).completeBaseName();
        CTranscodeTask task(&source, &target, title, c.path, false);
        const bool started = task.Start();
        EXPECT_EQ(started, !c.startFails);
        // A task that failed to start is not run; its failure is checked directly.
        if (started) {
            const auto run = test::RunTask(task, 60000);
            ASSERT_TRUE(run.finished);
        }
        EXPECT_EQ(task.HasFailed(), !c.kept);
        if (c.reason) {
            std::string why;
            // Only the junk case has a reason; the error text is read from the task's graph and
            // must match exactly.
            auto events = query<IMediaEvent>(task.GetGraph());
            ASSERT_TRUE(events);
            EXPECT_EQ(events->GetErrorText(why), S_OK);
            EXPECT_EQ(why, c.reason);
            // The user reads it under message 219.
            EXPECT_TRUE(reporter->transferErrors.value(0).contains(QString::fromStdString(why)))
                << reporter->transferErrors.value(0).toStdString();
        }
        // Exactly one report in each case: a failure for junk, a warning for the cut file.
        EXPECT_EQ(reporter->transferErrors.size(), 1);
        EXPECT_EQ(QFile::exists(outDir + "/" + title + ".mp4"), c.kept);
        if (!c.kept) {
            // The failure text begins with string 219 from the table installed in SetUp.
            EXPECT_TRUE(reporter->transferErrors.value(0).startsWith(LoadStr(219)));
            continue;
        }
        // About two thirds of the 20 s are missing.
        EXPECT_TRUE(reporter->transferErrors.value(0).startsWith("Unvollständig:"));
        // The reported text is the task's own warning, word for word.
        EXPECT_EQ(reporter->transferErrors.value(0), task.GetWarning());
        const auto out = test::Probe(outDir + "/" + title + ".mp4");
        ASSERT_TRUE(out.has_value());
        // 20 / 3 is about 6.67 s, so with 1.5 s of slack the kept part must last between 5.17 and
        // 8.17 s.
        EXPECT_NEAR(out->duration, 20.0 / 3, 1.5);
    }
}

namespace {
// Makes the first handler with the extension current, selects the profile on it and returns it;
// with no match the target is left unchanged and nullptr comes back, which the tests assert
// against.
CTargetHandler* selectFormat(CComputerTgtDev& target, const QString& ext, int profile) {
    for (std::size_t i = 0; i < target.handlers().size(); ++i)
        if (target.handlers()[i]->GetExtension() == ext) {
            target.setCurrentHandler(static_cast<int>(i));
            target.currentHandler()->SelectProfile(profile);
            return target.currentHandler();
        }
    return nullptr;
}
} // namespace

// Profile 0 is expected in the Main profile at 320 x 240 and 30000/1001; profiles 1 to 3 in High
// at the source's 25/1, with 160 kbit/s sound.
TEST_F(Conversion, MpegFourProfilesAfterThePspOne) {
    tools::GeneratorOptions opt;
    opt.width = 1280;
    opt.height = 720;
    opt.duration = 1.0;
    opt.sampleRate = 44100;
    opt.acodec = "aac";
    const QString hd = test::MakeClip("hd.mp4", opt);
    opt.width = 1920;
    opt.height = 1080;
    const QString fullHd = test::MakeClip("fullhd.mp4", opt);
    struct Case {
        const char* source;
        int profile;
        int w, h;
        int audioKbps;
    } cases[] = {
        {"hd", 1, 1280, 720, 160},     // "Originalgröße": the source's size
        {"hd", 2, 1280, 720, 160},     // "HD 720p"
        {"hd", 3, 1280, 720, 160},     // "Full HD 1080p": never enlarged
        {"fullhd", 2, 1280, 720, 160}, // shrunk into 720p
        {"fullhd", 0, 320, 240, 128},  // "Sony PSP" stays profile 0
    };
    // The hd source stays 1280 x 720 under every profile above 0, since 720p and 1080p do not
    // enlarge; fullhd is shrunk to 1280 x 720 by profile 2 and to 320 x 240 by profile 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " profile " + std::to_string(c.profile));
        ASSERT_NE(selectFormat(target, "mp4", c.profile), nullptr);
        // Every case uses the title "p", so later runs get numbered names; the checks therefore
        // use GetOutputFile instead of a fixed path.
        CTranscodeTask task(&source, &target, "p", QString(c.source) == "hd" ? hd : fullHd, false);
        ASSERT_TRUE(task.Start());
        ASSERT_TRUE(test::RunTask(task).finished);
        ASSERT_FALSE(task.HasFailed());
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        const auto* v = out->stream("video");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, "h264");
        EXPECT_EQ(v->profile, c.profile == 0 ? "Main" : "High");
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        // The source's rate, except for the PSP's NTSC rate.
        EXPECT_EQ(v->frameRate, c.profile == 0 ? "30000/1001" : "25/1");
        const auto* a = out->stream("audio");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, "aac");
        // Within 20 %: for 160 kbit/s anything from 128 to 192 passes.
        EXPECT_NEAR(a->bitRate / 1000.0, c.audioKbps, c.audioKbps * 0.2);
        EXPECT_NEAR(out->duration, 1.0, 0.15);
    }
}

// The three wmv profiles must give 320 x 240, 640 x 480 and 720 x 576 from one 640 x 480 source,
// in an asf container with wmv2 and wmav2 at 44100 Hz.
TEST_F(Conversion, WindowsMediaAtEveryProfileSize) {
    tools::GeneratorOptions opt;
    opt.width = 640;
    opt.height = 480;
    opt.acodec = "mp3";
    const QString in = test::MakeClip("wm.avi", opt);
    struct Case {
        int profile, w, h;
    } cases[] = {{0, 320, 240}, {1, 640, 480}, {2, 720, 576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_NE(selectFormat(target, "wmv", c.profile), nullptr);
        CTranscodeTask task(&source, &target, "wm", in, false);
        ASSERT_TRUE(task.Start());
        ASSERT_TRUE(test::RunTask(task).finished);
        ASSERT_FALSE(task.HasFailed());
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->formatName, "asf");
        ASSERT_NE(out->stream("video"), nullptr);
        EXPECT_EQ(out->stream("video")->codec, "wmv2");
        EXPECT_EQ(out->stream("video")->width, c.w);
        EXPECT_EQ(out->stream("video")->height, c.h);
        ASSERT_NE(out->stream("audio"), nullptr);
        EXPECT_EQ(out->stream("audio")->codec, "wmav2");
        EXPECT_EQ(out->stream("audio")->sampleRate, 44100);
        EXPECT_NEAR(out->duration, 2.0, 0.15);
    }
    // A movie without sound: the audio input stays unconnected and it still converts.
    opt.acodec = "none";
    // opt is reused, so the silent clip keeps the 640 x 480 size and differs only in having no
    // sound.
    const QString silent = test::MakeClip("stumm.mp4", opt);
    // Its result is not checked again; the loop above has already found the wmv handler.
    selectFormat(target, "wmv", 0);
    CTranscodeTask task(&source, &target, "stumm", silent, false);
    ASSERT_TRUE(task.Start());
    // Checked right after Start, before the run, that the audio input pin has no connection.
    EXPECT_FALSE(task.GetAudioInputPin()->connectedTo());
    ASSERT_TRUE(test::RunTask(task).finished);
    ASSERT_FALSE(task.HasFailed());
    const auto out = test::Probe(task.GetOutputFile());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->stream("audio"), nullptr);
    EXPECT_EQ(out->stream("video")->codec, "wmv2");
}

// Profile 1 of wav and mp3 must resample 48000 Hz to 44100; profile 0 must keep 48000.
TEST_F(Conversion, WaveAndMp3KeepOrChangeTheRateAsTheProfileSays) {
    tools::GeneratorOptions opt;
    opt.sampleRate = 48000;
    opt.acodec = "aac";
    const QString movie = test::MakeClip("ton.mp4", opt);
    // The song gets a fresh options object from the lambda called at once, so only its rate
    // departs from the generator defaults; the movie uses opt with aac sound.
    const QString song = test::MakeClip("lied.mp3", [] {
        tools::GeneratorOptions o;
        o.sampleRate = 48000;
        return o;
    }());
    struct Case {
        const char* ext;
        int profile;
        QString in;
        bool audioOnly;
        const char* codec;
        int rate;
    } cases[] = {
        {"wav", 1, movie, false, "pcm_s16le", 44100}, // "Audio CD-kompatibel"
        {"wav", 0, movie, false, "pcm_s16le", 48000}, // "Wiedergabe auf dem Rechner"
        {"wav", 1, song, true, "pcm_s16le", 44100},   {"mp3", 0, movie, false, "mp3", 48000},
        {"mp3", 1, song, true, "mp3", 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.profile));
        ASSERT_NE(selectFormat(target, c.ext, c.profile), nullptr);
        // The audioOnly argument follows the input: false for the mp4 movie, true for the mp3
        // song.
        CTranscodeTask task(&source, &target, "ton", c.in, c.audioOnly);
        ASSERT_TRUE(task.Start());
        ASSERT_TRUE(test::RunTask(task).finished);
        ASSERT_FALSE(task.HasFailed());
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->stream("video"), nullptr);
        ASSERT_NE(out->stream("audio"), nullptr);
        EXPECT_EQ(out->stream("audio")->codec, c.codec);
        EXPECT_EQ(out->stream("audio")->sampleRate, c.rate);
        EXPECT_NEAR(out->duration, 2.0, 0.1);
    }
}

TEST_F(Conversion, TasksBegunWithOtherSettingsRunAtOnceWithTheirOwn) {
    // Three tasks to the computer target: the format's settings change after
    // each one's target half is built, and the format is switched before any
    // of them is finished. Each file must come out as its task was begun.
    tools::GeneratorOptions opt;
    opt.width = 640;
    opt.height = 480;
    opt.duration = 4;
    opt.acodec = "aac";
    const QString in = test::MakeClip("film.mp4", opt);

    struct Case {
        const char* title;
        const char* vcodec; // nullptr: no video written
        int width, height;
        const char* frameRate;
        const char* acodec;
        int sampleRate;
        int audioKbps; // 0: not checked
    } cases[] = {
        {"eins", "h264", 320, 240, "30000/1001", "aac", 48000, 128},
        {"zwei", "h264", 480, 360, "25/1", "aac", 48000, 48},
        {"drei", nullptr, 0, 0, nullptr, "pcm_s16le", 44100, 0},
    };
    // Tasks are held by unique_ptr so each keeps its address while the vector grows, since
    // BuildTarget gets a raw pointer to it.
    std::vector<std::unique_ptr<CTranscodeTask>> tasks;
    // Constructs a task and builds only its target half on the current handler, returning
    // BuildTarget's result; Start is never called on these tasks, and the rest of each graph is
    // built in the loop below.
    auto begin = [&](const char* title) {
        tasks.push_back(std::make_unique<CTranscodeTask>(&source, &target, title, in, false));
        return target.BuildTarget(&source, tasks.back().get());
    };
    CTargetHandler* mp4 = selectFormat(target, "mp4", 0); // "Sony PSP": 700 kbit/s
    ASSERT_NE(mp4, nullptr);
    ASSERT_EQ(begin("eins"), S_OK);
    // Changed after "eins" is built: scaleMode 1 with 480 x 360, frame rate 2500 (expected as 25/1
    // in the output) and 48 kbit/s sound, all of which only "zwei" is expected to pick up.
    mp4->videoSettings().scaleMode = 1;
    mp4->videoSettings().width = 480;
    mp4->videoSettings().height = 360;
    mp4->videoSettings().frameRate = 2500;
    mp4->videoSettings().bitrate = 3000;
    mp4->audioSettings().bitrate = 48;
    ASSERT_EQ(begin("zwei"), S_OK);
    // Changed after "zwei" is built; no task is expected at 720 x 576 or with frame rate 3000.
    mp4->videoSettings().width = 720;
    mp4->videoSettings().height = 576;
    mp4->videoSettings().frameRate = 3000;
    ASSERT_NE(selectFormat(target, "wav", 1), nullptr); // "Audio CD-kompatibel"
    // "drei" is the only task built while wav is current, so only it is expected as a .wav with
    // 44100 Hz pcm_s16le and no picture.
    ASSERT_EQ(begin("drei"), S_OK);
    // After all three target halves are built, the wav profile is reset to 0 and the current
    // format switched to wmv profile 2; none of the three may be affected.
    target.currentHandler()->SelectProfile(0);
    ASSERT_NE(selectFormat(target, "wmv", 2), nullptr);

    // The rest of each task's start, then all graphs run together.
    for (auto& task : tasks) {
        SCOPED_TRACE(task->GetTitleName().toStdString());
        // For each task in turn: the video source, then the target's and the source's FinishGraph
        // calls, then the sync source is cleared on its graph.
        ASSERT_EQ(source.BuildVideoSource(&target, task.get()), S_OK);
        ASSERT_EQ(target.FinishGraph(&source, task.get()), S_OK);
        ASSERT_EQ(source.FinishGraph(&target, task.get()), S_OK);
        ASSERT_EQ(query<IMediaFilter>(task->GetGraph())->SetSyncSource(nullptr), S_OK);
    }
    // Every graph is started before any is waited on, so their runs can overlap.
    for (auto& task : tasks)
        ASSERT_EQ(query<IMediaControl>(task->GetGraph())->Run(), S_OK);
    int runningTogether = 0;
    QDeadlineTimer deadline(120000);
    // Polls every 20 ms, counting running tasks and keeping the highest count, until none runs or
    // 120 s have passed.
    for (;;) {
        int running = 0;
        for (auto& task : tasks)
            running += task->IsRunning() ? 1 : 0;
        runningTogether = std::max(runningTogether, running);
        if (running == 0 || deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    ASSERT_FALSE(deadline.hasExpired());
    // A count of two or more proves at least two graphs ran at the same time, not one after
    // another.
    EXPECT_GE(runningTogether, 2);

    // cases[i] belongs to tasks[i] because begin was called in the order of the cases.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        ASSERT_FALSE(tasks[i]->HasFailed());
        EXPECT_TRUE(
            tasks[i]->GetOutputFile().endsWith(QString(c.title) + (c.vcodec ? ".mp4" : ".wav")));
        const auto out = test::Probe(tasks[i]->GetOutputFile());
        ASSERT_TRUE(out.has_value());
        EXPECT_NEAR(out->duration, 4.0, 0.15);
        const auto* a = out->stream("audio");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, c.acodec);
        EXPECT_EQ(a->sampleRate, c.sampleRate);
        // Skipped for "drei", whose audioKbps is 0.
        if (c.audioKbps) {
            EXPECT_NEAR(a->bitRate / 1000.0, c.audioKbps, c.audioKbps * 0.15);
        }
        const auto* v = out->stream("video");
        if (!c.vcodec) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, c.vcodec);
        EXPECT_EQ(v->width, c.width);
        EXPECT_EQ(v->height, c.height);
        EXPECT_EQ(v->frameRate.toStdString(), c.frameRate);
    }
}

// With CLSID_AudioResampler overridden, wav profile 1 on a 48000 Hz song must fail at Start with
// one transfer error and no lied.wav.
TEST_F(Conversion, WaveForTheCdFailsWithoutAResampler) {
    // A file at the source's 48000 Hz under the "Audio CD-kompatibel" profile
    // would be a wrong file reported as done: the task fails instead.
    tools::GeneratorOptions opt;
    opt.sampleRate = 48000;
    const QString song = test::MakeClip("lied.mp3", opt);
    // The override lives until noResampler leaves scope at the end of the test, so it covers Start
    // and every check.
    ScopedClassOverride noResampler(CLSID_AudioResampler);
    ASSERT_NE(selectFormat(target, "wav", 1), nullptr);
    CTranscodeTask task(&source, &target, "lied", song, true);
    EXPECT_FALSE(task.Start());
    EXPECT_TRUE(task.HasFailed());
    EXPECT_EQ(reporter->transferErrors.size(), 1);
    EXPECT_FALSE(QFile::exists(outDir + "/lied.wav"));
}

TEST_F(Conversion, SoundAndPictureKeepTheSourceLengthInEveryContainer) {
    // Decoded sound and pictures of the result against those of the source,
    // for MPEG-4 (through the frame-rate converter) and Windows Media (frames
    // as they come): nothing lost at the start or the end.
    for (const Source& s : kVideoSources) {
        SCOPED_TRACE(s.file);
        const QString in = makeSource(s, 2.0);
        const auto src = test::MeasureLengths(in);
        ASSERT_TRUE(src.has_value());
        // Both source streams must run longer than 1.9 s before the output is compared with them
        // within 0.05 s.
        ASSERT_GT(src->audioSeconds, 1.9);
        ASSERT_GT(src->videoSeconds, 1.9);
        const QString title = QString::fromLatin1(s.file).section('.', 0, 0);
        for (const char* ext : {"mp4", "wmv"}) {
            SCOPED_TRACE(ext);
            // Profile 0 of mp4 and of wmv is used for every video source, 26 conversions in all.
            ASSERT_NE(selectFormat(target, ext, 0), nullptr);
            CTranscodeTask task(&source, &target, title, in, false);
            ASSERT_TRUE(task.Start());
            ASSERT_TRUE(test::RunTask(task).finished);
            ASSERT_FALSE(task.HasFailed());
            const auto out = test::MeasureLengths(task.GetOutputFile());
            ASSERT_TRUE(out.has_value());
            EXPECT_NEAR(out->audioSeconds, src->audioSeconds, 0.05);
            EXPECT_NEAR(out->videoSeconds, src->videoSeconds, 0.05);
        }
    }
}

namespace {
// Makes a file with the ffmpeg program (for containers our generator does
// not write): two seconds of test pictures and a tone.
QString MakeWithFfmpeg(const QString& name, const QStringList& codecArgs, bool video) {
    const QString path = test::TestHome() + "/" + name;
    // "-v error" lets ffmpeg print only errors, and "-y" overwrites a file of the same name left
    // by an earlier run.
    QStringList args{"-v", "error", "-y"};
    // The optional picture input, test pattern at 320 x 240 and 25 frames per second, comes before
    // the sound input.
    if (video)
        args << "-f"
             << "lavfi"
             << "-i"
             << "testsrc=size=320x240:rate=25";
    // The 440 Hz tone at 48000 Hz is always added; "-t 2" cuts the output to two seconds, then the
    // codec arguments and the path come last.
    args << "-f"
         << "lavfi"
         << "-i"
         << "sine=frequency=440:sample_rate=48000"
         << "-t"
         << "2" << codecArgs << path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    // Waits up to 60 s; on a timeout or a non-zero exit code ADD_FAILURE records a non-fatal
    // failure with ffmpeg's error text and an empty path is returned, which callers test for.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg could not write " << name.toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
        return {};
    }
    return path;
}
} // namespace

// Fifteen inputs, seven movies and eight sound files, all converted to mp4 profile 0: aac sound,
// plus h264 for movies.
TEST_F(Conversion, TodaysContainersAndSoundFilesConvert) {
    struct Case {
        const char* file;
        QStringList codecs;
        bool video;
    } cases[] = {
        {"a.mkv", {"-c:v", "libx264", "-c:a", "libmp3lame"}, true},
        {"b.webm", {"-c:v", "libvpx", "-c:a", "libvorbis"}, true},
        {"c.ogv", {"-c:v", "libtheora", "-c:a", "libvorbis"}, true},
        {"d.m2ts", {"-c:v", "libx264", "-c:a", "ac3", "-f", "mpegts"}, true},
        {"e.mts", {"-c:v", "mpeg2video", "-c:a", "ac3", "-f", "mpegts"}, true},
        {"f.divx", {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-f", "avi"}, true},
        {"g.mxf", {"-c:v", "mpeg2video", "-c:a", "pcm_s16le"}, true},
        {"h.flac", {"-c:a", "flac"}, false},
        {"i.ogg", {"-c:a", "libvorbis"}, false},
        {"j.oga", {"-c:a", "flac", "-f", "ogg"}, false},
        {"k.opus", {"-c:a", "libopus"}, false},
        {"l.aif", {"-c:a", "pcm_s16be", "-f", "aiff"}, false},
        {"m.aiff", {"-c:a", "pcm_s16be"}, false},
        {"n.ac3", {"-c:a", "ac3"}, false},
        {"o.mka", {"-c:a", "libopus"}, false},
    };
    QStringList paths;
    for (const auto& c : cases)
        paths << MakeWithFfmpeg(c.file, c.codecs, c.video);
    // An empty path means ffmpeg could not write that case, so no tasks are created.
    ASSERT_FALSE(paths.contains(QString()));
    selectFormat(target, "mp4", 0);
    TaskList tasks;
    // One task per path, in order, so tasks[i] belongs to cases[i].
    ASSERT_TRUE(source.CreateTasks(tasks, &target, &paths));
    EXPECT_TRUE(reporter->errors.isEmpty()) << reporter->errors.join('\n').toStdString();
    ASSERT_EQ(tasks.size(), std::size(cases));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.file);
        auto& task = *tasks[i];
        // Whether a task is audio-only is decided by CreateTasks from the file itself and must
        // match whether the case has a picture.
        EXPECT_EQ(task.IsAudioOnly(), !c.video);
        ASSERT_TRUE(task.Start());
        ASSERT_TRUE(test::RunTask(task).finished);
        ASSERT_FALSE(task.HasFailed());
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        ASSERT_NE(out->stream("audio"), nullptr);
        EXPECT_EQ(out->stream("audio")->codec, "aac");
        // A video stream must exist exactly for the movie cases.
        EXPECT_EQ(out->stream("video") != nullptr, c.video);
        if (c.video) {
            EXPECT_EQ(out->stream("video")->codec, "h264");
        }
        EXPECT_NEAR(out->duration, 2.0, 0.1);
    }
}

TEST_F(Conversion, AMovieNamedFileWithOnlySoundConvertsAsSound) {
    // Sound only, in containers that name movies.
    tools::GeneratorOptions opt;
    opt.vcodec = "none";
    opt.acodec = "aac";
    // Both clips use the same options with vcodec "none": aac in mp4, then mp3 in avi.
    const QString voice = test::MakeClip("stimme.mp4", opt);
    opt.acodec = "mp3";
    const QString avi = test::MakeClip("ton.avi", opt);
    struct Case {
        const char* ext;
        const char* codec;
    } formats[] = {
        {"mp4", "aac"}, {"wmv", "wmav2"}, {"wav", "pcm_s16le"}, {"m4a", "aac"}, {"mp3", "mp3"}};
    // Two inputs times five formats make ten conversions, each built with audioOnly false.
    for (const QString& in : {voice, avi}) {
        for (const auto& f : formats) {
            SCOPED_TRACE(in.toStdString() + " to " + f.ext);
            ASSERT_NE(selectFormat(target, f.ext, 0), nullptr);
            CTranscodeTask task(&source, &target, QFileInfo(in).completeBaseName(), in, false);
            ASSERT_TRUE(task.Start());
            // Although the constructor got false, the task must report audio-only once started.
            EXPECT_TRUE(task.IsAudioOnly());
            ASSERT_TRUE(test::RunTask(task).finished);
            ASSERT_FALSE(task.HasFailed());
            const auto out = test::Probe(task.GetOutputFile());
            ASSERT_TRUE(out.has_value());
            EXPECT_EQ(out->stream("video"), nullptr);
            ASSERT_NE(out->stream("audio"), nullptr);
            EXPECT_EQ(out->stream("audio")->codec, f.codec);
            EXPECT_NEAR(out->duration, 2.0, 0.1);
        }
    }
    EXPECT_TRUE(reporter->transferErrors.isEmpty());

    // A movie whose picture is damaged beyond use (Windows Media video in AVI
    // declared 0 x 0) is not a sound file: it fails instead of losing its
    // picture quietly.
    tools::GeneratorOptions movie;
    movie.vcodec = "wmv2";
    movie.acodec = "mp3";
    QFile whole(test::MakeClip("ganz.avi", movie));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    whole.close();
    // The eight bytes held in size320x240 must occur in the clip, so the replace below changes the
    // file; every occurrence is overwritten with eight zero bytes.
    const QByteArray size320x240("\x40\x01\x00\x00\xf0\x00\x00\x00", 8);
    ASSERT_TRUE(bytes.contains(size320x240));
    bytes.replace(size320x240, QByteArray(8, '\0'));
    QFile broken(test::TestHome() + "/kaputt.avi");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(bytes);
    broken.close();
    ASSERT_NE(selectFormat(target, "mp4", 0), nullptr);
    {
        CTranscodeTask task(&source, &target, "kaputt", broken.fileName(), false);
        // Start may fail, or the run may fail; either way the task must count as failed and leave
        // no kaputt.mp4.
        if (task.Start()) {
            EXPECT_TRUE(test::RunTask(task).finished);
        }
        EXPECT_TRUE(task.HasFailed());
        // The damaged movie must not be treated as a sound file.
        EXPECT_FALSE(task.IsAudioOnly());
        EXPECT_FALSE(QFile::exists(outDir + "/kaputt.mp4"));
    }
    reporter->transferErrors.clear();

    // The terminal run says it was saved and ends with 0.
    QProcess p;
    // Runs the program named by ZEVLO_FLICKPORT in console mode, sending the voice clip to the
    // target Arbeitsplatz as mp3 into the cli subfolder.
    p.start(ZEVLO_FLICKPORT, {"--console", "--sendto=Arbeitsplatz", "--format=mp3",
                              "--output-folder=" + outDir + "/cli", voice});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Standard output must name the saved file after "Gespeichert: ".
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput())
                    .contains("Gespeichert: " + outDir + "/cli/stimme.mp3"));
    const auto cli = test::Probe(outDir + "/cli/stimme.mp3");
    ASSERT_TRUE(cli.has_value());
    EXPECT_NE(cli->stream("audio"), nullptr);
}

TEST_F(Conversion, AudioCdProfileWritesStereoAt44100) {
    // Eight channels, mono and six channels in a movie, each to the
    // "Audio CD-kompatibel" profile of Wave and MP3: 44.1 kHz stereo, and
    // Wave in 16 bits. The other profile keeps the source's channels.
    const QString eight = MakeWithFfmpeg("acht.wav", {"-ac", "8", "-c:a", "pcm_s16le"}, false);
    const QString mono = MakeWithFfmpeg("mono.mp3", {"-ac", "1", "-c:a", "libmp3lame"}, false);
    const QString six =
        MakeWithFfmpeg("sechs.mkv", {"-ac", "6", "-c:v", "mpeg4", "-c:a", "ac3"}, true);
    // An empty path means ffmpeg failed for that input.
    ASSERT_FALSE(eight.isEmpty() || mono.isEmpty() || six.isEmpty());
    struct Case {
        QString in;
        bool audioOnly;
        const char* ext;
        int profile;
        int rate, channels;
    } cases[] = {
        {eight, true, "wav", 1, 44100, 2}, {mono, true, "wav", 1, 44100, 2},
        {six, false, "wav", 1, 44100, 2},  {eight, true, "mp3", 1, 44100, 2},
        {mono, true, "mp3", 1, 44100, 2},  {six, false, "mp3", 1, 44100, 2},
        {eight, true, "wav", 0, 48000, 8}, {mono, true, "wav", 0, 48000, 1},
    };
    // All six profile 1 cases must give 44100 Hz stereo; the two wav profile 0 cases keep 48000 Hz
    // and the source's 8 or 1 channels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " " + c.ext + " " + std::to_string(c.profile));
        ASSERT_NE(selectFormat(target, c.ext, c.profile), nullptr);
        CTranscodeTask task(&source, &target, "cd", c.in, c.audioOnly);
        ASSERT_TRUE(task.Start());
        ASSERT_TRUE(test::RunTask(task).finished);
        ASSERT_FALSE(task.HasFailed());
        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value());
        const auto* a = out->stream("audio");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->sampleRate, c.rate);
        EXPECT_EQ(a->channels, c.channels);
        // The codec is checked only for wav, which must be 16-bit pcm_s16le.
        if (QString(c.ext) == "wav") {
            EXPECT_EQ(a->codec, "pcm_s16le");
        }
        EXPECT_NEAR(out->duration, 2.0, 0.1);
    }
}

TEST_F(Conversion, PicturesKeepTheirShapeWithBlackBars) {
    // A white square on grey, as the source shows it (anamorphic sources
    // draw it narrower in their own pixels), converted to the profiles' sizes.
    struct Case {
        const char* file;
        int width, height;
        const char* sar;
        int squareW, squareH; // in the source's pixels
        const char* format;
        int profile;
        bool barsAboveBelow;
    } cases[] = {
        {"hd.mp4", 1280, 720, "1/1", 400, 400, "mp4", 0, true},
        {"hd.avi", 1280, 720, "1/1", 400, 400, "wmv", 0, true}, // the ASF writer scales itself
        {"pal169.mkv", 720, 576, "64/45", 203, 288, "mp4", 0, true},
        {"vga.mp4", 640, 480, "1/1", 300, 300, "wmv", 2, true},      // 4:3 into 720 x 576
        {"pal43.mkv", 720, 576, "16/15", 270, 288, "wmv", 0, false}, // 4:3 shown, 320 x 240
    };
    // squareW and squareH are in stored pixels: at SAR 64/45, 203 pixels show about 288.7 wide,
    // and at 16/15, 270 pixels show 288 wide, so each box looks square beside its 288 rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString in = test::TestHome() + "/" + c.file;
        QProcess make;
        // A one-second grey clip at 25 frames per second with a filled white box placed at ((width
        // - squareW) / 2, (height - squareH) / 2), e.g. (440, 160) for the 400 pixel box in 1280 x
        // 720, encoded as mpeg4 at quality 2.
        make.start("ffmpeg",
                   {"-v", "error", "-y", "-f", "lavfi", "-i",
                    QString("color=gray:s=%1x%2:r=25:d=1").arg(c.width).arg(c.height), "-vf",
                    QString("drawbox=x=%1:y=%2:w=%3:h=%4:color=white:t=fill,setsar=%5")
                        .arg((c.width - c.squareW) / 2)
                        .arg((c.height - c.squareH) / 2)
                        .arg(c.squareW)
                        .arg(c.squareH)
                        .arg(c.sar),
                    "-c:v", "mpeg4", "-q:v", "2", in});
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        ASSERT_NE(selectFormat(target, c.format, c.profile), nullptr);
        CTranscodeTask task(&source, &target, QFileInfo(in).completeBaseName(), in, false);
        ASSERT_TRUE(task.Start());
        ASSERT_TRUE(test::RunTask(task).finished);
        ASSERT_FALSE(task.HasFailed());

        const auto probed = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(probed && probed->stream("video"));
        const int w = probed->stream("video")->width, h = probed->stream("video")->height;
        QProcess decode;
        // Decodes the first frame of the output as one grey byte per pixel to standard output.
        decode.start("ffmpeg", {"-v", "error", "-i", task.GetOutputFile(), "-frames:v", "1", "-f",
                                "rawvideo", "-pix_fmt", "gray", "-"});
        ASSERT_TRUE(decode.waitForFinished(60000));
        const QByteArray y = decode.readAllStandardOutput();
        // Exactly w * h bytes, so at() indexing by row * w + x stays inside the buffer.
        ASSERT_EQ(y.size(), w * h);
        auto at = [&](int x, int row) { return static_cast<unsigned char>(y[row * w + x]); };
        // Bounding box of pixels brighter than 200, starting inverted so that the first hit sets
        // it; right >= left below proves at least one was found.
        int left = w, right = -1, top = h, bottom = -1;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                if (at(x, row) > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, row);
                    bottom = std::max(bottom, row);
                }
        ASSERT_GE(right, left);
        const double sw = right - left + 1, sh = bottom - top + 1;
        // The slack of 0.02 plus 1.5 / sh allows for a pixel of blur at the edges: for sh = 180
        // the ratio may be off by about 0.028.
        EXPECT_NEAR(sw / sh, 1.0, 0.02 + 1.5 / sh) << sw << " x " << sh; // a square stays square
        // The picture is centred and the bars are black.
        EXPECT_NEAR((left + right) / 2.0, w / 2.0, 2.0);
        EXPECT_NEAR((top + bottom) / 2.0, h / 2.0, 2.0);
        // Bars where the shapes differ; none where they agree.
        for (int x = 0; x < w; x += 8)
            EXPECT_EQ(at(x, 1) < 40, c.barsAboveBelow) << x;
    }
}
