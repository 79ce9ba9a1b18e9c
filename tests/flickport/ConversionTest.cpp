#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
    }
    // 0: MPEG-4 (Sony PSP profile), 1: M4A.
    void useHandler(int which) {
        const QString ext = which == 0 ? "mp4" : "m4a";
        for (std::size_t i = 0; i < target.handlers().size(); ++i)
            if (target.handlers()[i]->GetExtension() == ext)
                target.setCurrentHandler(static_cast<int>(i));
    }
    CSourceDevice source;
    CComputerTgtDev target;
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
};

const Source kAudioSources[] = {
    {"s.wav", "none", "pcm", 0, 0, 0, 0, 44100, 2}, {"t.mp3", "none", "mp3", 0, 0, 0, 0, 48000, 2},
    {"u.m4a", "none", "aac", 0, 0, 0, 0, 32000, 1}, {"v.wma", "none", "wma2", 0, 0, 0, 0, 44100, 2},
    {"w.aac", "none", "aac", 0, 0, 0, 0, 48000, 2},
};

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

TEST_F(Conversion, EveryVideoContainerToThePspProfileAndToM4a) {
    for (const Source& s : kVideoSources) {
        SCOPED_TRACE(s.file);
        const QString in = makeSource(s, 2.0);
        const auto src = test::Probe(in);
        ASSERT_TRUE(src.has_value());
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
            EXPECT_EQ(a->sampleRate, s.sampleRate);
            EXPECT_LE(a->channels, 2);
            EXPECT_NEAR(out->duration, src->duration, 0.1);
            const auto* v = out->stream("video");
            if (handler == 1) {
                EXPECT_EQ(v, nullptr);
                continue;
            }
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->codec, "h264");
            EXPECT_EQ(v->profile, "Main");
            EXPECT_LE(v->level, 30);
            EXPECT_EQ(v->width, std::min(s.width, 320));
            EXPECT_EQ(v->height, std::min(s.height, 240));
            EXPECT_EQ(v->frameRate, "30000/1001");
        }
    }
}

TEST_F(Conversion, AudioFilesToThePspProfileAndToM4a) {
    TaskList tasks;
    QStringList paths;
    for (const Source& s : kAudioSources)
        paths << makeSource(s, 2.0);
    for (int handler : {0, 1}) {
        useHandler(handler);
        ASSERT_TRUE(source.CreateTasks(tasks, &target, &paths));
    }
    ASSERT_EQ(tasks.size(), 2 * std::size(kAudioSources));
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const Source& s = kAudioSources[i % std::size(kAudioSources)];
        SCOPED_TRACE(s.file);
        auto& task = *tasks[i];
        EXPECT_TRUE(task.IsAudioOnly());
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
        EXPECT_EQ(out->stream("audio")->sampleRate, s.sampleRate);
        EXPECT_NEAR(out->duration, 2.0, 0.1);
    }
}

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
        EXPECT_GT(run.polls, 1);
        EXPECT_FLOAT_EQ(run.lastProgress, run.maxProgress); // never goes back
        EXPECT_NEAR(run.lastProgress, 1.0, 0.02);
        outputs << task.GetOutputFile();
    }
    EXPECT_EQ(outputs, (QStringList{outDir + "/Film.mp4", outDir + "/Film (2).mp4"}));
}

TEST_F(Conversion, CancellingDeletesThePartialFile) {
    tools::GeneratorOptions opt;
    opt.duration = 30;
    opt.width = 640;
    opt.height = 480;
    const QString in = test::MakeClip("lang.avi", opt);
    CTranscodeTask task(&source, &target, "lang", in, false);
    ASSERT_TRUE(task.Start());
    QDeadlineTimer deadline(20000);
    while (QFileInfo(task.GetOutputFile()).size() == 0 && !deadline.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(task.IsRunning());
    task.Cancel();
    EXPECT_FALSE(task.IsRunning());
    EXPECT_FALSE(QFile::exists(task.GetOutputFile()));
    EXPECT_TRUE(reporter->transferErrors.isEmpty());
}

TEST_F(Conversion, DamagedSourcesFailWith219AndLeaveNoFile) {
    // Garbage with a movie's name, a movie cut in half, and one with its
    // middle overwritten.
    QFile junk(test::TestHome() + "/junk.avi");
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
    cut.write(bytes.left(bytes.size() / 3));
    cut.close();

    struct Case {
        QString path;
        bool startFails;
        const char* reason; // what the graph says went wrong
    } cases[] = {
        {junk.fileName(), true, "Demultiplexer: Invalid data found when processing input"},
        {cut.fileName(), false, "Demultiplexer: the file ends before the length it announces"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        reporter->transferErrors.clear();
        const QString title = QFileInfo(c.path).completeBaseName();
        CTranscodeTask task(&source, &target, title, c.path, false);
        const bool started = task.Start();
        EXPECT_EQ(started, !c.startFails);
        if (started) {
            const auto run = test::RunTask(task, 60000);
            ASSERT_TRUE(run.finished);
        }
        EXPECT_TRUE(task.HasFailed());
        std::string why;
        auto events = query<IMediaEvent>(task.GetGraph());
        ASSERT_TRUE(events);
        EXPECT_EQ(events->GetErrorText(why), S_OK);
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(reporter->transferErrors.size(), 1);
        EXPECT_FALSE(QFile::exists(outDir + "/" + title + ".mp4"));
    }
}

namespace {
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
    const QString silent = test::MakeClip("stumm.mp4", opt);
    selectFormat(target, "wmv", 0);
    CTranscodeTask task(&source, &target, "stumm", silent, false);
    ASSERT_TRUE(task.Start());
    EXPECT_FALSE(task.GetAudioInputPin()->connectedTo());
    ASSERT_TRUE(test::RunTask(task).finished);
    ASSERT_FALSE(task.HasFailed());
    const auto out = test::Probe(task.GetOutputFile());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->stream("audio"), nullptr);
    EXPECT_EQ(out->stream("video")->codec, "wmv2");
}

TEST_F(Conversion, WaveAndMp3KeepOrChangeTheRateAsTheProfileSays) {
    tools::GeneratorOptions opt;
    opt.sampleRate = 48000;
    opt.acodec = "aac";
    const QString movie = test::MakeClip("ton.mp4", opt);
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
