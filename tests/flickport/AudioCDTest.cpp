/*
 * Exercises the Audio CD source device without its page: listing drives and tracks, making
 * transcode tasks for the computer target and running them, and opening CD images. The fixture
 * points a computer target at an out folder. selectFormat picks the target's handler by extension,
 * and one of its profiles, before tasks are made. Tracks are addressed as a drive or image path, a
 * colon and a zero-based track index. The fake drives expose a lock count and held(), so each test
 * also checks that no drive stays held; errors are collected by a scoped reporter.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/AudioCDSrcDev.h"
#include "support/CdFixtures.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zevlo;
using tools::CdImageTrack;

namespace {

class AudioCD : public ::testing::Test, private test::FlickportReady {
protected:
    // Runs before each test, so the out folder under the test home exists before any task writes
    // to it.
    void SetUp() override {
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
    }
    // Makes the first handler whose extension matches the current one and selects the given
    // profile on it. Returns null when no handler has that extension, which the tests assert
    // against.
    CTargetHandler* selectFormat(const QString& ext, int profile) {
        for (std::size_t i = 0; i < target.handlers().size(); ++i)
            if (target.handlers()[i]->GetExtension() == ext) {
                target.setCurrentHandler(static_cast<int>(i));
                target.currentHandler()->SelectProfile(profile);
                return target.currentHandler();
            }
        return nullptr;
    }

    test::FakeCdDrives drives;
    test::ScopedReporter reporter;
    CComputerTgtDev target;
    QString outDir;
};

// Tracks of known tones and lengths: 1.4 s, 2.2 s, 0.8 s.
const std::vector<CdImageTrack> kThreeTracks = {{105, 440.0}, {165, 1000.0}, {60, 3000.0}};

} // namespace

TEST_F(AudioCD, TwelveTracksListWithTheirLengthsTheLastToTheLeadOut) {
    // Twelve tracks; the seventh is 4 min 5.9 s of silence (a hole in the
    // BIN file), the last 3.5 s.
    std::vector<CdImageTrack> tracks;
    for (int i = 0; i < 12; ++i)
        tracks.push_back({75 + 20 * i, 200.0 + 50 * i});
    // Track 7 becomes 4:05.9 of silence. At 75 sectors per second that is about 18442 sectors,
    // listed as 04:05 because the text drops part seconds.
    tracks[6] = {tools::SecondsToSectors(4 * 60 + 5.9), 0};
    tracks[11] = {tools::SecondsToSectors(3.5), 880};
    const QString image = test::MakeCdImage("disc/zwoelf.cue", tracks);
    auto drive = drives.Add("/dev/sr-test0", image);

    CAudioCDSrcDev device;
    device.RefreshDrives();
    ASSERT_EQ(device.drives, QStringList{"/dev/sr-test0 (Audio-CD)"});
    ASSERT_EQ(device.GetDriveRoot(), "/dev/sr-test0");
    ASSERT_TRUE(device.ReadTracks());
    ASSERT_EQ(device.trackTexts.size(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(device.trackSectors[i], tracks[i].sectors);
        // The expected text drops part seconds: track 1 has 75 sectors, so 1 s, shown as 00:01.
        const int seconds = tracks[i].sectors / 75;
        EXPECT_EQ(device.trackTexts[i], QString::asprintf("Spur %d\nLänge:\t%02d:%02d", i + 1,
                                                          seconds / 60, seconds % 60));
    }
    EXPECT_EQ(device.trackTexts[6], "Spur 7\nLänge:\t04:05");
    // The last track is measured up to the lead-out: 3.5 s, 262 sectors.
    EXPECT_EQ(device.trackSectors[11], 262);
    // 262 sectors are 3.49 s, so the text shows 00:03.
    EXPECT_EQ(device.trackTexts[11], "Spur 12\nLänge:\t00:03");
    // The tray was locked for the reading of the table of contents only.
    EXPECT_EQ(drive->locks, 1);
    EXPECT_EQ(drive->held(), 0);
    // The reader is closed again once the table of contents has been read.
    EXPECT_FALSE(device.cdReader.IsOpen());

    // The disc taken out: no tracks, no message, still nothing locked.
    drive->inserted = false;
    // After this command the device lists the drive as having no disc, with no tracks.
    device.OnDeviceCommand(103, 0);
    EXPECT_EQ(device.drives, QStringList{"/dev/sr-test0 (keine Disk)"});
    EXPECT_TRUE(device.trackTexts.isEmpty());
    EXPECT_EQ(drive->held(), 0);
    drive->inserted = true;
    // With the disc back, the other command lists all twelve tracks again.
    device.OnDeviceCommand(102, 0);
    EXPECT_EQ(device.trackTexts.size(), 12);
    EXPECT_TRUE(reporter->errors.isEmpty());
}

TEST_F(AudioCD, TrackTwoRipsBitExactToWaveAndTimedToMp3AndM4a) {
    const QString image = test::MakeCdImage("cd.cue", kThreeTracks);
    auto drive = drives.Add("/dev/sr-test0", image);
    // Index 1 is the second track: 165 sectors of 2352 bytes each.
    const QByteArray pcm = test::TrackBytes(image, kThreeTracks, 1);
    ASSERT_EQ(pcm.size(), 165 * 2352);
    // 165 / 75 = 2.2 s, the length that every format's output is measured against.
    const double seconds = 165 / 75.0;

    CAudioCDSrcDev device;
    device.RefreshDrives();
    ASSERT_TRUE(device.ReadTracks());
    // TrackSourcePath builds, for a zero-based track, the path that CreateTasks takes.
    const QStringList paths = {device.TrackSourcePath(1)};
    ASSERT_EQ(paths.front(), "/dev/sr-test0:1");

    struct Case {
        const char* ext;
        int profile;
        const char* codec;
    } cases[] = {{"wav", 1, "pcm_s16le"}, {"mp3", 1, "mp3"}, {"m4a", 0, "aac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        ASSERT_NE(selectFormat(c.ext, c.profile), nullptr);
        TaskList tasks;
        // Each pass makes a fresh task for the same path, using the format just selected.
        ASSERT_TRUE(device.CreateTasks(tasks, &target, &paths));
        ASSERT_EQ(tasks.size(), 1u);
        CTranscodeTask& task = *tasks.front();
        EXPECT_EQ(task.GetTitleName(), "Audio CD - Spur 2");
        EXPECT_TRUE(task.IsAudioOnly());
        // Locks add up across passes, so only growth over this value shows that this rip locked
        // the tray.
        const int locksBefore = drive->locks;
        ASSERT_TRUE(task.Start()) << task.GetFailureReason().toStdString();
        const auto run = test::RunTask(task);
        ASSERT_TRUE(run.finished);
        ASSERT_FALSE(task.HasFailed()) << task.GetFailureReason().toStdString();
        // Progress must end within 2% of complete.
        EXPECT_NEAR(run.lastProgress, 1.0, 0.02);
        // The tray was locked while the track was read, and is free again.
        EXPECT_GT(drive->locks, locksBefore);
        EXPECT_EQ(drive->held(), 0);

        const auto out = test::Probe(task.GetOutputFile());
        ASSERT_TRUE(out.has_value()) << task.GetOutputFile().toStdString();
        ASSERT_NE(out->stream("audio"), nullptr);
        EXPECT_EQ(out->stream("audio")->codec, c.codec);
        EXPECT_EQ(out->stream("audio")->sampleRate, 44100);
        const auto lengths = test::MeasureLengths(task.GetOutputFile());
        ASSERT_TRUE(lengths.has_value());
        // The decoded sound (ffprobe's frames, without the encoder's delay
        // and padding) and, where the container states it exactly, its
        // length. An MP3's header counts whole frames of 1152 samples.
        EXPECT_NEAR(lengths->audioSeconds, seconds, 0.030);
        // MP3 is checked only by its decoded sound, because its stated length counts whole frames.
        if (QString(c.ext) != "mp3") {
            EXPECT_NEAR(out->duration, seconds, 0.030);
        }
        if (QString(c.ext) == "wav") {
            // WaveData gives the samples without the header, so they compare byte for byte with
            // the track's raw sectors.
            const QByteArray written = test::WaveData(task.GetOutputFile());
            ASSERT_EQ(written.size(), pcm.size());
            EXPECT_TRUE(written == pcm) << "the samples differ from the track's bytes";
        }
    }
}

TEST_F(AudioCD, AnUnreadableSectorFailsTheTaskWithItsReasonAndFreesTheTray) {
    const QString image = test::MakeCdImage("kratzer.cue", kThreeTracks);
    auto drive = drives.Add("/dev/sr-test0", image);
    // A scratch one second into track 2.
    drive->badSector = 105 + 75;
    CAudioCDSrcDev device;
    ASSERT_NE(selectFormat("wav", 1), nullptr);
    const QStringList paths = {"/dev/sr-test0:1"};
    TaskList tasks;
    ASSERT_TRUE(device.CreateTasks(tasks, &target, &paths));
    CTranscodeTask& task = *tasks.front();
    // Start succeeds; the read fails later, while the task runs.
    ASSERT_TRUE(task.Start());
    ASSERT_TRUE(test::RunTask(task).finished);
    EXPECT_TRUE(task.HasFailed());
    const QString reason = task.GetFailureReason();
    EXPECT_TRUE(reason.contains("Spur 2 bei 00:01")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("Sektor 180")) << reason.toStdString();
    EXPECT_EQ(drive->held(), 0);
    // Nothing that looks like a finished rip is left behind.
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files).isEmpty())
        << QDir(outDir).entryList(QDir::Files).join(' ').toStdString();
}

TEST_F(AudioCD, TheTrayIsFreedWhenTheDeviceOrARunningRipGoes) {
    const QString image = test::MakeCdImage("cd.cue", kThreeTracks);
    auto drive = drives.Add("/dev/sr-test0", image);
    {
        CAudioCDSrcDev device;
        // The open reader holds the drive; destroying the device at the end of this scope must
        // release it.
        ASSERT_TRUE(device.cdReader.Open("/dev/sr-test0"));
        EXPECT_EQ(drive->held(), 1);
    }
    EXPECT_EQ(drive->held(), 0);
    {
        CCdDrive reader;
        ASSERT_TRUE(reader.Open("/dev/sr-test0"));
        ASSERT_TRUE(reader.Open("/dev/sr-test0")); // opening again closes first
        EXPECT_EQ(drive->held(), 1);
    }
    EXPECT_EQ(drive->held(), 0);

    // A failed table of contents (no disc) leaves nothing locked either.
    drive->inserted = false;
    {
        CCdDrive reader;
        // With no disc, Open fails and leaves a reason in LastError.
        EXPECT_FALSE(reader.Open("/dev/sr-test0"));
        EXPECT_FALSE(reader.LastError().isEmpty());
    }
    EXPECT_EQ(drive->held(), 0);
    drive->inserted = true;

    // A rip cancelled while it reads (five minutes of silence take a while).
    auto longDisc = drives.Add("/dev/sr-test1",
                               test::MakeCdImage("lang.cue", {{tools::SecondsToSectors(300), 0}}));
    CAudioCDSrcDev device;
    ASSERT_NE(selectFormat("mp3", 1), nullptr);
    // Index 0 on the second drive is its only track, 300 s of silence.
    const QStringList paths = {"/dev/sr-test1:0"};
    TaskList tasks;
    ASSERT_TRUE(device.CreateTasks(tasks, &target, &paths));
    ASSERT_TRUE(tasks.front()->Start());
    // The running task holds the drive, and cancelling releases it at once, before the task is
    // destroyed.
    EXPECT_EQ(longDisc->held(), 1);
    tasks.front()->Cancel();
    EXPECT_EQ(longDisc->held(), 0);
    tasks.clear();
    // Destroying the cancelled task releases nothing more.
    EXPECT_EQ(longDisc->held(), 0);
}

TEST_F(AudioCD, DamagedImagesAreReportedInGermanAndListNothing) {
    const QString good = test::MakeCdImage("gut.cue", kThreeTracks);
    const QString bin = test::TestHome() + "/gut.bin";
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QFile cueFile(good);
    ASSERT_TRUE(cueFile.open(QIODevice::ReadOnly));
    const QByteArray cue = cueFile.readAll();
    QFile binFile(bin);
    ASSERT_TRUE(binFile.open(QIODevice::ReadOnly));
    const QByteArray data = binFile.readAll();

    const QString home = test::TestHome();
    // Cut inside the last track, off a sector boundary.
    write(home + "/halb.bin", data.left(300 * 2352 + 1000));
    // The CUE text is reused with only the file name changed, so the layout stays 105, 165 and 60
    // sectors. Track 3 starts at 270, so a file of 300 sectors plus 1000 bytes ends inside it, off
    // a boundary.
    write(home + "/halb.cue", QByteArray(cue).replace("gut.bin", "halb.bin"));
    // Cut before the third track begins.
    write(home + "/kurz.bin", data.left(150 * 2352));
    // A file of 150 sectors ends inside track 2, before track 3 begins at sector 270.
    write(home + "/kurz.cue", QByteArray(cue).replace("gut.bin", "kurz.bin"));
    // Names a BIN file that is never written.
    write(home + "/ohne.cue", QByteArray(cue).replace("gut.bin", "fehlt.bin"));
    write(home + "/muell.cue", QByteArray("\x89PNG\r\n\x1a\n\0\0garbage TRACK xx INDEX", 30));
    // An empty CUE file is reported like one with no CUE description.
    write(home + "/leer.cue", QByteArray());
    write(home + "/muell.toc", QByteArray("CD_DA\nTRACK AUDIO\nFILE \"x\" 0 99:99:99\n{{{"));
    write(home + "/muell.nrg", data.left(5000));

    struct Case {
        const char* file;
        const char* says; // part of the reason
    } cases[] = {
        {"halb.cue", "mitten in einem Sektor"},
        {"kurz.cue", "Spur 3 liegt hinter dem Ende"},
        {"ohne.cue", "verweist auf die Datei fehlt.bin, die nicht lesbar ist: Die Datei gibt es "
                     "nicht."},
        {"muell.cue", "keine CUE-Beschreibung"},
        {"leer.cue", "keine CUE-Beschreibung"},
        {"muell.toc", "kein lesbares CD-Abbild"},
        {"muell.nrg", "kein lesbares CD-Abbild"},
        {"gibtsnicht.cue", "nicht lesbar: Die Datei gibt es nicht."},
    };
    // Each case uses a fresh device and an emptied reporter, so the one failed open must give
    // exactly one message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reporter->errors.clear();
        CAudioCDSrcDev device;
        const QString path = home + "/" + c.file;
        EXPECT_FALSE(device.OpenImage(path));
        EXPECT_TRUE(device.trackTexts.isEmpty());
        // A failed open leaves no image chosen.
        EXPECT_TRUE(device.imagePath.isEmpty());
        ASSERT_EQ(reporter->errors.size(), 1);
        const QString text = reporter->errors.front();
        EXPECT_TRUE(text.startsWith("Das CD-Abbild " + path + " lässt sich nicht lesen.\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    }

    // The good image opens and lists its tracks after the drives.
    CAudioCDSrcDev device;
    ASSERT_TRUE(device.OpenImage(good));
    // The image is added after the drives and labelled with its file name.
    EXPECT_EQ(device.drives.back(), "Abbild gut.cue (Audio-CD)");
    // For an image, the drive root is the image path itself.
    EXPECT_EQ(device.GetDriveRoot(), good);
    EXPECT_EQ(device.trackTexts.size(), 3);
    // The same disc described by a cdrdao TOC file opens alike, and its
    // second track reads as the same bytes.
    write(home + "/gut.toc", "CD_DA\n"
                             "TRACK AUDIO\nFILE \"gut.bin\" 0 00:01:30\n"
                             "TRACK AUDIO\nFILE \"gut.bin\" 00:01:30 00:02:15\n"
                             "TRACK AUDIO\nFILE \"gut.bin\" 00:03:45 00:00:60\n");
    // TOC times are minutes:seconds:frames at 75 frames per second. 00:01:30 is 105 sectors and
    // 00:02:15 is 165; track 3 starts at 00:03:45, sector 270, and is 00:00:60, 60 sectors, long.
    CAudioCDSrcDev tocDevice;
    ASSERT_TRUE(tocDevice.OpenImage(home + "/gut.toc")) << reporter->errors.join(" ").toStdString();
    EXPECT_EQ(tocDevice.trackSectors, (std::vector<std::int32_t>{105, 165, 60}));
    const QString wave = home + "/spur2.wav";
    QString why;
    // Reads zero-based track 1 straight from the image into a WAVE file; anything but S_OK comes
    // with the reason in why.
    ASSERT_EQ(WriteTrackWave(home + "/gut.toc", 1, wave, why), S_OK) << why.toStdString();
    EXPECT_TRUE(test::WaveData(wave) == test::TrackBytes(good, kThreeTracks, 1));

    // A track the image does not have fails the task's start.
    ASSERT_NE(selectFormat("wav", 1), nullptr);
    // Index 3 asks for a fourth track of a three-track image; creating the task still succeeds,
    // and only Start fails.
    const QStringList paths = {good + ":3"};
    TaskList tasks;
    ASSERT_TRUE(device.CreateTasks(tasks, &target, &paths));
    EXPECT_FALSE(tasks.front()->Start());
    EXPECT_TRUE(tasks.front()->GetFailureReason().contains("keine Spur 4"))
        << tasks.front()->GetFailureReason().toStdString();
}
