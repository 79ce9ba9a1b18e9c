/*
 * Exercises the computer source and target pages through one shared document per test. The fixture
 * builds each page on first use and stores it in its device's page slot, so the tests, the view
 * and the document all reach the same page object. Most steps end with settle on a media list so
 * its background details are finished before the next check or before the fixture is torn down.
 * Choices made on the target page are written to the settings store and read back by later
 * document or device instances within one test, which is how restart and damaged-data cases are
 * driven.
 */
#include "encoding/MPEG4TargetHandler.h"
#include "encoding/WMVTargetHandler.h"
#include "flickport/controls/FlatButton.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/ComputerTgtPage.h"
#include "flickport/conversion/FormatDlg.h"
#include "flickport/devices/ComputerSrcPage.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/CorvantaView.h"
#include "flickport/shell/MediaListCtrl.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/FolderCombo.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// Every test gets its own document and reporter; the constructor body runs after both are built
// and empties CMediaListCtrl's static cache so rows cached by an earlier test are not reused.
class ComputerPages : public ::testing::Test, private test::FlickportReady {
protected:
    ComputerPages() { CMediaListCtrl::ClearCache(); }
    // Creates the source page only when the device's slot is empty, so repeated calls return the
    // same page; the static_cast relies on that slot holding a CComputerSrcPage.
    CComputerSrcPage& sourcePage() {
        auto* device = doc.FindDevice(DEVICEID_ComputerSource);
        if (!device->page)
            device->page = std::make_unique<CComputerSrcPage>(&doc);
        return static_cast<CComputerSrcPage&>(*device->page);
    }
    // Assumes the device registered under DEVICEID_Computer is a CComputerTgtDev; the reference
    // stays valid for as long as doc keeps the device.
    CComputerTgtDev& target() {
        return *dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    }
    // Same lazy pattern as sourcePage, but the target page is given the target device as well as
    // the document.
    CComputerTgtPage& targetPage() {
        if (!target().page)
            target().page = std::make_unique<CComputerTgtPage>(&target(), &doc);
        return static_cast<CComputerTgtPage&>(*target().page);
    }
    // Blocks through test::WaitForDetails until the list's details are in; callers ignore the
    // returned flag and rely on later expectations instead.
    static bool settle(CMediaListCtrl* list) { return test::WaitForDetails(*list); }
    // Display names in row order, so comparisons also check the list's sort order, for example
    // folders before files.
    static QStringList names(const CMediaListCtrl* list) {
        QStringList n;
        for (int i = 0; i < list->rowCount(); ++i)
            n << list->row(i).displayName;
        return n;
    }

    CCorvantaDoc doc;
    test::ScopedReporter reporter;
};

// Creates or truncates the file with one byte; a failed ASSERT here returns only from this helper,
// not from the calling test.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST_F(ComputerPages, SourcePageFollowsTheFolderBothWays) {
    const QString videos = SpecialFolderPath(SpecialFolder::Videos);
    // One subfolder and two files, so the expected list is the folder first, then the files by
    // name.
    QDir().mkpath(videos + QStringLiteral("/Urlaub"));
    touch(videos + QStringLiteral("/film.avi"));
    touch(videos + QStringLiteral("/lied.mp3"));

    CComputerSrcPage& page = sourcePage();
    page.show(); // first show: the videos folder
    EXPECT_EQ(page.mediaList()->GetCurrentFolderPath(), videos);
    EXPECT_EQ(page.folderCombo()->GetCurrentFolder(), videos);
    // Sound files are listed here although the list hides them by default.
    EXPECT_EQ(names(page.mediaList()), (QStringList{"Urlaub", "film.avi", "lied.mp3"}));
    settle(page.mediaList());

    // Up: the parent shows and the combo follows.
    page.upButton()->click();
    // absolutePath of the videos folder is its parent directory, the folder one Up click should
    // reach.
    const QString parent = QFileInfo(videos).absolutePath();
    EXPECT_EQ(page.mediaList()->GetCurrentFolderPath(), parent);
    EXPECT_EQ(page.folderCombo()->GetCurrentFolder(), parent);
    settle(page.mediaList());

    // Up at a drive's root: the computer with its volumes, and the combo follows.
    page.mediaList()->ShowFolder(QStringLiteral("/"));
    page.upButton()->click();
    EXPECT_EQ(page.mediaList()->GetCurrentFolderPath(), CMediaListCtrl::kComputer);
    EXPECT_EQ(page.folderCombo()->currentText(), "Computer");
    ASSERT_GE(page.mediaList()->rowCount(), 1);
    // The root volume "/" is listed first and as a folder row, so it can be opened like any
    // folder.
    EXPECT_EQ(page.mediaList()->row(0).path, "/");
    EXPECT_EQ(page.mediaList()->row(0).kind, CRowRecord::Folder);

    // A folder picked in the combo is shown in the list.
    const int row = page.folderCombo()->findText(QStringLiteral("Videos"));
    ASSERT_GE(row, 0);
    page.folderCombo()->setCurrentIndex(row);
    // setCurrentIndex alone does not emit activated in Qt, so the test emits it to run the page's
    // handler as a user pick would.
    emit page.folderCombo()->activated(row);
    EXPECT_EQ(page.mediaList()->GetCurrentFolderPath(), videos);
    settle(page.mediaList());

    // Checked titles, and their checks gone once queued.
    page.mediaList()->SetChecked(1, true);
    QStringList titles;
    page.GetSelectedTitles(titles);
    EXPECT_EQ(titles, QStringList{videos + "/film.avi"});
    // Queuing tasks clears the checks, so a second transfer does not pick up the same files again.
    page.OnTasksQueued();
    EXPECT_FALSE(page.mediaList()->IsChecked(1));
}

TEST_F(ComputerPages, ChangedFilesRefreshEveryFolderPage) {
    const QString videos = SpecialFolderPath(SpecialFolder::Videos);
    touch(videos + QStringLiteral("/alt.avi"));
    CComputerSrcPage& source = sourcePage();
    CComputerTgtPage& target = targetPage();
    source.show();
    target.show();
    settle(source.mediaList());
    settle(target.mediaList());
    // Both pages start in the videos folder, so the target list shows the one file created above.
    ASSERT_EQ(names(target.mediaList()), QStringList{"alt.avi"});

    // Renaming in the source page reaches the target page's list too.
    auto answer = SetMessageHandler([](const MessageRequest&) { return IDYES; });
    CMediaListCtrl* list = source.mediaList();
    // OnRename works on the focused row, so row 0 must be focused first; renameEdit is only
    // non-null while the inline editor is open.
    list->SetFocusedRow(0);
    list->OnRename();
    ASSERT_NE(list->renameEdit(), nullptr);
    // Only the base name is typed; the list keeps the extension, giving neu.avi.
    list->renameEdit()->setText(QStringLiteral("neu"));
    list->OnRenameReturn();
    settle(source.mediaList());
    settle(target.mediaList());
    EXPECT_EQ(names(target.mediaList()), QStringList{"neu.avi"});

    // A finished task (command 100) shows new files.
    touch(videos + QStringLiteral("/fertig.mp4"));
    // The broadcast goes to every page, so the target page re-reads its folder without being told
    // directly.
    doc.BroadcastCommand(CMD_TASK_FINISHED, 0);
    settle(source.mediaList());
    settle(target.mediaList());
    // After the re-read the list is sorted again, so fertig.mp4 comes before neu.avi.
    EXPECT_EQ(names(target.mediaList()), (QStringList{"fertig.mp4", "neu.avi"}));
    SetMessageHandler(answer);
}

TEST_F(ComputerPages, TargetPageFormatsProfilesAndFolder) {
    CComputerTgtPage& page = targetPage();
    page.show();
    QComboBox* formats = page.formatList();
    QComboBox* profiles = page.profileList();
    // Five formats, and index 0 is both the selected row and the device's first handler; the
    // output folder defaults to the videos folder.
    ASSERT_EQ(formats->count(), 5);
    EXPECT_EQ(formats->currentIndex(), 0);
    EXPECT_EQ(target().currentHandler(), target().handlers()[0].get());
    EXPECT_EQ(target().outputFolder(), SpecialFolderPath(SpecialFolder::Videos));

    // WMV with profile 2, away and back: the handler keeps profile 2 and the
    // list shows it (the one that will be used).
    formats->setCurrentIndex(1);
    CTargetHandler* wmv = target().currentHandler();
    ASSERT_EQ(wmv->GetExtension(), "wmv");
    ASSERT_EQ(profiles->count(), 3);
    // Index 2 is the last of the three WMV profiles, and the selection reaches the handler at
    // once.
    profiles->setCurrentIndex(2);
    EXPECT_EQ(wmv->currentProfile(), 2);
    formats->setCurrentIndex(0);
    // Switching to format 0 loads that handler's own profile into the list instead of carrying
    // index 2 over.
    EXPECT_EQ(profiles->currentIndex(), 0);
    formats->setCurrentIndex(1);
    EXPECT_EQ(profiles->currentIndex(), 2);
    EXPECT_EQ(wmv->currentProfile(), 2);

    // The folder chosen in the combo becomes the output folder.
    const QString out = test::TestHome() + QStringLiteral("/Ausgabe");
    QDir().mkpath(out);
    // ShowFolder on the target page both sets the device's output folder and moves the folder
    // combo.
    page.ShowFolder(out);
    EXPECT_EQ(target().outputFolder(), out);
    EXPECT_EQ(page.folderCombo()->GetCurrentFolder(), out);
    settle(page.mediaList());
}

TEST_F(ComputerPages, FormatDialogOffersWhatTheHandlerHas) {
    {
        // M4A: no video controls; 28 AAC bitrates with 128 selected.
        CM4ATargetHandler m4a;
        CFormatDlg dlg(&m4a);
        // For an audio-only handler lists 1061, 1063 and 1060 and the bitrate spin box are
        // disabled, and 1061 is also left empty.
        EXPECT_EQ(dlg.list(1061)->count(), 0);
        EXPECT_FALSE(dlg.list(1061)->isEnabled());
        EXPECT_FALSE(dlg.list(1063)->isEnabled());
        EXPECT_FALSE(dlg.list(1060)->isEnabled());
        EXPECT_FALSE(dlg.bitrateSpin()->isEnabled());
        EXPECT_EQ(dlg.list(1067)->count(), 28);
        EXPECT_EQ(dlg.list(1067)->currentText(), "128");
        EXPECT_TRUE(dlg.list(1067)->isEnabled());
    }
    {
        // "Quelle" as the PSP size: 0 x 0, scale mode stays 2.
        CMPEG4TargetHandler mp4;
        // Precondition for the check below: accepting "Quelle" must leave this default scale mode
        // of 2 unchanged.
        ASSERT_EQ(mp4.videoSettings().scaleMode, 2);
        CFormatDlg dlg(&mp4);
        const int source = dlg.list(1063)->findText(QStringLiteral("Quelle"));
        ASSERT_GE(source, 0);
        dlg.list(1063)->setCurrentIndex(source);
        // accept writes the dialog's choices back into the handler; "Quelle" is stored as width
        // and height 0.
        dlg.accept();
        EXPECT_EQ(mp4.videoSettings().width, 0);
        EXPECT_EQ(mp4.videoSettings().height, 0);
        EXPECT_EQ(mp4.videoSettings().scaleMode, 2);
        // 29.97 for -2997, and written back as -2997.
        mp4.videoSettings().frameRate = -2997;
        CFormatDlg again(&mp4);
        // The stored -2997 is shown as "29.97", and accepting unchanged stores -2997 again, so the
        // value survives a round trip through the dialog.
        EXPECT_EQ(again.list(1060)->currentText(), "29.97");
        again.accept();
        EXPECT_EQ(mp4.videoSettings().frameRate, -2997);
        // A size of its own: scale mode 1.
        CFormatDlg sized(&mp4);
        // An explicit size such as 320 x 240 sets the width and switches the scale mode to 1.
        sized.list(1063)->setCurrentIndex(sized.list(1063)->findText(QStringLiteral("320 x 240")));
        sized.accept();
        EXPECT_EQ(mp4.videoSettings().width, 320);
        EXPECT_EQ(mp4.videoSettings().scaleMode, 1);
    }
    {
        // A profile change reaches the handler at once; Cancel keeps it.
        CWaveTargetHandler wave;
        CFormatDlg dlg(&wave);
        // List 1018 holds the profiles; changing it updates the handler straight away and
        // refreshes list 1069, here to 44100.
        dlg.list(1018)->setCurrentIndex(1);
        EXPECT_EQ(dlg.list(1069)->currentText(), "44100");
        dlg.reject();
        // reject does not undo the profile change or the sample rate it brought.
        EXPECT_EQ(wave.currentProfile(), 1);
        EXPECT_EQ(wave.audioSettings().sampleRate, 44100);
    }
    {
        // Windows Media: every size offered; the one chosen is the handler's.
        CWMVTargetHandler wmv;
        CFormatDlg dlg(&wmv);
        std::vector<Resolution> sizes;
        wmv.GetResolutions(sizes);
        // The size list mirrors GetResolutions one to one, here 10 entries.
        EXPECT_EQ(dlg.list(1063)->count(), static_cast<int>(sizes.size()));
        EXPECT_EQ(sizes.size(), 10u);
        dlg.list(1063)->setCurrentIndex(dlg.list(1063)->findText(QStringLiteral("640 x 480")));
        dlg.accept();
        EXPECT_EQ(wmv.videoSettings().width, 640);
        EXPECT_EQ(wmv.videoSettings().height, 480);
    }
}

TEST_F(ComputerPages, TransferButtonConvertsCheckedFilesToWmv) {
    const QString in = test::TestHome() + QStringLiteral("/Quelle");
    const QString out = test::TestHome() + QStringLiteral("/Ziel");
    QDir().mkpath(out);
    // Two-second 320 x 240 clips keep the conversion short; MakeClip paths are relative to the
    // test home, so both land in the in folder.
    tools::GeneratorOptions opt;
    opt.duration = 2;
    opt.width = 320;
    opt.height = 240;
    test::MakeClip(QStringLiteral("Quelle/eins.avi"), opt);
    test::MakeClip(QStringLiteral("Quelle/zwei.mp4"), opt);

    // Building and showing the view creates the pages, which is why their slots are read below
    // without creating them.
    CCorvantaView view(doc);
    view.resize(900, 640);
    view.show();
    QApplication::processEvents();
    auto& source = static_cast<CComputerSrcPage&>(*doc.FindDevice(DEVICEID_ComputerSource)->page);
    auto& targetPage = static_cast<CComputerTgtPage&>(*target().page);
    source.mediaList()->ShowFolder(in);
    settle(source.mediaList());
    ASSERT_EQ(names(source.mediaList()), (QStringList{"eins.avi", "zwei.mp4"}));
    source.mediaList()->SetChecked(0, true);
    source.mediaList()->SetChecked(1, true);
    targetPage.formatList()->setCurrentIndex(1); // Windows Media Video
    targetPage.ShowFolder(out);
    settle(targetPage.mediaList());

    ASSERT_TRUE(view.transferButton()->isEnabled());
    // The click queues one task per checked file and clears the checks immediately, before any
    // conversion runs.
    view.transferButton()->click();
    EXPECT_FALSE(source.mediaList()->IsChecked(0)); // queued: checks cleared

    // The view's own timer runs the queue.
    QDeadlineTimer deadline(120000);
    while ((doc.currentTask() || !doc.waitingTasks().empty()) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Fails here if the deadline ran out while a task was still running.
    ASSERT_FALSE(doc.currentTask());
    settle(targetPage.mediaList());
    EXPECT_TRUE(reporter->transferErrors.isEmpty());
    // Each output keeps its source's base name with the wmv extension and is probed for an asf
    // container with wmv2 video and wmav2 audio.
    for (const char* name : {"eins.wmv", "zwei.wmv"}) {
        const auto probed = test::Probe(out + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(probed) << name;
        EXPECT_EQ(probed->formatName, "asf");
        ASSERT_TRUE(probed->stream("video"));
        EXPECT_EQ(probed->stream("video")->codec, "wmv2");
        ASSERT_TRUE(probed->stream("audio"));
        EXPECT_EQ(probed->stream("audio")->codec, "wmav2");
    }
    EXPECT_EQ(names(targetPage.mediaList()), (QStringList{"eins.wmv", "zwei.wmv"}));
}

TEST_F(ComputerPages, ProfileListFollowsACancelledFormatDialog) {
    CComputerTgtPage& page = targetPage();
    page.show();
    page.formatList()->setCurrentIndex(1); // Windows Media Video, three profiles
    ASSERT_EQ(page.profileList()->currentIndex(), 0);
    // OnSettings shows the dialog modally and blocks, so this zero-delay timer fires inside the
    // dialog's event loop and finds it as the active modal widget; an ASSERT in the lambda returns
    // only from the lambda.
    QTimer::singleShot(0, [] {
        auto* dlg = dynamic_cast<CFormatDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->list(1018)->setCurrentIndex(2);
        dlg->reject(); // the profile change stays
    });
    page.OnSettings();
    // After the cancelled dialog the handler still has profile 2 and the page's profile list has
    // been brought up to match.
    EXPECT_EQ(target().currentHandler()->currentProfile(), 2);
    EXPECT_EQ(page.profileList()->currentIndex(), 2);
}

TEST_F(ComputerPages, ChoicesSurviveARestart) {
    const QString out = test::TestHome() + QStringLiteral("/Ausgabe");
    QDir().mkpath(out);
    // Works on any document, so the same code can build and show the target page for each new
    // instance.
    auto pageOf = [](CCorvantaDoc& d) -> CComputerTgtPage& {
        auto& dev = *dynamic_cast<CComputerTgtDev*>(d.FindDevice(DEVICEID_Computer));
        if (!dev.page)
            dev.page = std::make_unique<CComputerTgtPage>(&dev, &d);
        auto& page = static_cast<CComputerTgtPage&>(*dev.page);
        page.show();
        return page;
    };
    auto deviceOf = [](CCorvantaDoc& d) -> CComputerTgtDev& {
        return *dynamic_cast<CComputerTgtDev*>(d.FindDevice(DEVICEID_Computer));
    };
    {
        auto first = std::make_unique<CCorvantaDoc>();
        CComputerTgtPage& page = pageOf(*first);
        // MPEG-4 "HD 720p", fine-tuned to 25 frames a second and 2000 kbit/s.
        page.profileList()->setCurrentIndex(2);
        QTimer::singleShot(0, [] {
            auto* dlg = dynamic_cast<CFormatDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            // The frame-rate entry is found by its data value 2500, which is the value read back
            // later as frameRate.
            dlg->list(1060)->setCurrentIndex(dlg->list(1060)->findData(2500));
            dlg->bitrateSpin()->setValue(2000);
            dlg->accept();
        });
        page.OnSettings();
        // Then Windows Media "Hohe Qualität" into a folder of the user's.
        page.formatList()->setCurrentIndex(1);
        page.profileList()->setCurrentIndex(1);
        page.ShowFolder(out);
        settle(page.mediaList());
    }
    {
        auto second = std::make_unique<CCorvantaDoc>();
        CComputerTgtDev& dev = deviceOf(*second);
        ASSERT_NE(dev.currentHandler(), nullptr);
        EXPECT_EQ(dev.currentHandler()->GetExtension(), "wmv");
        EXPECT_EQ(dev.currentHandler()->currentProfile(), 1);
        EXPECT_EQ(dev.outputFolder(), out);
        // The MPEG-4 handler keeps its tuned values after WMV was chosen; the 1280 width and 160
        // audio bitrate come from the profile, not from the dialog.
        CTargetHandler* mp4 = dev.handlerForExtension("mp4");
        EXPECT_EQ(mp4->currentProfile(), 2);
        EXPECT_EQ(mp4->videoSettings().frameRate, 2500);
        EXPECT_EQ(mp4->videoSettings().bitrate, 2000);
        EXPECT_EQ(mp4->videoSettings().width, 1280);
        EXPECT_EQ(mp4->audioSettings().bitrate, 160);
        // The page shows what the device will use.
        CComputerTgtPage& page = pageOf(*second);
        EXPECT_EQ(page.formatList()->currentIndex(), 1);
        EXPECT_EQ(page.profileList()->currentIndex(), 1);
        EXPECT_EQ(page.folderCombo()->GetCurrentFolder(), out);
        settle(page.mediaList());
        // "Originalgröße" at constant quality: OK in the dialog keeps it.
        page.formatList()->setCurrentIndex(0);
        page.profileList()->setCurrentIndex(1);
        QTimer::singleShot(0, [] {
            auto* dlg = dynamic_cast<CFormatDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->accept();
        });
        page.OnSettings();
        EXPECT_EQ(mp4->videoSettings().bitrate, 0);
    }
    {
        // The folder is gone: the videos folder, and the stored one is kept
        // for when it is back.
        ASSERT_TRUE(QDir(out).removeRecursively());
        auto third = std::make_unique<CCorvantaDoc>();
        CComputerTgtDev& dev = deviceOf(*third);
        EXPECT_EQ(dev.outputFolder(), SpecialFolderPath(SpecialFolder::Videos));
        EXPECT_EQ(dev.currentHandler()->GetExtension(), "mp4");
        EXPECT_EQ(dev.currentHandler()->currentProfile(), 1);
        EXPECT_EQ(dev.currentHandler()->videoSettings().bitrate, 0);
        settle(pageOf(*third).mediaList());
    }
    // With the folder recreated, a fresh document uses it again, which shows the fallback did not
    // overwrite the stored path.
    QDir().mkpath(out);
    CCorvantaDoc fourth;
    EXPECT_EQ(deviceOf(fourth).outputFolder(), out);
}

TEST_F(ComputerPages, DamagedStoredChoicesGiveTheDefaults) {
    // Writes straight into the store the device reads, so each case controls exactly what a new
    // device finds.
    RegKey devices(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\Devices"));
    struct Case {
        const char* format;
        std::uint32_t profile;
        const char* settings;
    } cases[] = {
        {"mkv", 7, "kaputt"}, // unknown format, profile out of range
        {"mp4", 1, "{00000000-0000-0000-0000-000000000000} 0 0 0 0 0 x 0 0 0"},
        // One value each out of range: scale mode and size, frame rate,
        // video bitrate, audio bitrate, channels.
        {"mp4", 1,
         "{89E38862-6553-4936-9202-D6AAF66E96CB} 9 99999 1 0 0 "
         "{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7} 0 160 0"},
        {"mp4", 1,
         "{89E38862-6553-4936-9202-D6AAF66E96CB} 0 0 0 1 0 "
         "{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7} 0 160 0"},
        {"mp4", 1,
         "{89E38862-6553-4936-9202-D6AAF66E96CB} 0 0 0 0 -5 "
         "{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7} 0 160 0"},
        {"mp4", 1,
         "{89E38862-6553-4936-9202-D6AAF66E96CB} 0 0 0 0 0 "
         "{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7} 0 161 0"},
        {"mp4", 1,
         "{89E38862-6553-4936-9202-D6AAF66E96CB} 0 0 0 0 0 "
         "{34C7AD29-A6FD-48E1-9AEF-E7A7397912B7} 0 160 99"},
    };
    // Each case overwrites the three values and builds a new device, so nothing carries over from
    // the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        devices.writeString(QStringLiteral("ComputerTarget.Format"), c.format);
        devices.writeDword(QStringLiteral("ComputerTarget.mp4.Profile"), c.profile);
        devices.writeString(QStringLiteral("ComputerTarget.mp4.Settings"), c.settings);
        CComputerTgtDev dev;
        CTargetHandler* mp4 = dev.handlerForExtension("mp4");
        // Every case, including the unknown "mkv" format, is expected to fall back to the MPEG-4
        // handler as the current one.
        EXPECT_EQ(dev.currentHandler(), mp4);
        // Profiles 0 to 3 are accepted as stored and anything else becomes 0, so the stored 7
        // gives 0 and 1 stays 1.
        const int profile = c.profile < 4 ? static_cast<int>(c.profile) : 0;
        EXPECT_EQ(mp4->currentProfile(), profile);
        // Any rejected settings string leaves the chosen profile's own video and audio settings in
        // place.
        EXPECT_EQ(mp4->videoSettings(), mp4->profile(profile).video());
        EXPECT_EQ(mp4->audioSettings(), mp4->profile(profile).audio());
    }
}

TEST_F(ComputerPages, ComputerAsTargetFolderBlocksTransferAndSaysWhy) {
    CCorvantaView view(doc);
    view.resize(900, 640);
    view.show();
    QApplication::processEvents();
    auto& page = dynamic_cast<CComputerTgtPage&>(*target().page);
    // The content label is found by its object name, and its text is compared below.
    auto* content = page.findChild<QLabel*>(QStringLiteral("1020"));
    ASSERT_NE(content, nullptr);
    // PollQueue recomputes whether transfer is possible, so it is called after each folder change
    // before the button is checked.
    view.PollQueue();
    ASSERT_TRUE(view.transferButton()->isEnabled());

    // Choosing the kComputer pseudo-folder clears the output folder, disables transfer, and puts
    // the same string 13002 in both the tooltip and the content label.
    page.ShowFolder(QString(CMediaListCtrl::kComputer));
    view.PollQueue();
    EXPECT_TRUE(target().outputFolder().isEmpty());
    EXPECT_FALSE(view.transferButton()->isEnabled());
    EXPECT_EQ(view.transferButton()->toolTip(), LoadStr(13002));
    EXPECT_EQ(content->text(), LoadStr(13002));

    // Nothing is written anywhere while no folder is chosen.
    const QStringList files = {test::MakeClip(QStringLiteral("nirgends.avi"))};
    TaskList tasks;
    auto* source = dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource));
    // Creating the task still succeeds without an output folder; only Start refuses, and no file
    // appears in the videos folder either.
    ASSERT_TRUE(source->CreateTasks(tasks, &target(), &files));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FALSE(tasks[0]->Start());
    EXPECT_FALSE(QFile::exists(SpecialFolderPath(SpecialFolder::Videos) + "/nirgends.mp4"));

    const QString out = test::TestHome() + QStringLiteral("/Ziel");
    QDir().mkpath(out);
    // A real folder restores the output folder, re-enables transfer, and puts the label back to
    // its usual text.
    page.ShowFolder(out);
    view.PollQueue();
    EXPECT_EQ(target().outputFolder(), out);
    EXPECT_TRUE(view.transferButton()->isEnabled());
    EXPECT_EQ(content->text(), "Inhalt des Zielordners");
    settle(page.mediaList());
}
