/*
 * Drives the Audio CD source page against fake CD drives built from generated CUE images, and
 * checks what the page lists and which tasks it makes. The fixture fetches the Audio CD device
 * from the document and creates its page on first use. It stores the page in the device, so later
 * calls return the same page. Each test adds a drive before calling page(), then shows the page
 * and works it through its list controls, document broadcasts or a replaced image chooser. It then
 * checks tracks, drive labels, reported errors and that no drive is left held.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/AudioCDSrcDev.h"
#include "flickport/devices/AudioCDSrcPage.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"
#include "support/CdFixtures.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevlo;
using tools::CdImageTrack;

namespace {

class AudioCDPage : public ::testing::Test, private test::FlickportReady {
protected:
    CAudioCDSrcDev& device() {
        // Dereferences the cast result directly, so the document must hold a CAudioCDSrcDev under
        // this id.
        return *dynamic_cast<CAudioCDSrcDev*>(doc.FindDevice(DEVICEID_AudioCD));
    }
    CAudioCDSrcPage& page() {
        // Created once and kept in the device, so every call in a test sees the same page, with
        // its checks and its chosen image.
        if (!device().page)
            device().page = std::make_unique<CAudioCDSrcPage>(device());
        return static_cast<CAudioCDSrcPage&>(*device().page);
    }
    static QStringList rows(const CMediaListCtrl* list) {
        // Collects the text of each row from top to bottom; an empty list gives an empty
        // QStringList.
        QStringList texts;
        for (int i = 0; i < list->rowCount(); ++i)
            texts << list->row(i).text;
        return texts;
    }

    // Declared before doc, so the fake drives are constructed before the document and destroyed
    // after it.
    test::FakeCdDrives drives;
    CCorvantaDoc doc;
    test::ScopedReporter reporter;
};

// Five tracks of 1 to 3 seconds.
const std::vector<CdImageTrack> kFive = {{75, 440}, {150, 660}, {110, 880}, {225, 330}, {90, 1500}};

} // namespace

TEST_F(AudioCDPage, ChecksOfTracksThreeAndFiveMakeTwoAudioTasks) {
    drives.Add("/dev/sr-test0", test::MakeCdImage("cd.cue", kFive));
    CAudioCDSrcPage& p = page();
    p.show();
    EXPECT_EQ(p.objectName(), "394");
    ASSERT_EQ(p.driveList()->count(), 2);
    EXPECT_EQ(p.driveList()->itemText(0), "/dev/sr-test0 (Audio-CD)");
    // The last entry is not a drive but the choice to open an image; OnDriveChosen on that index
    // runs the image chooser.
    EXPECT_EQ(p.driveList()->itemText(1), "Abbild öffnen…");
    CMediaListCtrl* list = p.trackList();
    ASSERT_EQ(list->rowCount(), 5);
    // Row 3 is the fourth track: 225 sectors at 75 per second make 3 s, shown as 00:03.
    EXPECT_EQ(list->row(3).text, "Spur 4\nLänge:\t00:03");
    EXPECT_FALSE(list->row(0).picture.isNull());

    // Rows count from zero, so these are tracks 3 and 5.
    list->SetChecked(2, true);
    list->SetChecked(4, true);
    // Listing again keeps the checks.
    p.FillTrackList();
    ASSERT_TRUE(list->IsChecked(2));
    ASSERT_TRUE(list->IsChecked(4));

    auto* target = dynamic_cast<CTargetDevice*>(doc.FindDevice(DEVICEID_Computer));
    ASSERT_NE(target, nullptr);
    TaskList tasks;
    // With no path list passed, the tasks come from the checked rows.
    ASSERT_TRUE(device().CreateTasks(tasks, target, nullptr));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0]->GetTitleName(), "Audio CD - Spur 3");
    EXPECT_EQ(tasks[1]->GetTitleName(), "Audio CD - Spur 5");
    // The source path keeps the zero-based row index, while the title counts tracks from one.
    EXPECT_EQ(tasks[0]->GetSourcePath(), "/dev/sr-test0:2");
    EXPECT_EQ(tasks[1]->GetSourcePath(), "/dev/sr-test0:4");
    EXPECT_TRUE(tasks[0]->IsAudioOnly());
    EXPECT_TRUE(tasks[1]->IsAudioOnly());
    // The check boxes stay.
    EXPECT_TRUE(list->IsChecked(2));
    EXPECT_TRUE(list->IsChecked(4));
}

TEST_F(AudioCDPage, RemovedAndArrivedDiscsEmptyAndFillTheList) {
    auto drive = drives.Add("/dev/sr-test0", test::MakeCdImage("cd.cue", kFive));
    CAudioCDSrcPage& p = page();
    p.show();
    ASSERT_EQ(p.trackList()->rowCount(), 5);

    // The fake drive is marked empty before the broadcast, so the page reads a drive without a
    // disc.
    drive->inserted = false;
    doc.BroadcastCommand(CMD_DEVICE_REMOVED, 0);
    EXPECT_EQ(p.trackList()->rowCount(), 0);
    EXPECT_EQ(p.driveList()->itemText(0), "/dev/sr-test0 (keine Disk)");
    drive->inserted = true;
    doc.BroadcastCommand(CMD_DEVICE_ARRIVED, 0);
    EXPECT_EQ(p.trackList()->rowCount(), 5);
    EXPECT_EQ(p.driveList()->itemText(0), "/dev/sr-test0 (Audio-CD)");
    // Neither reading, removal nor arrival leaves the drive held.
    EXPECT_EQ(drive->held(), 0);

    // An image chosen through "Abbild öffnen…" stays chosen when drives
    // come and go, and is read again: gone with its folder, it lists nothing.
    const std::vector<CdImageTrack> three = {{80, 440}, {80, 550}, {80, 660}};
    const QString image = test::MakeCdImage("stick/abbild.cue", three);
    // ImageChooser() hands out the chooser the page calls. It is swapped for one that returns the
    // prepared image, and the real one is put back at the end.
    const auto realChooser = CAudioCDSrcPage::ImageChooser();
    CAudioCDSrcPage::ImageChooser() = [&](QWidget*) { return image; };
    // The last index is the open-image entry, so this runs the replaced chooser.
    p.OnDriveChosen(p.driveList()->count() - 1);
    EXPECT_EQ(p.driveList()->currentText(), "Abbild abbild.cue (Audio-CD)");
    EXPECT_EQ(p.trackList()->rowCount(), 3);
    drive->inserted = false;
    doc.BroadcastCommand(CMD_DEVICE_REMOVED, 0);
    EXPECT_EQ(p.driveList()->currentText(), "Abbild abbild.cue (Audio-CD)");
    EXPECT_EQ(p.trackList()->rowCount(), 3);
    // With the image renamed away, the next broadcast reads it again and finds nothing, although
    // it stays the chosen entry.
    ASSERT_TRUE(QFile::rename(image, image + ".weg"));
    doc.BroadcastCommand(CMD_DEVICE_REMOVED, 0);
    EXPECT_EQ(p.trackList()->rowCount(), 0);
    ASSERT_TRUE(QFile::rename(image + ".weg", image));
    doc.BroadcastCommand(CMD_DEVICE_ARRIVED, 0);
    EXPECT_EQ(p.trackList()->rowCount(), 3);
    // Back to the drive, whose disc is out.
    p.OnDriveChosen(0);
    EXPECT_EQ(p.trackList()->rowCount(), 0);
    // No message for any of this: only a damaged image the user chose is told.
    EXPECT_TRUE(reporter->errors.isEmpty());

    QFile garbage(test::TestHome() + "/kaputt.cue");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("kein Abbild");
    garbage.close();
    CAudioCDSrcPage::ImageChooser() = [&](QWidget*) { return garbage.fileName(); };
    p.OnDriveChosen(p.driveList()->count() - 1);
    EXPECT_EQ(reporter->errors.size(), 1);
    // The image before it stays listed.
    EXPECT_EQ(p.driveList()->count(), 3);
    CAudioCDSrcPage::ImageChooser() = realChooser;
}

TEST_F(AudioCDPage, ADoubleClickPlaysTheTrackFromATemporaryWave) {
    const QString image = test::MakeCdImage("cd.cue", kFive);
    auto drive = drives.Add("/dev/sr-test0", image);
    const QString log = test::TestHome() + "/geoeffnet.txt";
    const QString opener = test::TestHome() + "/opener.sh";
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("ZEVLO_OPENER", opener.toUtf8());

    CAudioCDSrcPage& p = page();
    p.resize(400, 500);
    p.show();
    CMediaListCtrl* list = p.trackList();
    ASSERT_EQ(list->rowCount(), 5);
    list->SetFocusedRow(1);
    const QPoint at = list->RowRect(1).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

    QDeadlineTimer deadline(20000);
    while (QFile(log).size() == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    qunsetenv("ZEVLO_OPENER");
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const QString wave = QString::fromUtf8(opened.readAll()).trimmed();
    EXPECT_TRUE(wave.endsWith("/Track02.wav")) << wave.toStdString();
    QFile file(wave);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 44 + 150 * 2352);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_TRUE(bytes.mid(44) == test::TrackBytes(image, kFive, 1));
    EXPECT_EQ(drive->held(), 0);
}
