// The slideshow source: its timeline, its list file and conversions of the
// whole list.

#include "editlib/RenderEngine.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/SlideShowSrcDev.h"
#include "flickport/devices/SlideShowSrcPage.h"
#include "flickport/shell/MediaListCtrl.h"
#include "mediagraph/ui/VideoSurface.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"
#include "support/TestSoundDevice.h"
#include "tests/editlib/EditFixtures.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zevlo;

namespace {

// The saved slide list lives under the test home, so every test starts from its own folder; the
// conversion tests instead use DefaultSlideShowPath, which the separately started program reads.
QString SettingsFile() {
    return test::TestHome() + "/daten/zevlo/SlideShow.xml";
}

// Writes a solid picture of the given size and colour and returns its path. With no format,
// QImageWriter picks the format from the file suffix, so "a.png", "b.jpg" and "c.bmp" give three
// different file types; "webp" is passed explicitly where the suffix alone is used elsewhere.
QString Picture(const QString& name, int width, int height, QColor color,
                const char* format = nullptr) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = test::TestHome() + "/" + name;
    QImageWriter writer(path, format ? QByteArray(format) : QByteArray());
    // EXPECT rather than ASSERT, so the path is returned even when writing fails and the caller's
    // later checks show what went wrong.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as an empty array, so comparing it with expected text
    // fails instead of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data) {
    // Creates the parent folders first, so a case can write the settings file before any device
    // has ever saved it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT in a void helper only leaves this function; the calling test goes on with the file
    // unwritten.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Base fixture for the tests that use a slide-show device. The reporter collects the errors the
// code reports, and the reading test counts them per case.
class SlideShow : public ::testing::Test, private test::FlickportReady {
protected:
    test::ScopedReporter reporter;
};

} // namespace

// Worked example: c, b and a are each inserted with no selection, so each goes to the front and
// the list becomes a, b, c. Then b gets 2.5 s, c gets 10 s, and a keeps the default 5 s. On a time
// scale where 5 s is 50'000'000 units, a runs 0–5 s, b 5–7.5 s and c 7.5–17.5 s.
TEST_F(SlideShow, TheTimelineShowsThePicturesOneAfterTheOtherWithTheMusicCutAtTheEnd) {
    CSlideShowSrcDev device(SettingsFile());
    EXPECT_EQ(device.name, "Diashow");
    EXPECT_EQ(device.videoType.video.width, 720);
    EXPECT_EQ(device.videoType.video.height, 576);
    EXPECT_EQ(device.videoType.video.pixelFormat, AV_PIX_FMT_BGRA);
    EXPECT_EQ(device.audioType.audio.sampleRate, 48000);
    EXPECT_EQ(device.audioType.audio.channels, 2);
    EXPECT_EQ(device.audioType.audio.bitsPerSample, 16);

    const QString a = Picture("a.png", 64, 48, Qt::red);
    const QString b = Picture("b.jpg", 48, 64, Qt::green);
    const QString c = Picture("c.bmp", 64, 64, Qt::blue);
    const QString music = QString::fromStdString(
        test::WaveFile("musik.wav", 30, 48000, 2, [](std::int64_t, int) { return 0.1; }));
    device.InsertSlide(-1, c);
    device.InsertSlide(-1, b);
    device.InsertSlide(-1, a);
    device.SetDuration(1, 2.5f);
    device.SetDuration(2, 10.0f);

    // Music changes only the audio group. The video decides the length, so totalTime is the same
    // in both cases.
    const struct { bool withMusic; } cases[] = {{false}, {true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.withMusic ? "with music" : "without music");
        // An empty path clears the music that the first case may have left on the same device.
        device.SetMusic(k.withMusic ? music : QString());
        ASSERT_EQ(device.BuildTimeline(), S_OK);
        // 17.5 s, the sum 5 + 2.5 + 10 in the units above.
        EXPECT_EQ(device.totalTime, 175'000'000);
        ASSERT_NE(device.timeline, nullptr);
        const auto& groups = device.timeline->groups();
        ASSERT_EQ(groups.size(), 2u);
        ASSERT_EQ(groups[0]->kind(), edit::CGroup::Kind::Video);
        EXPECT_EQ(groups[0]->video.width, 720);
        EXPECT_EQ(groups[0]->video.height, 576);
        EXPECT_EQ(groups[0]->video.pixelFormat, AV_PIX_FMT_BGRA);
        EXPECT_EQ(av_q2d(groups[0]->video.frameRate), 25.0);
        ASSERT_EQ(groups[0]->tracks().size(), 1u);
        const auto& clips = groups[0]->tracks()[0]->clips();
        // Each picture's media range equals its timeline range, so a still picture is read over
        // exactly the span it is shown.
        const struct {
            QString path;
            REFERENCE_TIME start, stop;
        } want[] = {{a, 0, 50'000'000}, {b, 50'000'000, 75'000'000}, {c, 75'000'000, 175'000'000}};
        ASSERT_EQ(clips.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(clips[i]->source, QFile::encodeName(want[i].path).toStdString());
            EXPECT_EQ(clips[i]->start, want[i].start) << i;
            EXPECT_EQ(clips[i]->stop, want[i].stop) << i;
            EXPECT_EQ(clips[i]->mediaStart, want[i].start) << i;
            EXPECT_EQ(clips[i]->mediaStop, want[i].stop) << i;
            EXPECT_EQ(clips[i]->stretch, edit::StretchMode::PreserveAspect);
        }
        ASSERT_EQ(groups[1]->kind(), edit::CGroup::Kind::Audio);
        EXPECT_EQ(groups[1]->audio.sampleRate, 48000);
        EXPECT_EQ(groups[1]->audio.channels, 2);
        if (k.withMusic) {
            ASSERT_EQ(groups[1]->tracks().size(), 1u);
            const auto& musicClips = groups[1]->tracks()[0]->clips();
            ASSERT_EQ(musicClips.size(), 1u);
            EXPECT_EQ(musicClips[0]->start, 0);
            EXPECT_EQ(musicClips[0]->stop, 175'000'000); // the 30 s are cut
            EXPECT_EQ(musicClips[0]->mediaStop, 175'000'000);
        } else {
            // Without music the audio group still exists but has no tracks, which keeps the engine
            // at two output pins in both cases.
            EXPECT_TRUE(groups[1]->tracks().empty());
        }
        // The engine: one output pin per group, pictures first.
        ASSERT_NE(device.renderEngine, nullptr);
        // Pin 0 belongs to the video group and pin 1 to the audio group, the same order as the
        // timeline's groups.
        PinPtr video, sound;
        ASSERT_EQ(device.renderEngine->GetGroupOutputPin(0, video), S_OK);
        ASSERT_EQ(device.renderEngine->GetGroupOutputPin(1, sound), S_OK);
        // The source's first offered type on each pin must match the group's format: BGRA pictures
        // and 48 kHz sound.
        const auto vt =
            device.renderEngine->source()->outputTypes(dynamic_cast<const CPin*>(video.get()));
        const auto st =
            device.renderEngine->source()->outputTypes(dynamic_cast<const CPin*>(sound.get()));
        ASSERT_FALSE(vt.empty());
        ASSERT_FALSE(st.empty());
        EXPECT_TRUE(vt.front().isVideo());
        EXPECT_EQ(vt.front().video.pixelFormat, AV_PIX_FMT_BGRA);
        EXPECT_TRUE(st.front().isAudio());
        EXPECT_EQ(st.front().audio.sampleRate, 48000);
    }
}

// Each case gives the index of the first selected slide (-1 for none) and where the new picture
// must land: at the front with none selected, otherwise right after the selected one.
TEST_F(SlideShow, NewPicturesGoAfterTheFirstSelectedSlideOrToTheFront) {
    const QString p0 = Picture("p0.png", 8, 8, Qt::red);
    const QString p1 = Picture("p1.png", 8, 8, Qt::green);
    const QString p2 = Picture("p2.png", 8, 8, Qt::blue);
    const QString added = Picture("neu.png", 8, 8, Qt::white);
    const struct {
        int selected; // the first selected slide, -1 none
        int at;       // where the new one lands
    } cases[] = {{-1, 0}, {0, 1}, {1, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        // Starts each case without a saved list, so the constructor reads nothing left over from
        // the previous case.
        QFile::remove(SettingsFile());
        CSlideShowSrcDev device(SettingsFile());
        device.slides = {{p0, 5}, {p1, 5}, {p2, 5}};
        device.InsertSlide(c.selected, added);
        ASSERT_EQ(device.slides.size(), 4u);
        EXPECT_EQ(device.slides[static_cast<std::size_t>(c.at)].picturePath, added);
        // A new slide gets the default duration of 5 s whatever its neighbours have.
        EXPECT_EQ(device.slides[static_cast<std::size_t>(c.at)].duration, 5.0f);
        // The others keep their order.
        QStringList rest;
        for (const auto& s : device.slides)
            if (s.picturePath != added)
                rest << QFileInfo(s.picturePath).fileName();
        EXPECT_EQ(rest, QStringList({"p0.png", "p1.png", "p2.png"}));
    }
}

// Worked example: b goes in first, then a goes to the front, giving a, b. Only b gets 2.5 s, so a
// is written with the default "5.00". Durations are written with two decimals, and the audio
// element follows the slides.
TEST_F(SlideShow, TheFileHoldsTheListInItsLayoutAndEveryChangeIsSavedAtOnce) {
    const QString a = Picture("eins.png", 8, 8, Qt::red);
    const QString b = Picture("zwei.jpg", 8, 8, Qt::green);
    {
        CSlideShowSrcDev device(SettingsFile());
        device.InsertSlide(-1, b);
        device.InsertSlide(-1, a);
        device.SetDuration(1, 2.5f);
        device.SetMusic("/musik/lied.mp3");
        // Saved before the device goes: a crash now loses nothing.
        const QByteArray want = "<?xml version=\"1.0\"?>\n"
                                "<slideshow>\n"
                                "    <slide source=\"" +
                                QFile::encodeName(a) +
                                "\" duration=\"5.00\"/>\n"
                                "    <slide source=\"" +
                                QFile::encodeName(b) +
                                "\" duration=\"2.50\"/>\n"
                                "    <audio source=\"/musik/lied.mp3\"/>\n"
                                "</slideshow>\n";
        // Read while the device is still alive, which proves that each call saved the file and
        // that nothing waits for the destructor.
        EXPECT_EQ(ReadAll(SettingsFile()), want);
        // RemoveSlides takes a list of indices; index 0 here is a, the "eins.png" slide.
        device.RemoveSlides({0});
        EXPECT_FALSE(ReadAll(SettingsFile()).contains("eins.png"));
    }
    // A fresh device on the same file reads back the one remaining slide, its 2.5 s and the music
    // path.
    CSlideShowSrcDev again(SettingsFile());
    ASSERT_EQ(again.slides.size(), 1u);
    EXPECT_EQ(again.slides[0].picturePath, b);
    EXPECT_FLOAT_EQ(again.slides[0].duration, 2.5f);
    EXPECT_EQ(again.musicPath, "/musik/lied.mp3");
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(QDir(QFileInfo(SettingsFile()).absolutePath()).entryList(QDir::Files),
              QStringList{"SlideShow.xml"});
}

// Each case writes raw text into the settings file, opens a device on it and compares what was
// read. The cases show the following: a missing picture is dropped while the order of the rest is
// kept; a slide without a duration gets 5 s; only the first audio element counts. Negative, zero,
// NaN, huge or non-numeric durations fall back to 5 s. A truncated file keeps the slides completed
// before the cut. Text that is not XML, or has another root element, yields nothing. Damaged files
// are copied aside; an empty file is not treated as damaged.
TEST_F(SlideShow, ReadingTakesWhatItCanFromAnyFile) {
    const QString a = Picture("a.png", 8, 8, Qt::red);
    const QString b = Picture("b.png", 8, 8, Qt::green);
    const QByteArray pa = QFile::encodeName(a), pb = QFile::encodeName(b);
    const QByteArray gone = QFile::encodeName(test::TestHome() + "/weg.png");
    const struct {
        const char* what;
        QByteArray text;
        // Only file names are compared, since the full paths lie under the test home.
        QStringList names; // file names of the slides read
        std::vector<float> durations;
        QString music;
        // Whether the file counts as damaged, which means a ".beschaedigt" copy is left beside it
        // and exactly one error is reported.
        bool damaged;
    } cases[] = {
        {"a missing picture is dropped, the order kept",
         "<slideshow><slide source=\"" + pb + "\" duration=\"1.5\"/><slide source=\"" + gone +
             "\" duration=\"3\"/><slide source=\"" + pa + "\"/><audio source=\"m.mp3\"/>" +
             "<audio source=\"zwei.mp3\"/></slideshow>",
         {"b.png", "a.png"},
         {1.5f, 5.0f},
         "m.mp3",
         false},
        {"unusable durations take the default",
         "<slideshow><slide source=\"" + pa + "\" duration=\"-3\"/><slide source=\"" + pa +
             "\" duration=\"nan\"/><slide source=\"" + pa +
             "\" duration=\"1e30\"/><slide source=\"" + pa + "\" duration=\"0\"/><slide source=\"" +
             pa + "\" duration=\"abc\"/></slideshow>",
         {"a.png", "a.png", "a.png", "a.png", "a.png"},
         {5, 5, 5, 5, 5},
         "",
         false},
        {"cut off while written by another program",
         "<?xml version=\"1.0\"?><slideshow><slide source=\"" + pa +
             "\" duration=\"2.00\"/><slide source=\"" + pb + "\" duration=\"7.00\"/><slide sou",
         {"a.png", "b.png"},
         {2, 7},
         "",
         true},
        {"not XML at all", "\x01\x02 kein XML <<<>>> \xff", {}, {}, "", true},
        {"another root element",
         "<playlist><slide source=\"" + pa + "\"/></playlist>",
         {},
         {},
         "",
         true},
        {"an empty file", "", {}, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(SettingsFile(), c.text);
        // Removes the copy a previous case may have made, so the existence check reflects this
        // case alone.
        QFile::remove(SettingsFile() + ".beschaedigt");
        int errorsBefore = 0;
        {
            // The error list is read under the reporter's own mutex, both here and after reading;
            // the difference is this case's count.
            std::lock_guard lock(reporter->mutex);
            errorsBefore = static_cast<int>(reporter->errors.size());
        }
        CSlideShowSrcDev device(SettingsFile());
        QStringList names;
        std::vector<float> durations;
        for (const auto& s : device.slides) {
            names << QFileInfo(s.picturePath).fileName();
            durations.push_back(s.duration);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(durations, c.durations);
        EXPECT_EQ(device.musicPath, c.music);
        // A damaged file is kept aside and the user told once.
        EXPECT_EQ(QFileInfo::exists(SettingsFile() + ".beschaedigt"), c.damaged);
        std::lock_guard lock(reporter->mutex);
        // One error per damaged file and none otherwise, so a damaged file is reported once rather
        // than per bad element.
        EXPECT_EQ(static_cast<int>(reporter->errors.size()) - errorsBefore, c.damaged ? 1 : 0);
    }
}

// The first device saves a list holding only a. The child then changes the list and is killed with
// SIGKILL. The parent checks that the change is on disk although no destructor or exit handler ran
// in the child.
TEST_F(SlideShow, AChangeSurvivesAKillRightAfterIt) {
    const QString a = Picture("a.png", 8, 8, Qt::red);
    const QString b = Picture("b.png", 8, 8, Qt::green);
    {
        CSlideShowSrcDev device(SettingsFile());
        device.InsertSlide(-1, a);
    }
    // The pipe lets the parent wait until the child has finished both changes before it kills the
    // child.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The program changes the list and is killed before it ends.
        auto* device = new CSlideShowSrcDev(SettingsFile());
        // With slide 0 selected, b lands at index 1, after a; the duration change then targets b.
        device->InsertSlide(0, b);
        device->SetDuration(1, 7.0f);
        const char done = 1;
        (void)!::write(ready[1], &done, 1);
        // The child waits here until the SIGKILL arrives, so it never returns into the test
        // framework.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checks that the child really died by the signal and did not exit on its own.
    ASSERT_TRUE(WIFSIGNALED(status));

    CSlideShowSrcDev device(SettingsFile());
    ASSERT_EQ(device.slides.size(), 2u);
    EXPECT_EQ(device.slides[1].picturePath, b);
    EXPECT_FLOAT_EQ(device.slides[1].duration, 7.0f);

    // A writer killed before its rename leaves its temporary file; the next
    // save takes an old one away and leaves a fresh one (another writer's).
    const QString stale = SettingsFile() + ".a1B2c3";
    const QString fresh = SettingsFile() + ".d4E5f6";
    WriteAll(stale, "<slideshow><sli");
    WriteAll(fresh, "<slideshow><sli");
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // The modification time is set an hour back, so the next save treats this file as abandoned.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime));
    old.close();
    // Any saving change triggers the cleanup; the duration value itself does not matter here.
    device.SetDuration(0, 3.0f);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(fresh));
}

// Worked example: the child may write files of at most the old file's size plus 40 bytes. One more
// slide element with its absolute path already exceeds that, so every one of the 20 saves must
// fail. The list in memory still grows to 1 + 20 = 21 slides.
TEST_F(SlideShow, AFullDiskLeavesTheOldFileWhole) {
    // The disk fills while the file is written: a child process may write
    // no more than a few hundred bytes per file (its other limits stay).
    const QString a = Picture("a.png", 8, 8, Qt::red);
    {
        CSlideShowSrcDev device(SettingsFile());
        device.InsertSlide(-1, a);
    }
    const QByteArray before = ReadAll(SettingsFile());
    ASSERT_FALSE(before.isEmpty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
        // process, so the save code sees the failure.
        std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of killing
        rlimit limit{static_cast<rlim_t>(before.size() + 40),
                     static_cast<rlim_t>(before.size() + 40)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        {
            CSlideShowSrcDev device(SettingsFile());
            for (int i = 0; i < 20; ++i)
                device.InsertSlide(0, a);
            // The failed save must leave a message naming the settings file. If it does not, the
            // child prints what it has so the parent's failure shows the reason.
            const bool told = !device.lastSaveError().isEmpty() &&
                              device.lastSaveError().contains("SlideShow.xml");
            if (!told)
                std::fprintf(stderr, "save error: %s, size %lld\n",
                             qPrintable(device.lastSaveError()),
                             static_cast<long long>(QFileInfo(SettingsFile()).size()));
            ::_exit(told && device.slides.size() == 21 ? 0 : 3);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was not reported";
    // The old file must be byte for byte what it was before the child started.
    EXPECT_EQ(ReadAll(SettingsFile()), before) << ReadAll(SettingsFile()).constData() << "\n----\n"
                                               << before.constData();
    // A failed save must not leave a partial temporary file beside the settings file.
    EXPECT_EQ(QDir(QFileInfo(SettingsFile()).absolutePath()).entryList(QDir::Files),
              QStringList{"SlideShow.xml"});
}

namespace {

// Adds a computer target that writes mp4 into its own output folder, plus a standard list of three
// pictures with music.
class SlideShowConversion : public SlideShow {
protected:
    // Picks the handler whose extension is "mp4" and its first profile. If several handlers match,
    // the last one wins; if none matches, the target keeps its current handler.
    void SetUp() override {
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
        for (std::size_t i = 0; i < target.handlers().size(); ++i)
            if (target.handlers()[i]->GetExtension() == "mp4") {
                target.setCurrentHandler(static_cast<int>(i));
                target.currentHandler()->SelectProfile(0); // the handheld's profile
            }
    }
    // Three pictures (landscape, portrait, PNG with a transparent half) of
    // 5, 2.5 and 10 seconds and 30 s of music.
    void FillList(CSlideShowSrcDev& device) {
        // Worked example: 5 + 2.5 + 10 gives 17.5 s of pictures against 30 s of music, so the
        // music must be cut. The portrait picture is taller than wide, so it needs side bars in a
        // landscape frame.
        const QString landscape = Picture("quer.jpg", 640, 360, Qt::red);
        const QString portrait = Picture("hoch.png", 300, 600, Qt::green);
        QImage glass(400, 300, QImage::Format_ARGB32);
        glass.fill(Qt::transparent);
        // Fills the right half, x from 200 to 400, with blue and leaves the left half transparent.
        QPainter(&glass).fillRect(200, 0, 200, 300, Qt::blue);
        const QString transparent = test::TestHome() + "/glas.png";
        ASSERT_TRUE(glass.save(transparent));
        device.slides = {{landscape, 5.0f}, {portrait, 2.5f}, {transparent, 10.0f}};
        device.SetMusic(QString::fromStdString(
            test::WaveFile("musik.wav", 30, 44100, 2, [](std::int64_t i, int) {
                return 0.3 * std::sin(i * 2 * M_PI * 440 / 44100);
            })));
    }

    // Settings made in SetUp stay on this member for the whole test.
    CComputerTgtDev target;
    QString outDir;
};

} // namespace

TEST_F(SlideShowConversion, TheWholeListBecomesOneMovieWithTheMusic) {
    CSlideShowSrcDev device(SettingsFile());
    FillList(device);
    // Given paths and an empty selection change nothing: the list is one title.
    const QStringList ignored = {"/irgendwo/anders.avi"};
    // Both a null path list and a list naming an unrelated file must give the same single task.
    // The show is always converted whole, as one title named "Diashow" with no source path.
    for (const QStringList* paths : {static_cast<const QStringList*>(nullptr), &ignored}) {
        TaskList tasks;
        ASSERT_TRUE(device.CreateTasks(tasks, &target, paths));
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks.front()->GetTitleName(), "Diashow");
        EXPECT_TRUE(tasks.front()->GetSourcePath().isEmpty());
        EXPECT_FALSE(tasks.front()->IsAudioOnly());
    }
    TaskList tasks;
    ASSERT_TRUE(device.CreateTasks(tasks, &target, nullptr));
    // The reference points into tasks, so tasks must outlive every use of task below.
    CTranscodeTask& task = *tasks.front();
    // A later build (a preview, another task) leaves the queued task's graph alone.
    ASSERT_EQ(device.BuildTimeline(), S_OK);
    ASSERT_TRUE(task.Start()) << task.GetFailureReason().toStdString();
    ASSERT_EQ(device.BuildTimeline(), S_OK); // and the running one too
    const auto run = test::RunTask(task);
    ASSERT_TRUE(run.finished);
    ASSERT_FALSE(task.HasFailed()) << task.GetFailureReason().toStdString();

    const QString file = task.GetOutputFile();
    EXPECT_EQ(QFileInfo(file).fileName(), "Diashow.mp4");
    const auto probed = test::Probe(file);
    ASSERT_TRUE(probed.has_value());
    // 17.5 s, the sum of the three durations.
    EXPECT_NEAR(probed->duration, 17.5, 0.1);
    ASSERT_NE(probed->stream("audio"), nullptr);
    EXPECT_EQ(probed->stream("audio")->codec, "aac");
    ASSERT_NE(probed->stream("video"), nullptr);
    const auto lengths = test::MeasureLengths(file);
    ASSERT_TRUE(lengths.has_value());
    // The audio is as long as the pictures, not the 30 s of the music file.
    EXPECT_NEAR(lengths->audioSeconds, 17.5, 0.1); // the music is cut at the end
    EXPECT_NEAR(lengths->videoSeconds, 17.5, 0.1);

    // The pictures in order; the portrait one with black bars left and right.
    const struct {
        double at;
        test::Rgb centre;
        bool barsAtTheSides;
    } frames[] = {{2.0, {255, 0, 0}, false}, {6.0, {0, 255, 0}, true}, {12.0, {0, 0, 255}, false}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.at);
        const auto picture = test::PictureAt(file, f.at);
        ASSERT_NE(picture, nullptr);
        const test::Rgb mid = test::MeanColor(picture.get(), 0.45, 0.4, 0.55, 0.6);
        // The transparent picture has no single centre colour, so its two halves are checked
        // separately instead.
        if (f.at == 12.0) {
            // The transparent half of the last picture is black, the other blue.
            const test::Rgb right = test::MeanColor(picture.get(), 0.6, 0.4, 0.8, 0.6);
            EXPECT_GT(right.b, 180);
            EXPECT_LT(right.r + right.g, 50);
            const test::Rgb left = test::MeanColor(picture.get(), 0.2, 0.4, 0.4, 0.6);
            EXPECT_LT(left.r + left.g + left.b, 40);
            continue;
        }
        // A tolerance of 40 per channel leaves room for the lossy video coding.
        EXPECT_NEAR(mid.r, f.centre.r, 40);
        EXPECT_NEAR(mid.g, f.centre.g, 40);
        EXPECT_NEAR(mid.b, f.centre.b, 40);
        if (f.barsAtTheSides) {
            // Two strips near the left and right edges must be nearly black, which is where the
            // aspect-preserving stretch puts the bars of the portrait picture.
            for (double x0 : {0.06, 0.8}) {
                const test::Rgb bar = test::MeanColor(picture.get(), x0, 0.3, x0 + 0.14, 0.7);
                EXPECT_LT(bar.r + bar.g + bar.b, 30) << x0;
            }
        }
    }
}

// The clip sources show which reader handles each picture. A WBMP file is replaced by another
// source, decoded by Qt, while WebP and the palette PNG are passed straight through. The rendered
// frames then prove that all three pictures appear.
TEST_F(SlideShowConversion, PicturesTheEngineCannotReadAreDecodedByQt) {
    // WBMP: Qt's plugins read it, the engine's reader does not.
    QImage mono(160, 120, QImage::Format_Mono);
    mono.fill(1);
    const QString wbmp = test::TestHome() + "/schwarzweiss.wbmp";
    // Skips the test when this machine's Qt cannot write WBMP, since there is then nothing to
    // convert.
    if (!QImageWriter::supportedImageFormats().contains("wbmp") || !mono.save(wbmp, "wbmp"))
        GTEST_SKIP() << "Qt's WBMP plugin is not installed (qt6-image-formats-plugins)";
    const QString webp = Picture("bild.webp", 160, 120, Qt::red, "webp");
    // A picture with a palette (8-bit PNG), which the engine reads itself.
    QImage indexed(160, 120, QImage::Format_Indexed8);
    // Index 1 of the colour table is yellow, and the whole picture is filled with it.
    indexed.setColorTable({qRgb(0, 0, 255), qRgb(255, 255, 0)});
    indexed.fill(1);
    const QString palette = test::TestHome() + "/palette.png";
    ASSERT_TRUE(indexed.save(palette));
    CSlideShowSrcDev device(SettingsFile());
    device.slides = {{wbmp, 1.0f}, {webp, 1.0f}, {palette, 1.0f}};
    ASSERT_EQ(device.BuildTimeline(), S_OK);
    const auto& clips = device.timeline->groups()[0]->tracks()[0]->clips();
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[2]->source, QFile::encodeName(palette).toStdString());
    // The clip must not point at the WBMP file itself, since the engine could not read it.
    EXPECT_NE(clips[0]->source, QFile::encodeName(wbmp).toStdString()) << "not decoded by Qt";
    EXPECT_EQ(clips[1]->source, QFile::encodeName(webp).toStdString()) << "the engine reads WebP";
    TaskList tasks;
    ASSERT_TRUE(device.CreateTasks(tasks, &target, nullptr));
    ASSERT_TRUE(tasks.front()->Start());
    ASSERT_TRUE(test::RunTask(*tasks.front()).finished);
    ASSERT_FALSE(tasks.front()->HasFailed()) << tasks.front()->GetFailureReason().toStdString();
    // Each slide lasts 1 s, so 0.5 s, 1.5 s and 2.5 s fall in the first, second and third picture.
    const auto picture = test::PictureAt(tasks.front()->GetOutputFile(), 0.5);
    ASSERT_NE(picture, nullptr);
    const test::Rgb mid = test::MeanColor(picture.get(), 0.4, 0.4, 0.6, 0.6);
    EXPECT_GT(mid.r + mid.g + mid.b, 600) << "the white picture is missing";
    const auto red = test::PictureAt(tasks.front()->GetOutputFile(), 1.5);
    ASSERT_NE(red, nullptr);
    const test::Rgb r = test::MeanColor(red.get(), 0.4, 0.4, 0.6, 0.6);
    EXPECT_GT(r.r, 200);
    EXPECT_LT(r.g + r.b, 60);
    const auto yellow = test::PictureAt(tasks.front()->GetOutputFile(), 2.5);
    ASSERT_NE(yellow, nullptr);
    const test::Rgb y = test::MeanColor(yellow.get(), 0.4, 0.4, 0.6, 0.6);
    EXPECT_GT(y.r + y.g, 400);
    EXPECT_LT(y.b, 60);
}

// With no slides, CreateTasks reports failure and adds nothing to the list.
TEST_F(SlideShowConversion, AnEmptyListMakesNoTask) {
    CSlideShowSrcDev device(SettingsFile());
    TaskList tasks;
    EXPECT_FALSE(device.CreateTasks(tasks, &target, nullptr));
    EXPECT_TRUE(tasks.empty());
}

namespace {

using test::Finished;

// The program from the terminal of a machine without a display.
Finished RunFlickport(const QStringList& args) {
    // Starts the built program as a separate process with an environment that has no display, and
    // returns its exit code and output.
    return test::RunProgram(QStringLiteral(ZEVLO_FLICKPORT), args, test::NoDisplayEnvironment());
}

} // namespace

// The list is saved where the program looks at start. The test then checks the terminal listing, a
// conversion naming one title, and the refusal of an empty show.
TEST_F(SlideShowConversion, TheTerminalListsTheSlidesAndConvertsTheWholeShow) {
    // The list as the program at its last start left it.
    {
        CSlideShowSrcDev device(DefaultSlideShowPath());
        FillList(device);
        ASSERT_TRUE(device.Save());
    }
    Finished f = RunFlickport({"--source=Diashow", "--list"});
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    // The listing gives one line per slide: its number counting from 1, its file name and its
    // duration with two decimals.
    EXPECT_EQ(f.out, "1\tquer.jpg\tDauer: 5.00 Sekunden\n"
                     "2\thoch.png\tDauer: 2.50 Sekunden\n"
                     "3\tglas.png\tDauer: 10.00 Sekunden\n");

    // Naming one title still converts the whole show.
    const QString out = test::TestHome() + "/Ziel";
    // "--titles=2" names only the second slide, yet the output is the whole 17.5 s show in a
    // single file.
    f = RunFlickport({"--source=Diashow", "--titles=2", "--sendto=Arbeitsplatz", "--format=mp4",
                      "--profile=0", "--output-folder=" + out});
    EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"Diashow.mp4"});
    const auto probed = test::Probe(out + "/Diashow.mp4");
    ASSERT_TRUE(probed.has_value());
    EXPECT_NEAR(probed->duration, 17.5, 0.1);
    ASSERT_NE(probed->stream("audio"), nullptr);
    EXPECT_EQ(probed->stream("audio")->codec, "aac");

    // An empty show has nothing to convert, and says so.
    {
        CSlideShowSrcDev device(DefaultSlideShowPath());
        device.slides.clear();
        ASSERT_TRUE(device.Save());
    }
    f = RunFlickport({"--source=Diashow", "--sendto=Arbeitsplatz", "--output-folder=" + out});
    // Exit code 1 with a message on stderr. The file from the previous run stays and no new file
    // appears.
    EXPECT_EQ(f.exitCode, 1) << f.err.toStdString();
    EXPECT_FALSE(f.err.isEmpty());
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"Diashow.mp4"});
}

namespace {

// Answers the page's file dialogs and modal dialogs for the user, and puts
// the real ones back afterwards.
class PageAnswers {
public:
    // Keeps the page's current file chooser and dialog runner, then installs a chooser that
    // records each filter string and returns nextFile. An empty nextFile stands for a cancelled
    // dialog.
    PageAnswers()
        : chooser_(CSlideShowSrcPage::FileChooser()), runner_(CSlideShowSrcPage::DialogRunner()) {
        // The lambda captures this, so this object must outlive every file dialog the page opens.
        CSlideShowSrcPage::FileChooser() = [this](QWidget*, const QString&, const QString& f) {
            filters << f;
            return nextFile;
        };
    }
    // Restores both hooks, including a dialog runner that the test replaced meanwhile, so later
    // tests see the page's normal dialogs.
    ~PageAnswers() {
        CSlideShowSrcPage::FileChooser() = chooser_;
        CSlideShowSrcPage::DialogRunner() = runner_;
    }
    QString nextFile;
    QStringList filters;

private:
    std::function<QString(QWidget*, const QString&, const QString&)> chooser_;
    std::function<int(QDialog&)> runner_;
};

// File names of the slides in list order, used to compare the device's list without full paths.
QStringList RowNames(const CSlideShowSrcDev& device) {
    QStringList names;
    for (const auto& s : device.slides)
        names << QFileInfo(s.picturePath).fileName();
    return names;
}

} // namespace

// Drives the page the way a user would: it lists the slides, adds pictures, edits durations,
// deletes slides and sets the music. Every change must already be saved when a new device reads
// the file at the end.
TEST_F(SlideShow, ThePageListsTheSlidesAndEditsTheList) {
    const QString a = Picture("a.png", 160, 120, Qt::red);
    const QString b = Picture("b.jpg", 120, 160, Qt::green);
    const QString c = Picture("c.bmp", 100, 100, Qt::blue);
    CSlideShowSrcDev device(SettingsFile());
    device.slides = {{a, 5.0f}, {b, 2.5f}};
    device.musicPath = "/musik/lied.mp3";
    PageAnswers answers;
    CSlideShowSrcPage page(device);
    page.show();
    page.FillSlideList();
    CMediaListCtrl& list = *page.slideList();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.row(1).text, "b.jpg\nDauer:\t2.50 Sekunden");
    EXPECT_EQ(page.musicBox()->text(), "/musik/lied.mp3");
    // 64 x 48 pictures of the files.
    const QImage thumb = list.row(0).picture.image;
    ASSERT_EQ(thumb.size(), QSize(64, 48));
    EXPECT_EQ(QColor(thumb.pixel(32, 24)), QColor(Qt::red));

    // A picture goes to the front with nothing highlighted, after the first
    // highlighted slide otherwise.
    answers.nextFile = c;
    page.OnAddPicture();
    EXPECT_EQ(RowNames(device), QStringList({"c.bmp", "a.png", "b.jpg"}));
    // The first filter lists the formats the engine reads; later filters add the ones only Qt
    // decodes, and "All files" comes last.
    EXPECT_TRUE(answers.filters.last().startsWith(
        "Alle unterstützten Formate (*.bmp *.jpg *.png);;Bitmap files (*.bmp)"))
        << answers.filters.last().toStdString();
    EXPECT_TRUE(
        answers.filters.last().contains("(*.jpeg *.webp *.tif *.tiff *.gif);;All files (*.*)"))
        << answers.filters.last().toStdString();
    // Here rows 1 and 2 are highlighted, and the result shows c landing after row 1, the first of
    // them.
    list.SetFocusedRow(1);
    list.SelectRow(2);
    page.OnAddPicture();
    EXPECT_EQ(RowNames(device), QStringList({"c.bmp", "a.png", "c.bmp", "b.jpg"}));
    EXPECT_EQ(list.rowCount(), 4);
    answers.nextFile.clear(); // cancelled
    page.OnAddPicture();
    EXPECT_EQ(list.rowCount(), 4);

    // The duration dialog on a double click: below 1 is 1.
    const struct {
        const char* typed;
        float stored;
    } durations[] = {{"7", 7}, {"0", 1}, {"-4", 1}, {"Quatsch", 1}, {"12 Sekunden", 12}};
    for (const auto& d : durations) {
        SCOPED_TRACE(d.typed);
        // Stands in for the modal loop. It checks that the dialog is the slide properties dialog
        // with a range of 1 to 100, types the text and accepts.
        CSlideShowSrcPage::DialogRunner() = [&](QDialog& dlg) {
            auto* props = dynamic_cast<CSlidePropertiesDlg*>(&dlg);
            EXPECT_NE(props, nullptr);
            if (!props)
                return int(QDialog::Rejected);
            EXPECT_EQ(props->spin()->minimum(), 1);
            EXPECT_EQ(props->spin()->maximum(), 100);
            props->numberBox()->setText(d.typed);
            props->accept();
            return props->result();
        };
        list.SetFocusedRow(3);
        // The double click on row 3 (b.jpg) opens the duration dialog through the runner above.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.RowRect(3).center());
        EXPECT_EQ(device.slides[3].duration, d.stored);
        EXPECT_TRUE(
            list.row(3).text.endsWith(QString::asprintf("%.2f Sekunden", double(d.stored))));
    }

    // The delete key removes the highlighted slides, not files.
    list.SetFocusedRow(0);
    list.SelectRow(2);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(RowNames(device), QStringList({"a.png", "b.jpg"}));
    // Only the list entry goes; the picture file stays on disk.
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_EQ(list.rowCount(), 2);

    // Music from the dialog, and none once the box is emptied.
    answers.nextFile = "/musik/anderes.wav";
    page.OnMusic();
    EXPECT_EQ(device.musicPath, "/musik/anderes.wav");
    EXPECT_EQ(page.musicBox()->text(), "/musik/anderes.wav");
    EXPECT_TRUE(answers.filters.last().startsWith(
        "Alle unterstützte Dateien (*.wav *.mp3 *.aac *.mp4 *.m4a);;Wave Audio-Dateien (*.wav)"));
    // Clearing the box and finishing the edit removes the music from the device.
    page.musicBox()->setText("");
    emit page.musicBox()->editingFinished();
    EXPECT_TRUE(device.musicPath.isEmpty());
    // Every change is in the file already.
    CSlideShowSrcDev saved(SettingsFile());
    EXPECT_EQ(RowNames(saved), QStringList({"a.png", "b.jpg"}));
    EXPECT_TRUE(saved.musicPath.isEmpty());
}

// Plays a 1 s red picture followed by a 30 s blue one, with sound paced in real time. The test
// watches the centre of the dialog's video area change colour, then checks that pressing the stop
// button closes the dialog and stops the graph.
TEST_F(SlideShow, ThePreviewPlaysIntoItsDialogUntilStoppIsPressed) {
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::RealTime);
    InstallVideoSurface();
    const QString red = Picture("rot.png", 320, 240, Qt::red);
    const QString blue = Picture("blau.png", 320, 240, Qt::blue);
    CSlideShowSrcDev device(SettingsFile());
    device.slides = {{red, 1.0f}, {blue, 30.0f}};
    device.musicPath = QString::fromStdString(
        test::WaveFile("musik.wav", 40, 48000, 2, [](std::int64_t, int) { return 0.1; }));
    CSlideShowSrcPage page(device);
    {
        // A separate file keeps the empty show from overwriting the settings file used by the page
        // above.
        CSlideShowSrcDev empty(test::TestHome() + "/leer.xml");
        CSlideShowSrcPage nothing(empty);
        EXPECT_EQ(nothing.MakePreview(), nullptr) << "an empty show has nothing to play";
    }
    auto dlg = page.MakePreview();
    ASSERT_NE(dlg, nullptr);
    dlg->show();
    const QRect area = dlg->videoArea()->geometry();
    // Processes pending events before each grab so newly delivered frames are painted.
    auto colourAt = [&](QPoint p) {
        QApplication::processEvents();
        return QColor(dlg->grab().toImage().pixel(p));
    };
    // Polls the centre colour until the test passes or the time runs out.
    auto waitFor = [&](auto wanted, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            if (wanted(colourAt(area.center())))
                return true;
        return false;
    };
    // The first picture, then the second as the show plays on.
    EXPECT_TRUE(waitFor([](QColor c) { return c.red() > 200 && c.blue() < 60; }, 5000))
        << "no red picture drawn";
    // Blue must appear within 5 s after red, so the show moves on by itself after the 1 s slide.
    EXPECT_TRUE(waitFor([](QColor c) { return c.blue() > 200 && c.red() < 60; }, 5000))
        << "the show does not go on";
    auto graph = dlg->graph();
    auto control = query<IMediaControl>(graph);
    ASSERT_NE(control, nullptr);
    FilterState state = FilterState::Stopped;
    // Still running, since the blue slide lasts 30 s and the music 40 s.
    ASSERT_EQ(control->GetState(1000, state), S_OK);
    EXPECT_EQ(state, FilterState::Running);

    QElapsedTimer closing;
    closing.start();
    QTest::mouseClick(dlg->stopButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Closing must take under 2 s, far less than what remains of the show.
    EXPECT_LT(closing.elapsed(), 2000);
    ASSERT_EQ(control->GetState(1000, state), S_OK);
    EXPECT_EQ(state, FilterState::Stopped);
    // The dialog is destroyed before the video output factory is cleared, so later tests start
    // without the factory.
    dlg.reset();
    SetVideoOutputFactory(nullptr);
}
