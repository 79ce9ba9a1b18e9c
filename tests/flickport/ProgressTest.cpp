// What the user reads while the queue runs: the percentage, the task's
// number in its batch, the time left, and the desktop note at the end.
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/CorvantaView.h"
#include "flickport/shell/ProgressText.h"
#include "flickport/shell/TaskDialogs.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class RecordingNotifier final : public INotifier {
public:
    void Notify(const QString& title, const QString& body) override { notes << title + "|" + body; }
    QStringList notes;
};

class Progress : public ::testing::Test, private test::FlickportReady {
protected:
    void SetUp() override {
        out = test::TestHome() + "/out";
        QDir().mkpath(out);
        computer()->setOutputFolder(out);
        doc.clock = [this] { return now; };
        doc.addCommandListener([this](int command, std::intptr_t param) {
            if (command == CMD_QUEUE_FINISHED)
                finishedWith.push_back(static_cast<int>(param));
        });
    }
    CComputerTgtDev* computer() {
        return dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer));
    }
    CSourceDevice* computerSource() {
        return dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource));
    }
    void add(const QStringList& names, double seconds) {
        QStringList paths;
        for (const QString& n : names) {
            tools::GeneratorOptions opt;
            opt.duration = seconds;
            paths << test::MakeClip(n, opt);
        }
        doc.AddTasks(computerSource(), &paths, computer());
    }
    void poll() {
        QString text;
        bool idle = false;
        float progress = 0;
        doc.PollQueue(text, idle, progress);
    }
    // Polls as the window's timer does until the queue is idle.
    template <class Poll> void runQueue(Poll pollOnce) {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            pollOnce();
            if (!doc.currentTask() && doc.waitingTasks().empty()) {
                pollOnce(); // the idle poll closes the batch
                return;
            }
            QThread::msleep(20);
        }
        FAIL() << "the queue did not run empty";
    }
    QStringList titlesWaiting() const {
        QStringList t;
        for (const auto& w : doc.waitingTasks())
            t << w->GetTitleName();
        return t;
    }

    test::ScopedReporter reporter;
    CCorvantaDoc doc;
    QString out;
    qint64 now = 0;
    std::vector<int> finishedWith;
};

} // namespace

TEST(ProgressText, TimeLeftDurationsAndTheLine) {
    test::FlickportReady strings;
    struct Case {
        qint64 elapsedMs;
        float progress;
        int secondsLeft;
    };
    const Case cases[] = {
        {1999, 0.5f, -1},    // too early to say
        {60000, 0.005f, -1}, // too little done to say
        {60000, -0.1f, -1},  // nonsense progress
        {2000, 0.5f, 2},     // as long again as it ran
        {30000, 0.25f, 90},  // three times as long again
        {10000, 1.0f, 0},    // done
        {100000, 0.8f, 25},  // a quarter of the time so far
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateSecondsLeft(c.elapsedMs, c.progress), c.secondsLeft)
            << c.elapsedMs << " ms at " << c.progress;

    EXPECT_EQ(FormatDuration(0), "0:00");
    EXPECT_EQ(FormatDuration(83), "1:23");
    EXPECT_EQ(FormatDuration(725), "12:05");
    EXPECT_EQ(FormatDuration(3723), "1:02:03");

    EXPECT_EQ(FormatProgressLine(0.42f, 2, 5, 83), "42 % · Aufgabe 2 von 5 · noch etwa 1:23");
    EXPECT_EQ(FormatProgressLine(0.0f, 1, 1, -1), "0 % · Aufgabe 1 von 1");
    EXPECT_EQ(FormatProgressLine(1.5f, 0, 0, 0), "100 % · noch etwa 0:00");
    EXPECT_EQ(FormatProgressLine(0.5f, 3, 2, -1), "50 %"); // no nonsense numbers
}

TEST_F(Progress, BatchNumbersCountSinceTheQueueWasEmpty) {
    EXPECT_EQ(doc.batchSize(), 0);
    EXPECT_EQ(doc.batchNumber(), 0);
    add({"Lang1.avi", "Lang2.avi", "Lang3.avi"}, 20.0);
    EXPECT_EQ(doc.batchSize(), 3);
    EXPECT_EQ(doc.batchNumber(), 0); // nothing runs yet
    poll();
    ASSERT_NE(doc.currentTask(), nullptr);
    EXPECT_EQ(doc.batchNumber(), 1);

    // Files added while the queue runs join the batch.
    add({"Kurz1.avi", "Kurz2.avi"}, 0.5);
    EXPECT_EQ(doc.batchSize(), 5);
    EXPECT_EQ(doc.batchNumber(), 1);

    // Waiting tasks taken out leave the batch.
    for (int i = static_cast<int>(doc.waitingTasks().size()) - 1; i >= 0; --i)
        if (titlesWaiting()[i].startsWith("Lang"))
            doc.RemoveWaitingTask(static_cast<std::size_t>(i));
    EXPECT_EQ(doc.batchSize(), 3);

    // Cancelling the running one starts the second.
    doc.CancelCurrentTask();
    EXPECT_EQ(doc.batchNumber(), 2);
    EXPECT_EQ(doc.batchSize(), 3);
    QDeadlineTimer deadline(60000);
    while ((doc.currentTask() || !doc.waitingTasks().empty()) && !deadline.hasExpired()) {
        poll();
        if (doc.currentTask()) { // the last one keeps its number while it runs
            EXPECT_EQ(doc.batchNumber(), doc.waitingTasks().empty() ? 3 : 2);
        }
        QThread::msleep(20);
    }
    poll(); // the idle poll ends the batch
    EXPECT_EQ(doc.batchNumber(), 0);
    EXPECT_EQ(doc.batchSize(), 0);
    // The batch ends once, with the two short clips written into out.
    EXPECT_EQ(finishedWith, std::vector<int>{2});
    EXPECT_EQ(QDir(doc.lastBatchFolder()).canonicalPath(), QDir(out).canonicalPath());
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);

    // The next files start a new batch.
    add({"Neu.avi"}, 0.5);
    EXPECT_EQ(doc.batchSize(), 1);
    EXPECT_EQ(doc.batchNumber(), 0);
    poll();
    EXPECT_EQ(doc.batchNumber(), 1);
    runQueue([this] { poll(); });
    EXPECT_EQ(finishedWith, (std::vector<int>{2, 1}));
}

TEST_F(Progress, TimeLeftFollowsTheRunningTasksClock) {
    EXPECT_EQ(doc.SecondsLeft(), -1); // idle
    now = 5000;
    add({"Lang.avi"}, 20.0);
    poll();
    ITask* task = doc.currentTask();
    ASSERT_NE(task, nullptr);
    now = 5000 + 1500; // under two seconds since the start: not yet known
    EXPECT_EQ(doc.SecondsLeft(), -1);
    QDeadlineTimer deadline(30000);
    while (task->GetProgress() < 0.05f && !deadline.hasExpired())
        QThread::msleep(20);
    now = 5000 + 100000; // the task's own clock says 100 s have gone by
    const float before = task->GetProgress();
    const int left = doc.SecondsLeft();
    const float after = task->GetProgress();
    ASSERT_GE(before, 0.05f);
    // Progress only grows, so the estimate lies between the two readings'.
    EXPECT_LE(left, EstimateSecondsLeft(100000, before));
    EXPECT_GE(left, EstimateSecondsLeft(100000, after));
    EXPECT_GT(left, 0);
    doc.CancelCurrentTask();
}

TEST_F(Progress, StatusPaneAndTaskListShowNumberPercentAndTimeLeft) {
    CCorvantaView view(doc);
    view.resize(800, 560);
    auto notifier = std::make_shared<RecordingNotifier>();
    view.SetNotifier(notifier);
    add({"Eins.avi", "Zwei.avi"}, 20.0);
    view.PollQueue();
    // The existing two-line text stays as it was; the detail line is new.
    EXPECT_EQ(view.statusPane().text, "2 Übertragung(en) übrig\nZwei wird übertragen");
    const QRegularExpression early("^\\d+ % · Aufgabe 1 von 2$");
    EXPECT_TRUE(early.match(view.statusPane().detail).hasMatch())
        << view.statusPane().detail.toStdString();
    CTaskListDlg list(doc, false);
    list.OnTimer();
    EXPECT_TRUE(early.match(list.progressLabel()->text()).hasMatch())
        << list.progressLabel()->text().toStdString();

    QDeadlineTimer deadline(30000);
    while (doc.currentTask()->GetProgress() < 0.02f && !deadline.hasExpired())
        QThread::msleep(20);
    now += 60000;
    view.PollQueue();
    list.OnTimer();
    const QRegularExpression later("^\\d+ % · Aufgabe 1 von 2 · noch etwa \\d+:\\d\\d$");
    EXPECT_TRUE(later.match(view.statusPane().detail).hasMatch())
        << view.statusPane().detail.toStdString();
    EXPECT_TRUE(later.match(list.progressLabel()->text()).hasMatch())
        << list.progressLabel()->text().toStdString();
    // The line is painted on the bar in light letters (the window stays
    // hidden: not in front).
    const QImage shot = view.grab().toImage();
    const QRect bar = view.statusPane().barRect;
    ASSERT_FALSE(bar.isEmpty());
    int light = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y)
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            light += c.red() > 0xd8 && c.green() > 0xd8 && c.blue() > 0xd8;
        }
    EXPECT_GT(light, 10); // none without the line

    doc.CancelCurrentTask();
    view.PollQueue();
    list.OnTimer();
    EXPECT_TRUE(view.statusPane().detail.startsWith("0 % · Aufgabe 2 von 2"))
        << view.statusPane().detail.toStdString();
    EXPECT_TRUE(list.progressLabel()->text().contains("Aufgabe 2 von 2"));
    doc.CancelCurrentTask();
    view.PollQueue();
    list.OnTimer();
    EXPECT_TRUE(view.statusPane().detail.isEmpty());
    EXPECT_TRUE(list.progressLabel()->text().isEmpty());
    // Nothing was written: the note says so.
    EXPECT_EQ(
        notifier->notes,
        QStringList{"Flickport: Übertragung abgeschlossen|Es wurde keine Datei gespeichert."});
}

TEST_F(Progress, DesktopNoteOnlyWhenTheWindowIsNotInFront) {
    auto notifier = std::make_shared<RecordingNotifier>();
    {
        CCorvantaView view(doc); // never shown: not in front
        view.SetNotifier(notifier);
        add({"A.avi", "B.avi"}, 0.5);
        runQueue([&] { view.PollQueue(); });
        ASSERT_EQ(notifier->notes.size(), 1);
        EXPECT_EQ(notifier->notes[0],
                  "Flickport: Übertragung abgeschlossen|2 Datei(en) gespeichert in " +
                      QDir::toNativeSeparators(doc.lastBatchFolder()));
        EXPECT_EQ(QDir(doc.lastBatchFolder()).canonicalPath(), QDir(out).canonicalPath());
    }
    notifier->notes.clear();
    CCorvantaView view(doc);
    view.SetNotifier(notifier);
    view.resize(800, 560);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    add({"C.avi"}, 0.5);
    runQueue([&] { view.PollQueue(); });
    EXPECT_TRUE(notifier->notes.isEmpty()); // the user watched it happen
    EXPECT_EQ(finishedWith, (std::vector<int>{2, 1}));
}

namespace {
// Stands in for the desktop's notification service on a private bus.
class NotificationService final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.member() != "Notify")
            return false;
        calls << message.arguments();
        bus.send(message.createReply(QVariantList{1u}));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    QList<QVariantList> calls;
};
} // namespace

TEST(DesktopNotifier, SpeaksToTheServiceWhenThereIsOneAndNeverFailsWithout) {
    test::FlickportReady ready;
    const QString address = "unix:path=" + test::TestHome() + "/bus";
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--address=" + address});
    ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon is needed";
    QDBusConnection service = QDBusConnection::connectToBus(address, "zevlo-service");
    QDeadlineTimer deadline(10000);
    while (!service.isConnected() && !deadline.hasExpired()) {
        QThread::msleep(50);
        QDBusConnection::disconnectFromBus("zevlo-service");
        service = QDBusConnection::connectToBus(address, "zevlo-service");
    }
    ASSERT_TRUE(service.isConnected());

    // No service on the bus: nothing is sent, nothing fails.
    NotificationService notes;
    CreateDesktopNotifier(address)->Notify("Titel", "Ohne Dienst");
    QTest::qWait(200);
    EXPECT_TRUE(notes.calls.isEmpty());

    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &notes));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    CreateDesktopNotifier(address)->Notify("Flickport: Übertragung abgeschlossen",
                                           "2 Datei(en) gespeichert in /tmp/out");
    QDeadlineTimer heard(5000);
    while (notes.calls.isEmpty() && !heard.hasExpired())
        QTest::qWait(20);
    ASSERT_EQ(notes.calls.size(), 1);
    const QVariantList& args = notes.calls[0];
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "Flickport");
    EXPECT_EQ(args[3].toString(), "Flickport: Übertragung abgeschlossen");
    EXPECT_EQ(args[4].toString(), "2 Datei(en) gespeichert in /tmp/out");
    EXPECT_EQ(args[7].toInt(), -1);

    service.unregisterObject("/org/freedesktop/Notifications");
    QDBusConnection::disconnectFromBus("zevlo-service");
    QDBusConnection::disconnectFromBus("zevlo-notify");
    daemon.terminate();
    daemon.waitForFinished();
}
