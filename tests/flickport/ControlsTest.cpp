/*
 * Checks the small widgets and helpers on their own: the hyperlink, the flat button, the folder
 * combo, the mapping of device events to commands, the error window, the splash screen and the
 * help file. The helper structs replace a process-wide hook, the message handler or the hyperlink
 * opener, in their constructor and put the previous one back in their destructor, so each
 * replacement lasts exactly as long as its scope. Tests that load resource strings first create a
 * Strings object so the program's table is current.
 */
#include "flickport/controls/FlatButton.h"
#include "flickport/controls/HyperLink.h"
#include "flickport/shell/ErrorWindow.h"
#include "flickport/shell/TaskDialogs.h"
#include "platform/DeviceMonitor.h"
#include "platform/FolderCombo.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/FakeVolumes.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// Makes the program's string table current for LoadStr and the dialogs; it does not restore any
// earlier table.
struct Strings {
    Strings() { StringTable::setCurrent(&resources::FlickportStrings()); }
};

// Answers every message box and keeps what it said.
struct RecordedMessages {
    RecordedMessages() {
        // The lambda captures this, so messages fills only while this object is alive; every box
        // is answered with IDOK.
        previous = SetMessageHandler([this](const MessageRequest& r) {
            messages.push_back(r);
            return IDOK;
        });
    }
    ~RecordedMessages() { SetMessageHandler(previous); }
    std::vector<MessageRequest> messages;
    MessageHandler previous;
};

// Replaces the hyperlink's opener for one test.
struct FakeOpener {
    explicit FakeOpener(int answer) {
        // Opener() returns a reference to the shared opener, so assigning to it replaces the
        // opener for every CHyperLink; answer is returned as the open result, and the tests treat
        // 42 as a result after which the link counts as visited.
        previous = CHyperLink::Opener();
        CHyperLink::Opener() = [this, answer](const QString& url) {
            opened << url;
            return answer;
        };
    }
    ~FakeOpener() { CHyperLink::Opener() = previous; }
    QStringList opened;
    std::function<int(const QString&)> previous;
};

} // namespace

TEST(HyperLink, ShowsItsAddressAndTurnsVisitedAfterOpening) {
    FakeOpener opener(42);
    CHyperLink link;
    link.SetURL(QStringLiteral("https://www.zevlo.example/"));
    EXPECT_EQ(link.text(), "https://www.zevlo.example/"); // no window text: the address
    EXPECT_EQ(link.toolTip(), "https://www.zevlo.example/");
    // Unvisited links draw in (0, 0, 238); after a successful open they switch to (85, 26, 139).
    EXPECT_EQ(link.textColour(), QColor(0, 0, 238));
    link.Open();
    EXPECT_EQ(opener.opened, QStringList{"https://www.zevlo.example/"});
    EXPECT_TRUE(link.isVisited());
    EXPECT_EQ(link.textColour(), QColor(85, 26, 139));

    // A text of its own stays; the address is what opens.
    CHyperLink named;
    named.setText(QStringLiteral("www.zevlo.example"));
    named.SetURL(QStringLiteral("http://www.zevlo.example"));
    EXPECT_EQ(named.text(), "www.zevlo.example");
    named.Open();
    EXPECT_EQ(opener.opened.last(), "http://www.zevlo.example");
}

TEST(HyperLink, FailedOpenSaysWhyAndStaysUnvisited) {
    // Codes 2, 31 and 26 each have their own text, while any other code, here 17, gives a generic
    // message that includes the number.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {2, "The specified file was not found."},
        {31, "There is no application associated\nwith the given filename extension."},
        {26, "A sharing violation occurred. "},
        {17, "Unknown Error (17) occurred."},
    };
    // Opener and recorder are rebuilt for every case and destroyed at the end of each iteration,
    // so each case starts with no messages.
    for (const auto& c : cases) {
        FakeOpener opener(c.code);
        RecordedMessages boxes;
        CHyperLink link;
        link.SetURL(QStringLiteral("http://www.zevlo.example"));
        link.Open();
        EXPECT_FALSE(link.isVisited());
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].text,
                  QStringLiteral("Unable to open hyperlink:\n\n") + QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.messages[0].icon, MsgIcon::Warning);
    }
}

TEST(FlatButton, CentresTextWithoutPictureAndFadesPictureWhenDisabled) {
    CFlatButton button;
    button.resize(80, 80);
    button.SetColours(Qt::white, Qt::blue, Qt::black, Qt::white);
    button.SetPicture(372);
    // Renders over white and scans the 24 x 24 square at the centre of the 80 x 80 button, pixels
    // 28 to 51, returning the darkest gray value found there.
    auto pictureAlpha = [&] {
        QImage shot(button.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::white);
        button.render(&shot);
        // The darkest pixel of the picture's area tells how strongly it was drawn.
        int darkest = 255;
        for (int y = 28; y < 52; ++y)
            for (int x = 28; x < 52; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        return darkest;
    };
    const int enabled = pictureAlpha();
    button.setEnabled(false);
    const int disabled = pictureAlpha();
    EXPECT_LT(enabled, disabled); // half transparent over white is lighter
    EXPECT_LT(disabled, 255);     // but still there

    CFlatButton textOnly;
    textOnly.resize(120, 40);
    textOnly.setText(QStringLiteral("Ordner"));
    textOnly.SetColours(Qt::white, Qt::blue, Qt::black, Qt::white);
    QImage shot(textOnly.size(), QImage::Format_ARGB32_Premultiplied);
    textOnly.render(&shot);
    // Collects the bounding box of all dark pixels; its centre should sit near 60, 20, the middle
    // of the 120 x 40 button.
    QRect ink;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 60, 3);
    EXPECT_NEAR(ink.center().y(), 20, 4);
}

TEST(FolderCombo, ShowsTheWayDownToTheChosenFolder) {
    const QString home = test::TestHome() + QStringLiteral("/roza");
    // The hidden folder and the plain file are created so the expected rows can show that neither
    // is listed.
    for (const char* d : {"Videos/Urlaub/2006", "Musik", "Bilder", ".versteckt"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(d));
    QFile(home + QStringLiteral("/keinordner.txt")).open(QIODevice::WriteOnly);
    const QString usb = test::TestHome() + QStringLiteral("/media/USB");
    QDir().mkpath(usb + QStringLiteral("/Filme"));

    CFolderCombo combo;
    combo.SetRoots(home, QStringList{QStringLiteral("/"), usb});
    // Each row is prefixed with RowIndent(i) spaces, so the expected strings encode the tree
    // depth.
    auto rows = [&] {
        QStringList r;
        for (int i = 0; i < combo.count(); ++i)
            r << QString(combo.RowIndent(i), QLatin1Char(' ')) + combo.itemText(i);
        return r;
    };

    combo.SelectFolder(home + QStringLiteral("/Videos/Urlaub/2006"));
    // Only the branch down to the chosen folder is expanded, and the Computer row follows with "/"
    // as Dateisystem and the USB volume; index 5 is the 2006 row.
    EXPECT_EQ(rows(), (QStringList{"roza", " Bilder", " Musik", " Videos", "  Urlaub", "   2006",
                                   " Computer", "  Dateisystem", "  USB"}));
    EXPECT_EQ(combo.currentIndex(), 5);
    EXPECT_EQ(combo.GetCurrentFolder(), home + QStringLiteral("/Videos/Urlaub/2006"));

    // A folder on a volume follows that volume.
    combo.SelectFolder(usb + QStringLiteral("/Filme"));
    // Rows 0 to 3 are the home row and its three subfolders; the selected folder now appears under
    // its volume, at depth 3 beneath USB.
    EXPECT_EQ(rows().mid(4), (QStringList{" Computer", "  Dateisystem", "  USB", "   Filme"}));
    EXPECT_EQ(combo.RowPath(combo.currentIndex()), usb + QStringLiteral("/Filme"));

    // The root selects the first row.
    combo.SelectFolder(QString());
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.GetCurrentFolder(), home);

    // Picking a row makes it the current folder and tells the parent 1000.
    std::vector<int> notes;
    combo.onNotify = [&](int code) { notes.push_back(code); };
    // Emitted directly because activated is not sent for programmatic index changes; index 2 is
    // Musik in the rows of the current selection.
    emit combo.activated(2); // " Musik"
    EXPECT_EQ(notes, std::vector<int>{1000});
    EXPECT_EQ(combo.GetCurrentFolder(), home + QStringLiteral("/Musik"));
}

TEST(FolderCombo, ListsTheDrivesTheVolumeServiceSees) {
    test::FakeVolumes drives;
    const QString stick = drives.PlugRemovable(QStringLiteral("sdb"), QStringLiteral("Mein Stick"));
    drives.AddFixedDisk(QStringLiteral("sda"));
    // Only the root and the removable stick are reported; the fixed disk added alongside it is not
    // listed.
    EXPECT_EQ(CFolderCombo::MountedVolumes(), (QStringList{QStringLiteral("/"), stick}));
    EXPECT_EQ(CFolderCombo::VolumeName(stick), QStringLiteral("Mein Stick"));

    CFolderCombo combo;
    combo.SetRoots(test::TestHome());
    combo.SelectFolder(stick);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mein Stick"));
    EXPECT_EQ(combo.GetCurrentFolder(), stick);

    // Unplugged, its folder is only a folder of the home again.
    drives.Unplug(QStringLiteral("sdb"));
    EXPECT_EQ(CFolderCombo::MountedVolumes(), QStringList{QStringLiteral("/")});
    // Once unplugged, VolumeName falls back to the folder's own name instead of the stick's label.
    EXPECT_EQ(CFolderCombo::VolumeName(stick), QFileInfo(stick).fileName());
}

TEST(DeviceEvents, OneCommandPerDriveOrDisc) {
    using Props = std::map<QString, QString>;
    const Props disk{{"DEVNAME", "/dev/sdb"}};
    const Props discIn{
        {"DEVNAME", "/dev/sr0"}, {"DISK_MEDIA_CHANGE", "1"}, {"ID_CDROM_MEDIA", "1"}};
    const Props discOut{{"DEVNAME", "/dev/sr0"}, {"DISK_MEDIA_CHANGE", "1"}};
    struct Case {
        const char* action;
        const char* subsystem;
        const char* devtype;
        Props props;
        int expected;
    } cases[] = {
        {"add", "block", "disk", disk, 0x8000},
        {"remove", "block", "disk", disk, 0x8004},
        {"add", "block", "partition", {{"DEVNAME", "/dev/sdb1"}}, 0},
        {"add", "usb", "usb_device", {}, 0},
        {"bind", "block", "disk", disk, 0},
        {"change", "block", "disk", disk, 0},
        {"change", "block", "disk", discIn, 0x8000},
        {"change", "block", "disk", discOut, 0x8004},
        {"add", "block", "disk", {{"DEVNAME", "/dev/loop3"}}, 0},
    };
    // Whole-disk add and remove give 0x8000 and 0x8004; partitions, USB devices, bind, a plain
    // change and loop devices give 0; a media change gives 0x8000 when ID_CDROM_MEDIA is present
    // and 0x8004 when it is absent.
    for (const auto& c : cases)
        EXPECT_EQ(DeviceChangeEventFor(QString::fromLatin1(c.action),
                                       QString::fromLatin1(c.subsystem),
                                       QString::fromLatin1(c.devtype), c.props),
                  c.expected)
            << c.action << ' ' << c.subsystem << ' ' << c.devtype;
}

TEST(ErrorWindow, ShowsTheFailedTransferWithoutWaiting) {
    Strings strings;
    QWidget owner;
    CWindowReporter reporter(&owner);
    reporter.ShowTransferError(LoadStr(219)); // returns at once: modeless
    // The dialog is found as a child of owner by its object name, which is how the test reaches a
    // window it did not create.
    auto* dlg = owner.findChild<CErrorDlg*>(QStringLiteral("396"));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->windowTitle(), "Zevlo Flickport");
    EXPECT_EQ(dlg->textField()->toPlainText(),
              "Es ist ein Fehler aufgetreten. Die Quelldatei wurde nicht auf das Ziel übertragen.");
    EXPECT_TRUE(dlg->textField()->isReadOnly());
    dlg->close();
}

TEST(StartUpPicture, ClosesAfterItsTimeAndLinksTheMaker) {
    Strings strings;
    FakeOpener opener(42);
    // show is called explicitly; the constructor argument is passed as false.
    CSplashScreen splash(false);
    splash.show();
    auto* link = splash.findChild<CHyperLink*>(QStringLiteral("1141"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "www.zevlo.example/flickport");
    link->Open();
    EXPECT_EQ(opener.opened, QStringList{"http://www.zevlo.example/flickport"});

    QElapsedTimer clock;
    clock.start();
    // The loop waits up to 5000 ms; the lower bound of 1400 allows 100 ms of timer slack below the
    // requested 1500.
    splash.CloseAfter(1500);
    while (splash.isVisible() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_GE(clock.elapsed(), 1400);
}

TEST(Help, TheGermanManualShipsNextToTheProgram) {
    // F1 opens share/zevlo/flickport-hilfe.html next to the program's folder.
    QFile manual(QStringLiteral(ZEVLO_HELP_FILE));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(manual.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("lang=\"de\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("Transfer")));
}
