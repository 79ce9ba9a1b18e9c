/*
 * Exercises the main window and its dialogs through the document shared by each Window test:
 * layout of the two device tab strips and the Transfer button, arrow navigation and hover in a tab
 * strip, the status pane, device settings that remove tabs, nine-slice and picture drawing,
 * anchored control layout, the task list and close dialogs, main frame menus, a refused power-off
 * and send-to runs that report through windows or messages. Modal dialogs are driven by timers
 * that fire once exec has started its event loop, and tests that capture messages swap in a
 * handler returning IDOK and restore the previous one before asserting.
 */
#include "flickport/controls/FlatButton.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/CorvantaApp.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/CorvantaView.h"
#include "flickport/shell/ErrorWindow.h"
#include "flickport/shell/TaskDialogs.h"
#include "flickport/shell/WindowSendTo.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/FakePowerService.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// Base classes are initialised before members, so the FlickportReady base is in place before doc
// is built, and each test gets a new doc and reporter.
class Window : public ::testing::Test, private test::FlickportReady {
protected:
    CCorvantaDoc doc;
    test::ScopedReporter reporter;
};

// Builds a picture of one colour. With alpha it uses premultiplied ARGB so transparent pixels
// blend, otherwise RGB32, and hasAlpha records the choice for DrawPictureAt.
CPicture solid(int w, int h, QColor c, bool alpha) {
    CPicture p;
    p.image = QImage(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    p.image.fill(c);
    p.hasAlpha = alpha;
    return p;
}

} // namespace

TEST_F(Window, LayoutOfAnEightHundredPixelWindow) {
    CCorvantaView view(doc);
    view.resize(800, 560);
    view.show();
    // For 800 pixels the strips are 8..360 and 440..792, leaving the 80-pixel gap from 360 to 440
    // for the Transfer button.
    EXPECT_EQ(view.sourceTabs().stripLeft, 8);
    EXPECT_EQ(view.sourceTabs().stripRight, 360);
    EXPECT_EQ(view.targetTabs().stripLeft, 440);
    EXPECT_EQ(view.targetTabs().stripRight, 792);
    EXPECT_EQ(view.sourceTabs().pageArea, QRect(QPoint(8, 80), QPoint(359, 511)));
    EXPECT_EQ(view.targetTabs().pageArea, QRect(QPoint(440, 80), QPoint(791, 511)));
    // The button is centred vertically: 240 + 40 = 280, half of the 560-pixel height.
    EXPECT_EQ(view.transferButton()->geometry(), QRect(360, 240, 80, 80));
    EXPECT_EQ(view.transferButton()->objectName(), "100");
    EXPECT_EQ(view.transferButton()->text(), "Transfer");
    // The pages of the selected devices fill their areas less 12 pixels.
    QWidget* sourcePage = view.pageOf(view.GetSelectedSource());
    ASSERT_NE(sourcePage, nullptr);
    EXPECT_TRUE(sourcePage->isVisible());
    // Inset by 12 on each side, the source page is (20, 92) to (347, 499).
    EXPECT_EQ(sourcePage->geometry(), view.sourceTabs().pageArea.adjusted(12, 12, -12, -12));
    EXPECT_EQ(view.GetSelectedSource()->id, DEVICEID_ComputerSource);
    // Both computer devices are there: Transfer is enabled.
    EXPECT_TRUE(view.transferButton()->isEnabled());
    QWidget* computerTargetPage = view.pageOf(view.GetSelectedTarget());
    ASSERT_NE(computerTargetPage, nullptr);
    EXPECT_TRUE(computerTargetPage->isVisible());
    // The PSP target is not connected: selecting it disables Transfer.
    view.targetTabs().selected = 1;
    view.PlacePages();
    EXPECT_EQ(view.GetSelectedTarget()->id, DEVICEID_PSPTarget);
    EXPECT_FALSE(view.transferButton()->isEnabled());
    // Another target changes only the target side: the source page stays,
    // the new target's page takes the old one's place.
    EXPECT_TRUE(sourcePage->isVisible());
    EXPECT_EQ(sourcePage->geometry(), view.sourceTabs().pageArea.adjusted(12, 12, -12, -12));
    EXPECT_FALSE(computerTargetPage->isVisible());
    QWidget* pspPage = view.pageOf(view.GetSelectedTarget());
    ASSERT_NE(pspPage, nullptr);
    EXPECT_TRUE(pspPage->isVisible());
    EXPECT_EQ(pspPage->geometry(), view.targetTabs().pageArea.adjusted(12, 12, -12, -12));
}

TEST_F(Window, TabsAndArrowsGoRound) {
    QWidget owner;
    const QFontMetrics fm = owner.fontMetrics();
    // One tab fits without arrows; 3 and 12 tabs are expected to need arrows on this 352-pixel
    // strip.
    for (int count : {1, 3, 12}) {
        SCOPED_TRACE(count);
        CDeviceTabHandler strip(&owner);
        for (int i = 0; i < count; ++i)
            strip.AddTab(solid(32, 32, Qt::red, true), QStringLiteral("Gerät %1").arg(i),
                         Guid{static_cast<std::uint32_t>(i + 1), 0, 0, {}});
        strip.stripLeft = 8;
        strip.stripTop = 8;
        strip.stripRight = 360;
        strip.pageArea = QRect(QPoint(8, 80), QPoint(359, 511));
        // Layout must run after the strip bounds are set and after each selection change, since it
        // computes the tab, arrow and selection rectangles the later checks read.
        strip.Layout(fm);
        if (count == 1) {
            EXPECT_TRUE(strip.leftArrow.rect.isEmpty());
            EXPECT_TRUE(strip.rightArrow.rect.isEmpty());
            // With no arrows, clicks near the strip's left and right ends must report that nothing
            // changed.
            EXPECT_FALSE(strip.Click({12, 40})); // the strip's ends do nothing
            EXPECT_FALSE(strip.Click({355, 40}));
            continue;
        }
        ASSERT_FALSE(strip.rightArrow.rect.isEmpty());
        // Tabs never overlap the arrows; the selected one sits in the selection box.
        for (const auto& t : strip.tabs)
            if (!t->rect.isEmpty()) {
                EXPECT_GT(t->rect.left(), strip.leftArrow.rect.right());
                EXPECT_LT(t->rect.right(), strip.rightArrow.rect.left());
            }
        // The first tab is selected after layout, and its rectangle is the selection box cut to
        // the tab's own height at the top.
        EXPECT_EQ(strip.tabs[0]->rect,
                  strip.selectionRect.adjusted(
                      0, 0, 0, -(strip.selectionRect.height() - strip.tabs[0]->rect.height())));
        const QPoint right = strip.rightArrow.rect.center(), left = strip.leftArrow.rect.center();
        // Clicking right count times from tab 0 must wrap to tab 0, proving the selection goes
        // round instead of stopping at the last tab.
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(strip.Click(right));
            strip.Layout(fm);
        }
        EXPECT_EQ(strip.selected, 0); // once round
        EXPECT_TRUE(strip.Click(left));
        EXPECT_EQ(strip.selected, count - 1); // left of the first is the last
        // Hover marks only the tab under the mouse.
        strip.Layout(fm);
        // Keeps the last visible tab that is not the selected one, so hovering it tests a tab
        // other than the selection.
        const CTabDescriptor* shown = nullptr;
        for (const auto& t : strip.tabs)
            if (!t->rect.isEmpty() &&
                t.get() != strip.tabs[static_cast<std::size_t>(strip.selected)].get())
                shown = t.get();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(strip.Hover(shown->rect.center()));
        int hovered = 0;
        for (const auto& t : strip.tabs)
            hovered += t->hover;
        EXPECT_EQ(hovered, 1);
    }
}

TEST_F(Window, StatusPaneIdleAndBusy) {
    CCorvantaView view(doc);
    view.resize(800, 560);
    view.show();
    // PollQueue then processEvents and grab make the pane compute its state and paint before it is
    // read.
    view.PollQueue();
    QApplication::processEvents();
    view.grab(); // paints
    EXPECT_TRUE(view.statusPane().idle);
    EXPECT_TRUE(view.statusPane().cancelRect.isEmpty()); // no cancel button while idle

    tools::GeneratorOptions opt;
    opt.duration = 30;
    opt.width = 640;
    opt.height = 480;
    const QStringList files = {test::MakeClip("Urlaub.avi", opt)};
    // Output goes to the test home so the transfer writes nothing to the default folder.
    auto* computer = dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    computer->setOutputFolder(test::TestHome());
    doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &files,
                 computer);
    view.PollQueue();
    view.grab();
    EXPECT_FALSE(view.statusPane().idle);
    EXPECT_EQ(view.statusPane().text, "1 Übertragung(en) übrig\nUrlaub wird übertragen");
    const QRect cancel = view.statusPane().cancelRect;
    ASSERT_FALSE(cancel.isEmpty());
    // layout of the busy pane: the cancel button right of the bar, at R - 172
    const int R = 800 - 454 + 10;
    EXPECT_EQ(cancel.left(), R - 172);
    EXPECT_EQ(cancel.size(), QSize(24, 24));
    // A click on the cancel button cancels the running task.
    QMouseEvent press(QEvent::MouseButtonPress, cancel.center(), view.mapToGlobal(cancel.center()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press synchronously, so the task must already be gone when the next
    // line checks it.
    QApplication::sendEvent(&view, &press);
    EXPECT_EQ(doc.currentTask(), nullptr);
    // The pane only returns to idle after the next poll and repaint.
    view.PollQueue();
    view.grab();
    EXPECT_TRUE(view.statusPane().idle);
}

TEST_F(Window, DevicesSettingTakesATabAway) {
    // Both values are written before the view is built, since the tabs are created at
    // construction; the view is not shown because only the tab names are read.
    RegKey(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\Devices")
        .writeDword("Sony PSP", 0);
    RegKey(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\Devices").writeDword("YouTube", 0);
    CCorvantaView view(doc);
    view.resize(800, 560);
    QStringList sources, targets;
    for (const auto& t : view.sourceTabs().tabs)
        sources << t->name;
    for (const auto& t : view.targetTabs().tabs)
        targets << t->name;
    // One value, both PSP tabs (source and target) gone.
    EXPECT_EQ(sources, (QStringList{"Arbeitsplatz", "Video-DVD", "Diashow", "Audio-CD"}));
    EXPECT_EQ(targets, (QStringList{"Arbeitsplatz", "Sony PSPgo"}));
}

TEST(Pictures, NineSliceGeometry) {
    // 64 x 64 picture, border 24, into 200 x 100 at (10, 20)
    auto parts = NineSliceParts(24, {64, 64}, QRect(10, 20, 200, 100));
    ASSERT_EQ(parts.size(), 9u);
    EXPECT_EQ(parts[0], std::make_pair(QRect(0, 0, 24, 24), QRect(10, 20, 24, 24)));
    EXPECT_EQ(parts[4], std::make_pair(QRect(24, 24, 16, 16), QRect(34, 44, 152, 52)));
    EXPECT_EQ(parts[8], std::make_pair(QRect(40, 40, 24, 24), QRect(186, 96, 24, 24)));
    // Narrower than twice the border: the middle column goes, the ends split the width.
    parts = NineSliceParts(24, {64, 64}, QRect(0, 0, 30, 100));
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0].second, QRect(0, 0, 15, 24));
    EXPECT_EQ(parts[1].second, QRect(15, 0, 15, 24));
    // The right end still takes its source from the picture's right border, starting at 64 - 24 =
    // 40.
    EXPECT_EQ(parts[1].first, QRect(40, 0, 24, 24));
}

TEST(Pictures, AlphaBlendsAndPlainCopies) {
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::blue);
    {
        QPainter p(&target);
        CPicture transparent = solid(4, 4, Qt::transparent, true);
        // The fully transparent picture has alpha, so it is blended and pixel (1, 1) stays blue.
        DrawPictureAt(transparent, 0, 0, p, 255); // alpha 0: the background shows
    }
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::blue));
    {
        QPainter p(&target);
        // Without alpha the 2 x 2 picture is copied over (1, 1) to (2, 2), and (3, 3) is outside
        // it.
        DrawPictureAt(solid(2, 2, Qt::red, false), 1, 1, p, 255); // 24-bit: copied
    }
    EXPECT_EQ(target.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(3, 3), QColor(Qt::blue));
    // Every picture of the program loads, with alpha.
    for (int id : {310, 311, 312, 314, 327, 329, 330, 331, 332, 333, 336,
                   337, 338, 339, 340, 346, 352, 353, 356, 387, 406}) {
        const CPicture pic = LoadPicture(id);
        EXPECT_FALSE(pic.isNull()) << id;
        EXPECT_TRUE(pic.hasAlpha) << id;
    }
    EXPECT_EQ(LoadPicture(311).image.size(), QSize(139, 72));
    EXPECT_EQ(LoadPicture(327).image.size(), QSize(1024, 768));
    EXPECT_EQ(LoadPicture(312).image.size(), QSize(32, 32));
}

TEST(Anchors, StretchMoveAndHide) {
    QWidget page;
    page.resize(300, 200);
    auto* stretch = new QWidget(&page);
    // The numbers after the colon are the anchor flags passed to AddAnchor below.
    stretch->setGeometry(10, 10, 200, 100); // 15: grows both ways
    auto* right = new QWidget(&page);
    right->setGeometry(220, 10, 60, 20); // 6: keeps width, follows the right side
    auto* fixed = new QWidget(&page);
    fixed->setGeometry(220, 40, 60, 20); // 3: stays at the top left
    CAnchorLogic anchors;
    anchors.SetAnchorWindow(&page);
    anchors.AddAnchor(stretch, 15);
    anchors.AddAnchor(right, 6);
    anchors.AddAnchor(fixed, 3);
    // The page grows by 100 x 60, so the stretched control goes from 200 x 100 to 300 x 160 and
    // the right-anchored one moves from x 220 to 320.
    page.resize(400, 260);
    anchors.LayoutAnchors();
    EXPECT_EQ(stretch->geometry(), QRect(10, 10, 300, 160));
    EXPECT_EQ(right->geometry(), QRect(320, 10, 60, 20));
    EXPECT_EQ(fixed->geometry(), QRect(220, 40, 60, 20));
    // So small that a control would stick out: hidden, back when it fits.
    page.resize(250, 260);
    anchors.LayoutAnchors();
    EXPECT_TRUE(fixed->isHidden());
    EXPECT_FALSE(right->isHidden());
    page.resize(400, 260);
    anchors.LayoutAnchors();
    EXPECT_FALSE(fixed->isHidden());

    // A control flush with the right and bottom sides keeps following them.
    auto* flush = new QWidget(&page);
    flush->setGeometry(0, 100, 400, 160);
    CAnchorLogic flushAnchors;
    flushAnchors.SetAnchorWindow(&page);
    flushAnchors.AddAnchor(flush, 15);
    page.resize(500, 300);
    flushAnchors.LayoutAnchors();
    EXPECT_EQ(flush->geometry(), QRect(0, 100, 500, 200));
    EXPECT_FALSE(flush->isHidden());
}

TEST_F(Window, TaskListRemovesSelectedWaitingTasksAndClosesWhenDone) {
    tools::GeneratorOptions opt;
    opt.duration = 20;
    const QStringList files = {test::MakeClip("A.avi", opt), test::MakeClip("B.avi", opt),
                               test::MakeClip("C.avi", opt), test::MakeClip("D.avi", opt)};
    auto* computer = dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    computer->setOutputFolder(test::TestHome());
    auto* source = dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource));
    doc.AddTasks(source, &files, computer);

    // false opens the dialog in its normal mode; the closing mode is tested at the end.
    CTaskListDlg list(doc, false);
    // Nothing selected and nothing running: nothing to cancel.
    EXPECT_FALSE(list.cancelWaitingButton()->isEnabled());
    EXPECT_FALSE(list.cancelCurrentButton()->isEnabled());
    // The first tick lists all four tasks and D then starts, so the second tick shows three
    // waiting, in the order C, B, A.
    list.OnTimer(); // lists the four, then D starts
    EXPECT_EQ(list.waitingList()->count(), 4);
    list.OnTimer(); // C, B, A wait
    ASSERT_EQ(list.waitingList()->count(), 3);
    EXPECT_EQ(list.currentLabel()->text(), "D wird übertragen");
    // Waiting tasks read as waiting; only the running one is transferred.
    EXPECT_EQ(list.waitingList()->item(0)->text(), "C wartet");
    EXPECT_TRUE(list.cancelCurrentButton()->isEnabled());
    EXPECT_FALSE(list.cancelWaitingButton()->isEnabled());
    // Items 0 and 2 are C and A; selecting any waiting item enables the cancel button for waiting
    // tasks.
    list.waitingList()->item(0)->setSelected(true); // C
    list.waitingList()->item(2)->setSelected(true); // A
    EXPECT_TRUE(list.cancelWaitingButton()->isEnabled());
    // Cancelling waiting tasks must leave the running task D alone; the list updates on the next
    // tick.
    list.OnCancelWaiting();
    list.OnTimer();
    ASSERT_EQ(list.waitingList()->count(), 1);
    EXPECT_EQ(list.waitingList()->item(0)->text(), "B wartet");
    EXPECT_EQ(doc.currentTask()->GetDescription(), "D wird übertragen"); // untouched
    // Cancelling the running one starts the next: it leaves the list.
    list.OnCancelCurrent();
    list.OnTimer();
    EXPECT_EQ(list.waitingList()->count(), 0);
    EXPECT_EQ(list.currentLabel()->text(), "B wird übertragen");
    // With B cancelled through the document the queue is empty, so the label, bar and cancel
    // button return to their empty state.
    doc.CancelCurrentTask();
    list.OnTimer();
    EXPECT_TRUE(list.currentLabel()->text().isEmpty());
    EXPECT_EQ(list.progressBar()->value(), 0);
    EXPECT_FALSE(list.cancelCurrentButton()->isEnabled());

    // In closing mode the dialog ends by itself when the queue is empty.
    CTaskListDlg closing(doc, true);
    // The zero-delay timer fires once exec's event loop runs; with the queue empty that tick must
    // accept the dialog.
    QTimer::singleShot(0, &closing, [&] { closing.OnTimer(); });
    EXPECT_EQ(closing.exec(), QDialog::Accepted);
}

TEST_F(Window, CloseDialogChoicesAndTitles) {
    struct Case {
        int check;
        int expected;
    } cases[] = {{1115, 1115}, {1116, 1116}, {1117, 1117}};
    for (const auto& c : cases) {
        CCloseAppDlg dlg;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.button(c.check)->setChecked(true);
            dlg.accept();
        });
        dlg.exec();
        EXPECT_EQ(dlg.choice(), c.expected);
        EXPECT_EQ(dlg.windowTitle(), "Zevlo Flickport schließen");
    }
    CCloseAppDlg closedOtherwise;
    QTimer::singleShot(0, &closedOtherwise, [&] {
        closedOtherwise.button(1115)->setChecked(true);
        // Rejecting the dialog must give 1116 whatever option is checked.
        closedOtherwise.reject();
    });
    closedOtherwise.exec();
    EXPECT_EQ(closedOtherwise.choice(), 1116);
}

TEST_F(Window, MainFrameMenusAndSize) {
    CCorvantaApp app;
    CMainFrame frame(doc, app);
    EXPECT_EQ(frame.windowTitle(), "Zevlo Flickport");
    // The minimum size matches the 800 x 560 layout tested above.
    EXPECT_EQ(frame.minimumSize(), QSize(800, 560));
    ASSERT_NE(frame.action(57664), nullptr);
    EXPECT_EQ(frame.action(57664)->text(), "&Information über Zevlo Flickport...");
    EXPECT_EQ(frame.action(32772)->text(), "&Cutbay öffnen…");
    EXPECT_EQ(frame.action(57666)->shortcut(), QKeySequence(Qt::Key_F1));
    // Device changes become device commands, once each; others none.
    std::vector<int> seen;
    // The listener records every command the frame sends through the document.
    doc.addCommandListener([&](int c, std::intptr_t) { seen.push_back(c); });
    // Only the first two values must produce commands, each exactly once; the third must produce
    // none.
    frame.OnDeviceChange(0x8000);
    frame.OnDeviceChange(0x8004);
    frame.OnDeviceChange(0x0007);
    EXPECT_EQ(seen, (std::vector<int>{CMD_DEVICE_ARRIVED, CMD_DEVICE_REMOVED}));
}

TEST_F(Window, RefusedPowerOffClosesTheWaitDialogAndSaysSo) {
    test::ScopedFakePower power;
    // The fake service answers every power-off with access denied, so the shutdown path must
    // report the failure.
    power->powerOffResult = E_ACCESSDENIED;
    QStringList messages;
    const auto previous = SetMessageHandler([&](const MessageRequest& r) {
        messages << r.text;
        return static_cast<int>(IDOK);
    });
    tools::GeneratorOptions opt;
    opt.duration = 1;
    const QStringList files = {test::MakeClip("Abend.avi", opt)};
    auto* computer = dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    computer->setOutputFolder(test::TestHome());
    doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)), &files,
                 computer);
    CCorvantaApp app;
    CMainFrame frame(doc, app);
    QString text;
    bool idle = false;
    float progress = 0;
    // One poll starts the one-second task, so a task is running when shutdown is requested.
    doc.PollQueue(text, idle, progress); // the task runs
    ASSERT_NE(doc.currentTask(), nullptr);
    QTimer poll;
    // Polling every 20 ms lets the task finish while OnShutdownWhenDone blocks in its modal wait
    // dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] { doc.PollQueue(text, idle, progress); });
    poll.start(20);
    // Should the dialog stay up, the test ends it instead of hanging.
    bool hung = false;
    // After 60 s any modal dialog still open is rejected and the test is marked as hung, so a
    // wrong dialog fails the test instead of blocking it.
    QTimer::singleShot(60000, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            hung = true;
            dlg->reject();
        }
    });
    doc.OnShutdownWhenDone(); // the wait dialog, until the power service said no
    // The handler is restored before the checks, so a failing ASSERT cannot leave it installed.
    SetMessageHandler(previous);
    EXPECT_FALSE(hung);
    EXPECT_EQ(power->powerOffCalls, 1);
    // After the refusal the request to shut down when done must be cleared.
    EXPECT_FALSE(doc.shutdownWhenDone());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Der Computer konnte nicht ausgeschaltet werden"));
}

TEST_F(Window, SendToWithAWindowShowsAFailureAndAnswersOne) {
    const QString out = test::TestHome() + QStringLiteral("/Ziel");
    QDir().mkpath(out);
    dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer))->setOutputFolder(out);
    // 4096 bytes of one repeated value are not a playable file, so the transfer must fail.
    const QString bad = test::TestHome() + QStringLiteral("/kaputt.mp4");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    // The user reads each error window and closes it.
    QStringList shown;
    QTimer reader;
    // Every 50 ms the timer records the text of each visible error window and closes it, standing
    // in for a user reading it.
    QObject::connect(&reader, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<CErrorDlg*>(w); dlg && dlg->isVisible()) {
                shown << dlg->textField()->toPlainText();
                dlg->close();
            }
    });
    reader.start(50);
    struct Case {
        QStringList files;
        QString target;
        int exitCode;
        int errorWindows;
    } cases[] = {
        {{bad}, QStringLiteral("Arbeitsplatz"), 1, 1},
        {{test::MakeClip(QStringLiteral("gut.avi"))}, QStringLiteral("Arbeitsplatz"), 0, 0},
    };
    for (const auto& c : cases) {
        shown.clear();
        CExCommandLineInfo info;
        info.sendToTarget = c.target;
        info.files = c.files;
        // A bad file must give exit code 1 and one error window, a good clip exit code 0 and none.
        EXPECT_EQ(RunWindowSendTo(doc, info), c.exitCode) << c.files.join(' ').toStdString();
        ASSERT_EQ(shown.size(), c.errorWindows);
        if (!shown.isEmpty()) {
            EXPECT_TRUE(shown[0].startsWith("Es ist ein Fehler aufgetreten"))
                << shown[0].toStdString();
        }
    }
    // A failed transfer leaves no output file, while the good clip is written as mp4 to the chosen
    // folder.
    EXPECT_FALSE(QFile::exists(out + "/kaputt.mp4"));
    EXPECT_TRUE(QFile::exists(out + "/gut.mp4"));
}

TEST_F(Window, SendToWithAWindowTakesTheTerminalsSourceAndOptions) {
    const QString home = test::TestHome();
    tools::GeneratorOptions sound;
    // The generated audio is 48000 Hz, so a 44100 Hz result shows the profile resampled it.
    sound.duration = 1; // 48000 Hz
    const QString tone = test::MakeClip(QStringLiteral("ton.mp3"), sound);
    // The three clips make a folder source whose titles are a, b and c.
    for (const char* name : {"Quelle/a.avi", "Quelle/b.avi", "Quelle/c.avi"})
        test::MakeClip(QString::fromLatin1(name), sound);
    QStringList messages;
    const auto previous = SetMessageHandler([&](const MessageRequest& r) {
        messages << r.text;
        return static_cast<int>(IDOK);
    });
    struct Case {
        QString source;
        std::vector<TitleRange> titles;
        QStringList files;
        int profile;
        int exitCode;
        QStringList written; // in the output folder
        int sampleRate;
        QString message;
    } cases[] = {
        // Folder, format and profile ("Audio CD-kompatibel": 44100 Hz) as
        // the terminal takes them.
        {{}, {}, {tone}, 1, 0, {"ton.wav"}, 44100, {}},
        {{}, {}, {tone}, 0, 0, {"ton.wav"}, 48000, {}},
        // A source and its titles.
        {"Arbeitsplatz", {{2, 2}}, {home + "/Quelle"}, 1, 0, {"b.wav"}, 44100, {}},
        {"Arbeitsplatz",
         {{9, 9}},
         {home + "/Quelle"},
         1,
         2,
         {},
         0,
         QStringLiteral("Titel 9 gibt es nicht: „Arbeitsplatz“ hat 3 Titel.")},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(run);
        messages.clear();
        // A new document per case keeps options and output folders from carrying over between
        // runs.
        CCorvantaDoc fresh; // a start of its own
        CExCommandLineInfo info;
        info.sendToTarget = QStringLiteral("Arbeitsplatz");
        info.source = c.source;
        info.titles = c.titles;
        info.files = c.files;
        // run++ gives each case its own folder, Ziel0 to Ziel3, so file lists of earlier cases do
        // not leak in.
        info.outputFolder = home + QStringLiteral("/Ziel%1").arg(run++);
        info.format = QStringLiteral("wav");
        // Profile 1 must resample to 44100 Hz; profile 0 must keep the source's 48000 Hz.
        info.profile = c.profile;
        EXPECT_EQ(RunWindowSendTo(fresh, info), c.exitCode);
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(QDir(info.outputFolder).entryList(QDir::Files | QDir::Hidden), c.written);
        // The output folder may exist only when something was written, so the failing title-9 case
        // must not create it.
        EXPECT_EQ(QFileInfo::exists(info.outputFolder), !c.written.isEmpty());
        for (const QString& name : c.written) {
            const auto probed = test::Probe(info.outputFolder + '/' + name);
            ASSERT_TRUE(probed.has_value());
            ASSERT_NE(probed->stream("audio"), nullptr);
            EXPECT_EQ(probed->stream("audio")->sampleRate, c.sampleRate);
        }
    }
    SetMessageHandler(previous);
    // Nothing went to the videos folder, where the target writes by default.
    EXPECT_TRUE(QDir(SpecialFolderPath(SpecialFolder::Videos)).entryList(QDir::Files).isEmpty());
}

TEST_F(Window, HelpThatCannotOpenSaysWhatAndWhy) {
    CCorvantaApp app;
    CMainFrame frame(doc, app);
    QStringList messages;
    const auto previous = SetMessageHandler([&](const MessageRequest& r) {
        messages << r.text;
        return static_cast<int>(IDOK);
    });
    // The opener named for the desktop does not exist.
    qputenv("ZEVLO_OPENER", (test::TestHome() + QStringLiteral("/kein-oeffner")).toUtf8());
    frame.action(57666)->trigger();
    // The variable and handler are reset before the checks, so a failing ASSERT cannot leave them
    // set for later tests.
    qunsetenv("ZEVLO_OPENER");
    SetMessageHandler(previous);
    ASSERT_EQ(messages.size(), 1);
    // The message must name both the help file and the opener that could not run.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("flickport-hilfe.html")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("kein-oeffner"))) << messages[0].toStdString();
}
