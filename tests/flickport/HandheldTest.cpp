/*
 * Tests that conversion to a handheld, and movie listing from one, follow which volumes are
 * plugged, using test::FakeVolumes to make a folder count as a handheld. Each test gets a fresh
 * fixture: a reporter that gathers transfer errors, a fake power service, and a computer source
 * device used to build tasks. Clips are generated for one second under the test home, converted
 * either directly through CTranscodeTask or through the CCorvantaDoc queue polled until idle, and
 * the outputs are checked with test::Probe and ffprobe. Order matters: devices built after a plug
 * see the handheld at once, while devices that already exist only notice a plug or unplug once the
 * document broadcasts the arrival or removal command.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/SonyPSPTarget.h"
#include "flickport/conversion/SonyPSPTgtPage.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/devices/SonyPSPSource.h"
#include "flickport/devices/SonyPSPSrcPage.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/DevicePages.h"
#include "flickport/shell/MediaListCtrl.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/FakePowerService.h"
#include "support/FakeVolumes.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// Sets only the picture size and the audio rate and channels; every other generator option keeps
// its default. For example, movieOf(640, 480, 22050, 1) yields the mono 22050 Hz source of the
// first test.
tools::GeneratorOptions movieOf(int width, int height, int sampleRate = 48000, int channels = 2) {
    tools::GeneratorOptions opt;
    opt.width = width;
    opt.height = height;
    opt.sampleRate = sampleRate;
    opt.channels = channels;
    return opt;
}

// A video codec of "none" leaves the clip without a picture stream, which is what makes the tasks
// built from it audio-only.
tools::GeneratorOptions soundOf(const char* acodec, int sampleRate = 48000) {
    tools::GeneratorOptions opt;
    opt.vcodec = "none";
    opt.acodec = acodec;
    opt.sampleRate = sampleRate;
    return opt;
}

// Every file below a folder, relative to it, sorted; the programs'
// settings and caches (in dot folders) left out.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden files are included so that they are actually listed and then dropped by the name
    // check below.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        // Only the first character of the relative path is tested, so only dot entries directly
        // below the folder are dropped; a dot folder deeper down would still be listed.
        if (!file.startsWith(QLatin1Char('.')))
            files << file;
    }
    // Sorting makes comparisons independent of directory order. For example, "VIDEO/Titel (2).mp4"
    // sorts before "VIDEO/Titel.mp4" because a space comes before a dot.
    files.sort();
    return files;
}

// The MP4 brand ffprobe reads from the file's header.
QString majorBrand(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format_tags=major_brand", "-of",
                        "default=noprint_wrappers=1:nokey=1", path});
    // If ffprobe fails or takes more than 30 seconds, the output is empty, so the caller's
    // comparison fails instead of the helper stopping the test.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Each test gets its own reporter, power service and computer source, so error counts start from
// zero in every test.
class Handheld : public ::testing::Test, private test::FlickportReady {
protected:
    // A one-second clip in a folder of the computer.
    QString clip(const QString& name, tools::GeneratorOptions opt = {}) {
        // The duration is forced to one second whatever the caller passed, which is why outputs
        // are expected to last about 1.0 s.
        opt.duration = 1;
        return test::MakeClip("quelle/" + name, opt);
    }
    // Runs one conversion to its end the way the queue starts it.
    static bool convert(CTranscodeTask& task) {
        // A task that cannot start, for instance because a handheld folder is missing, is never
        // run, and convert reports false.
        if (!task.Start())
            return false;
        const auto run = test::RunTask(task);
        // Success needs both a finished run and no failure flag, because a run can end after the
        // task has already failed.
        return run.finished && !task.HasFailed();
    }

    // Gathers the transfer errors that the tests count and read afterwards.
    test::ScopedReporter reporter;
    test::ScopedFakePower power;
    CSourceDevice files; // the computer's files, as the send-to start gives them
};

} // namespace

// The same source converted twice shows how a clash on the handheld is named: the second output
// gets " (2)" before its extension.
TEST_F(Handheld, MoviesGoToVideoInTheHandheldsFlavourUnderNewNames) {
    test::FakeVolumes drives;
    const QString root = drives.PlugHandheld("sdb");
    const QString in = clip("Titel.avi", movieOf(640, 480, 22050, 1));
    CSonyPSPTgtDev psp;
    // The device is built after the plug, so it sees the handheld without any broadcast.
    ASSERT_TRUE(psp.IsAvailable());
    EXPECT_TRUE(psp.TransferBlockedReason().isEmpty());
    QStringList outputs;
    for (int i = 0; i < 2; ++i) {
        CTranscodeTask task(&files, &psp, "Titel", in, false);
        ASSERT_TRUE(convert(task)) << task.GetFailureReason().toStdString();
        outputs << task.GetOutputFile();
    }
    EXPECT_EQ(outputs, (QStringList{root + "/VIDEO/Titel.mp4", root + "/VIDEO/Titel (2).mp4"}));
    // Nothing else was left on the handheld (no temporary files).
    EXPECT_EQ(filesBelow(root), (QStringList{"VIDEO/Titel (2).mp4", "VIDEO/Titel.mp4"}));

    // What the handheld plays: H.264 Main up to level 3.0 at most 320 x 240,
    // AAC-LC, in the MP4 flavour with the handheld's brand.
    const auto out = test::Probe(outputs[0]);
    ASSERT_TRUE(out.has_value());
    const auto* v = out->stream("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(v->profile, "Main");
    EXPECT_GT(v->level, 0);
    // ffprobe reports an H.264 level as ten times its number, so 30 means 3.0.
    EXPECT_LE(v->level, 30);
    // A 640 x 480 source ends at 320 x 240; the terminal test expects the same size from a 640 x
    // 360 source.
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    const auto* a = out->stream("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "aac");
    EXPECT_EQ(a->profile, "LC");
    EXPECT_EQ(a->sampleRate, 48000); // from a source of 22050 Hz
    EXPECT_EQ(majorBrand(outputs[0]), "MSNV");
    EXPECT_NEAR(out->duration, 1.0, 0.15);
}

TEST_F(Handheld, SoundOnlyGoesToMusicAsWaveAtTheSourcesRate) {
    test::FakeVolumes drives;
    const QString root = drives.PlugHandheld("sdb");
    // Two rates show that the wave keeps the source's rate, unlike movie audio, which is raised to
    // 48000 Hz.
    for (const int rate : {22050, 44100}) {
        SCOPED_TRACE(rate);
        const QString in = clip(QString("Lied%1.mp3").arg(rate), soundOf("mp3", rate));
        CSonyPSPTgtDev psp;
        TaskList tasks;
        const QStringList paths{in};
        // The computer source turns the list of paths into tasks for the handheld; each path gives
        // one task.
        ASSERT_TRUE(files.CreateTasks(tasks, &psp, &paths));
        ASSERT_EQ(tasks.size(), 1u);
        ASSERT_TRUE(tasks[0]->IsAudioOnly());
        ASSERT_TRUE(convert(*tasks[0])) << tasks[0]->GetFailureReason().toStdString();
        EXPECT_EQ(tasks[0]->GetOutputFile(), root + QString("/MUSIC/Lied%1.wav").arg(rate));
        const auto out = test::Probe(tasks[0]->GetOutputFile());
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->stream("video"), nullptr);
        ASSERT_NE(out->stream("audio"), nullptr);
        EXPECT_EQ(out->stream("audio")->codec, "pcm_s16le");
        EXPECT_EQ(out->stream("audio")->sampleRate, rate);
    }
    // Nothing went to the video folder, because sound-only tasks are sent to MUSIC.
    EXPECT_TRUE(QDir(root + "/VIDEO").isEmpty());
}

TEST_F(Handheld, APspFolderWithoutVideoCountsAndNothingMakesTheFolders) {
    test::FakeVolumes drives;
    // With an empty list, the root gets only the one folder that marks it as a handheld, as the
    // final listing checks.
    const QString root = drives.PlugHandheld("sdb", {});
    CSonyPSPTgtDev psp;
    CSonyPSPSrcDev source;
    EXPECT_TRUE(psp.IsAvailable());
    EXPECT_TRUE(source.IsAvailable());
    // Both folder paths are derived from the root even though neither folder exists.
    EXPECT_EQ(psp.videoFolder(), root + "/VIDEO");
    EXPECT_EQ(psp.musicFolder(), root + "/MUSIC");
    // No movies to list without the folder.
    EXPECT_EQ(source.TitleFolder(), QString());
    CSonyPSPSrcPage page(source);
    page.Refresh();
    EXPECT_EQ(page.mediaList()->rowCount(), 0);

    // A movie and a sound file fail, saying which folder is missing, and
    // neither folder is made.
    const QString movie = clip("Film.avi");
    const QString song = clip("Ton.wav", soundOf("pcm"));
    for (const QString& in : {movie, song}) {
        SCOPED_TRACE(in.toStdString());
        TaskList tasks;
        const QStringList paths{in};
        ASSERT_TRUE(files.CreateTasks(tasks, &psp, &paths));
        ASSERT_EQ(tasks.size(), 1u);
        // Start refuses the task before any conversion runs, so the reason is already set.
        EXPECT_FALSE(tasks[0]->Start());
        EXPECT_TRUE(tasks[0]->HasFailed());
        const QString folder = in == movie ? root + "/VIDEO" : root + "/MUSIC";
        EXPECT_EQ(tasks[0]->GetFailureReason(),
                  FormatStr(resources::IDS_HANDHELD_FOLDER_MISSING, folder));
    }
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"PSP"});
    // One error for each of the two refused tasks.
    EXPECT_EQ(reporter->transferErrors.size(), 2);
}

TEST_F(Handheld, WithoutAHandheldTheListIsEmptyAndATaskFailsWithoutAFile) {
    // A plain stick and a fixed disk with a PSP folder are no handheld.
    test::FakeVolumes drives;
    // Neither a removable stick without the handheld folder nor a fixed disk that has both folders
    // counts as a handheld.
    drives.PlugRemovable("sdb");
    const QString fixed = drives.AddFixedDisk("sda");
    QDir().mkpath(fixed + "/PSP");
    QDir().mkpath(fixed + "/VIDEO");

    CCorvantaDoc doc;
    // The document owns its devices; the casts confirm that each id maps to the expected class.
    auto* target = dynamic_cast<CSonyPSPTgtDev*>(doc.FindDevice(DEVICEID_PSPTarget));
    auto* go = dynamic_cast<CSonyPSPTgtDev*>(doc.FindDevice(DEVICEID_PSPGoTarget));
    auto* source = dynamic_cast<CSonyPSPSrcDev*>(doc.FindDevice(DEVICEID_PSPSource));
    auto* computer = dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource));
    ASSERT_TRUE(target && go && source && computer);
    for (CBaseDevice* d : {static_cast<CBaseDevice*>(target), static_cast<CBaseDevice*>(go),
                           static_cast<CBaseDevice*>(source)}) {
        SCOPED_TRACE(d->name.toStdString());
        EXPECT_FALSE(d->IsAvailable());
        // The device holds its page; a handheld page must be created even when no handheld is
        // present.
        d->page = CreateDevicePage(*d);
        auto* page = dynamic_cast<CHandheldPage*>(d->page.get());
        ASSERT_NE(page, nullptr);
        page->Refresh();
        EXPECT_EQ(page->mediaList()->rowCount(), 0);
    }
    EXPECT_EQ(target->TransferBlockedReason(),
              FormatStr(resources::IDS_HANDHELD_MISSING, "Sony PSP"));
    EXPECT_EQ(source->TitleFolder(), QString());

    // Sent anyway (the terminal, a saved queue): the task fails with 219
    // and says why; no file is written anywhere.
    const QString in = clip("Film.avi");
    const QStringList before = filesBelow(test::TestHome());
    const QStringList paths{in};
    // The go target is used here, so its own name appears in the failure message.
    doc.AddTasks(computer, &paths, go);
    QString text;
    bool idle = false;
    float progress = 0;
    // Polls the queue every 10 ms until it reports idle, giving up after 30 seconds.
    QDeadlineTimer deadline(30000);
    do {
        doc.PollQueue(text, idle, progress);
        QThread::msleep(10);
    } while (!idle && !deadline.hasExpired());
    ASSERT_TRUE(idle);
    ASSERT_EQ(reporter->transferErrors.size(), 1);
    const QString message = reporter->transferErrors[0];
    // The message begins with string 219 and then contains the missing-handheld text naming the go
    // target.
    EXPECT_TRUE(message.startsWith(LoadStr(219))) << message.toStdString();
    EXPECT_TRUE(message.contains(FormatStr(resources::IDS_HANDHELD_MISSING, "Sony PSPgo")))
        << message.toStdString();
    // The whole test home is compared before and after, showing that no output was written
    // anywhere.
    EXPECT_EQ(filesBelow(test::TestHome()), before);
}

// Devices and pages exist before the plug here, so only the broadcast commands bring in the
// change.
TEST_F(Handheld, PluggingAndUnpluggingReachDevicesAndPagesThroughTheDeviceCommands) {
    test::FakeVolumes drives;
    CCorvantaDoc doc;
    auto* source = dynamic_cast<CSonyPSPSrcDev*>(doc.FindDevice(DEVICEID_PSPSource));
    auto* target = dynamic_cast<CSonyPSPTgtDev*>(doc.FindDevice(DEVICEID_PSPTarget));
    auto* go = dynamic_cast<CSonyPSPTgtDev*>(doc.FindDevice(DEVICEID_PSPGoTarget));
    auto* computer = dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    ASSERT_TRUE(source && target && go && computer);
    std::vector<CHandheldPage*> pages;
    for (CBaseDevice* d : {static_cast<CBaseDevice*>(source), static_cast<CBaseDevice*>(target),
                           static_cast<CBaseDevice*>(go)}) {
        d->page = CreateDevicePage(*d);
        pages.push_back(dynamic_cast<CHandheldPage*>(d->page.get()));
        ASSERT_NE(pages.back(), nullptr);
        // The first show fills the list, which stays empty with nothing plugged.
        pages.back()->OnFirstShow();
        EXPECT_EQ(pages.back()->mediaList()->rowCount(), 0);
    }
    // The two target pages share one template, while the source page uses another.
    EXPECT_EQ(pages[0]->GetTemplateId(), 356);
    EXPECT_EQ(pages[1]->GetTemplateId(), 327);
    EXPECT_EQ(pages[2]->GetTemplateId(), 327);
    // Labels are looked up by object name; the source page shows the same instruction text as the
    // target page.
    auto* instruction = pages[1]->findChild<QLabel*>("1093");
    ASSERT_NE(instruction, nullptr);
    EXPECT_TRUE(instruction->text().contains("wählen Sie anschließend  im Bereich"));
    EXPECT_EQ(pages[0]->findChild<QLabel*>("1093")->text(), instruction->text());
    EXPECT_EQ(pages[0]->findChild<QLabel*>("1020")->text(), "Videos auf dem Gerät");

    // Plugged: nothing changes until the drive's arrival is told.
    const QString root = drives.PlugHandheld("sdb");
    // Two movies are placed on the handheld before the arrival is broadcast, so the first refresh
    // finds them.
    QFile::copy(clip("Urlaub.mp4"), root + "/VIDEO/Urlaub.mp4");
    QFile::copy(clip("Ausflug.avi"), root + "/VIDEO/Ausflug.avi");
    EXPECT_FALSE(source->IsAvailable());
    doc.BroadcastCommand(CMD_DEVICE_ARRIVED, 0);
    EXPECT_TRUE(source->IsAvailable());
    EXPECT_TRUE(target->IsAvailable());
    EXPECT_TRUE(go->IsAvailable());
    EXPECT_EQ(source->TitleFolder(), root + "/VIDEO");
    // All three pages list the same two movies from the handheld's video folder.
    for (CHandheldPage* page : pages) {
        ASSERT_EQ(page->mediaList()->rowCount(), 2);
        EXPECT_EQ(page->mediaList()->GetCurrentFolderPath(), root + "/VIDEO");
    }

    // The source's checked movie converts to the computer.
    const QString out = test::TestHome() + "/out";
    QDir().mkpath(out);
    computer->setOutputFolder(out);
    CMediaListCtrl* list = pages[0]->mediaList();
    // Only the row whose path ends in Urlaub.mp4 is checked.
    for (int i = 0; i < list->rowCount(); ++i)
        list->SetChecked(i, list->row(i).path.endsWith("Urlaub.mp4"));
    TaskList tasks;
    // With no path list, the source builds its tasks from the checked rows of its page.
    ASSERT_TRUE(source->CreateTasks(tasks, computer, nullptr));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->GetSourcePath(), root + "/VIDEO/Urlaub.mp4");
    EXPECT_FALSE(list->IsChecked(0) || list->IsChecked(1)); // cleared once queued
    ASSERT_TRUE(convert(*tasks[0])) << tasks[0]->GetFailureReason().toStdString();
    const auto probed = test::Probe(out + "/Urlaub.mp4");
    ASSERT_TRUE(probed.has_value());
    EXPECT_NE(probed->stream("video"), nullptr);

    // A movie sent to the handheld shows on its pages once its task ends.
    const QStringList sent{clip("Neu.avi")};
    // The document's own computer source is used here, not the fixture's, so that the task runs
    // through the document's queue.
    doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &sent,
                 target);
    QString text;
    bool idle = false;
    float progress = 0;
    QDeadlineTimer deadline(60000);
    do {
        doc.PollQueue(text, idle, progress);
        QThread::msleep(10);
    } while (!idle && !deadline.hasExpired());
    ASSERT_TRUE(QFile::exists(root + "/VIDEO/Neu.mp4"));
    // The third movie appears on every page once the task ends, without another arrival broadcast.
    for (CHandheldPage* page : pages)
        EXPECT_EQ(page->mediaList()->rowCount(), 3);

    // Unplugged: the lists empty when the removal is told.
    drives.Unplug("sdb");
    // Unplugging alone changes nothing; the removal broadcast makes the devices and lists catch
    // up.
    doc.BroadcastCommand(CMD_DEVICE_REMOVED, 0);
    EXPECT_FALSE(source->IsAvailable());
    EXPECT_FALSE(target->IsAvailable());
    EXPECT_EQ(source->TitleFolder(), QString());
    for (CHandheldPage* page : pages)
        EXPECT_EQ(page->mediaList()->rowCount(), 0);
    // The folders keep what the last handheld had.
    EXPECT_EQ(target->videoFolder(), root + "/VIDEO");
}

// The winner follows disk-name order, not plug order: plugging sdd and then sdc picks sdc, a plain
// stick is skipped, and the shorter name sdz comes before sdaa.
TEST_F(Handheld, WithTwoHandheldsTheFirstInOrderWins) {
    struct Case {
        const char* name;
        std::vector<const char*> plugged; // in the order they are plugged in
        const char* winner;
    } cases[] = {
        {"plugged in order", {"sdb", "sdc"}, "sdb"},
        {"plugged against the order", {"sdd", "sdc"}, "sdc"},
        {"after a plain stick", {"sdb+stick", "sdc", "sdd"}, "sdc"},
        {"sdz before sdaa", {"sdaa", "sdz"}, "sdz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeVolumes drives;
        QString expected;
        for (const char* disk : c.plugged) {
            // The part before '+' is the disk name, and a "+stick" suffix plugs a plain removable
            // drive instead of a handheld.
            const QString name = QString(disk).section('+', 0, 0);
            const QString root = QString(disk).endsWith("+stick") ? drives.PlugRemovable(name)
                                                                  : drives.PlugHandheld(name);
            if (name == c.winner)
                expected = root;
        }
        // All three devices are built after every plug, so each one chooses among all the plugged
        // volumes.
        CSonyPSPTgtDev psp;
        CSonyPSPGoTgtDev go;
        CSonyPSPSrcDev source;
        ASSERT_TRUE(psp.IsAvailable());
        // Comparing standard strings prints both paths in full when the check fails.
        EXPECT_EQ(psp.videoFolder().toStdString(), (expected + "/VIDEO").toStdString());
        // Both targets and the source point at the same handheld.
        EXPECT_EQ(go.videoFolder(), psp.videoFolder());
        EXPECT_EQ(source.TitleFolder(), psp.videoFolder());
    }
}

TEST_F(Handheld, TheTerminalSendsToAFolderThatLooksLikeAHandheld) {
    const QString in = clip("Abend.avi", movieOf(640, 360));
    // Runs the program in console mode with the send-to option. It returns the exit code, or -1 if
    // the program crashed, and waits up to two minutes.
    auto sendTo = [&in](QString& err) {
        QProcess p;
        p.setProcessEnvironment(test::HeadlessEnvironment());
        p.start(ZEVLO_FLICKPORT, {"--console", "--sendto=Sony PSP", in});
        p.waitForFinished(120000);
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // No handheld: a failure that says why, and no file.
    const QStringList before = filesBelow(test::TestHome());
    QString err;
    // Exit code 1 signals the failure when no handheld is plugged.
    EXPECT_EQ(sendTo(err), 1);
    EXPECT_TRUE(err.contains(FormatStr(resources::IDS_HANDHELD_MISSING, "Sony PSP")))
        << err.toStdString();
    EXPECT_EQ(filesBelow(test::TestHome()), before);

    // The two variables make a folder the handheld, for the program too.
    test::FakeVolumes drives;
    const QString root = drives.PlugHandheld("sdc");
    // The same command now succeeds, and the output lands in the plugged handheld's video folder.
    EXPECT_EQ(sendTo(err), 0) << err.toStdString();
    const auto out = test::Probe(root + "/VIDEO/Abend.mp4");
    ASSERT_TRUE(out.has_value());
    const auto* v = out->stream("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(v->profile, "Main");
    EXPECT_LE(v->level, 30);
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    const auto* a = out->stream("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "aac");
    EXPECT_EQ(a->profile, "LC");
}
