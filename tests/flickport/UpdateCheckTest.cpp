/*
 * Tests the update check and its dialog against local HTTP and HTTPS servers: which build in the
 * served descriptor counts, the message when no server answers, the download into a temporary
 * setup file with its progress, the checksum and scheme rules that decide whether the setup may be
 * opened, cancelled and broken downloads, and the check at program start. The fixture points the
 * stored UpdateServer setting at the local server and swaps the message handler and setup opener
 * for recorders, so tests read what was shown from messages and openedSetups. Each case serves a
 * descriptor, calls CheckForUpdate on a fresh CUpdateDlg and only then downloads.
 */
#include "flickport/update/UpdateCheck.h"
#include "flickport/controls/HyperLink.h"
#include "flickport/shell/CorvantaApp.h"
#include "flickport/update/UpdateDlg.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "support/Fixtures.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zevlo;
using test::HttpAnswer;

namespace {

// Polls the event loop in 20 ms slices so network replies and dialog closes get handled; the last
// processEvents flushes events queued at the deadline, and done() is asked once more so a
// condition met at the very end still counts.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return done();
}

// The settings key the update code reads; UpdateServer and UpdateCheck are stored here.
RegKey General() {
    return RegKey(Hive::CurrentUser, "Software\\Zevlo\\Zevlo Flickport\\General");
}

// Builds one build element; a null number or an empty sha leaves that attribute out, which is how
// the cases test builds without a number and setups without a checksum.
QByteArray Build(const char* language, const char* number, const QString& setup,
                 const QByteArray& sha = {}) {
    QByteArray b = QByteArray("<build language=\"") + language + "\"";
    if (number)
        b += QByteArray(" number=\"") + number + "\"";
    b += " date=\"2026-12-01\"";
    if (!sha.isEmpty())
        b += " sha256=\"" + sha + "\"";
    return b + "><setupurl>" + setup.toUtf8() + "</setupurl></build>";
}

// With no builds this is an empty updates element, the case where nothing can be newer.
QByteArray Descriptor(const QList<QByteArray>& builds) {
    return "<?xml version=\"1.0\"?><updates>" + builds.join() + "</updates>";
}

// Compared before and after a download to show that failed or cancelled downloads leave no
// temporary setup behind.
QStringList TempSetups() {
    return QDir(QDir::tempPath()).entryList({"FlickportUpdate-*"}, QDir::Files);
}

class UpdateCheck : public ::testing::Test, private test::FlickportReady {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        General().writeString("UpdateServer", server.base());
        // Answering IDOK keeps any message from blocking the test while its text is recorded.
        previousMessages = SetMessageHandler([this](const MessageRequest& r) {
            messages << r.text;
            return IDOK;
        });
        previousOpener = SetupOpener();
        // Returns true without starting anything, so an accepted setup is only recorded.
        SetupOpener() = [this](const QString& path) {
            openedSetups << path;
            return true;
        };
    }
    // Restores both hooks so a later test starts with the previous handler and opener.
    void TearDown() override {
        SetMessageHandler(previousMessages);
        SetupOpener() = previousOpener;
    }
    void Serve(const QByteArray& descriptor) {
        // The dialog requests this path, as the first test checks with Requests().last().
        server.Set("/flickport1.xml", {200, "text/xml", descriptor});
    }
    // Shows the dialog, starts the download and waits for its end.
    int Download(CUpdateDlg& dlg) {
        // The dialog must be shown before the click, and the button is disabled at once so a
        // second click cannot start another download.
        dlg.show();
        QTest::mouseClick(dlg.downloadButton(), Qt::LeftButton);
        EXPECT_FALSE(dlg.downloadButton()->isEnabled());
        EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 30000));
        return dlg.result();
    }

    test::LocalHttpServer server;
    QStringList messages;
    QStringList openedSetups;
    MessageHandler previousMessages;
    std::function<bool(const QString&)> previousOpener;
};

TEST_F(UpdateCheck, TheBuildForTheProgramsLanguageDecides) {
    const QString setup = server.base() + "/setup.exe";
    struct Case {
        QList<QByteArray> builds;
        int running;
        bool newer;
        int number;
    } cases[] = {
        {{Build("EN", "40", setup), Build("de", "33", setup)}, 32, true, 33},
        {{Build("EN", "40", setup), Build("de", "33", setup)}, 33, false, 33},
        // A later build of the language overwrites an earlier one.
        {{Build("DE", "34", setup), Build("DE", "33", setup)}, 32, true, 33},
        {{Build("DE", "34", setup), Build("DE", "33", setup)}, 33, false, 33},
        // Without a number the build is never newer.
        {{Build("DE", nullptr, setup)}, 32, false, -1},
        {{Build("DE", "x7", setup)}, 32, false, -1},
        {{Build("EN", "99", setup)}, 32, false, -1},
        {{}, 32, false, -1},
    };
    // A build counts only when its language matches the program's, case aside ("de" and "DE"); a
    // later matching build replaces an earlier one (34 then 33 gives 33), and a missing or
    // non-numeric number, or no matching build, leaves buildNumber at -1 and never reports a newer
    // build.
    for (const Case& c : cases) {
        Serve(Descriptor(c.builds));
        CUpdateDlg dlg;
        dlg.runningBuild = c.running;
        EXPECT_EQ(dlg.CheckForUpdate(), c.newer) << Descriptor(c.builds).toStdString();
        EXPECT_EQ(dlg.buildNumber, c.number);
    }
    EXPECT_EQ(server.LastHeader("user-agent"), "Flickport");
    EXPECT_EQ(server.Requests().last(), "/flickport1.xml");
    // Not XML at all: no update, and no message either.
    Serve("kein xml <<<");
    CUpdateDlg dlg;
    EXPECT_FALSE(dlg.CheckForUpdate());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UpdateCheck, NoServerMeansNoRequestAndNoServerAnswerMeansTheMessage) {
    // An empty server setting stops the check before any request is made.
    General().writeString("UpdateServer", "");
    CUpdateDlg quiet;
    EXPECT_FALSE(quiet.CheckForUpdate());
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_TRUE(messages.isEmpty());

    // A server that is not there.
    QString gone;
    {
        // The server is closed when this scope ends, so its address refuses connections and the
        // check shows the no-connection message once.
        test::LocalHttpServer closed;
        gone = closed.base();
    }
    General().writeString("UpdateServer", gone);
    CUpdateDlg dlg;
    EXPECT_FALSE(dlg.CheckForUpdate());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Es besteht derzeit keine Verbindung zum Internet."));
}

// Progress is totalBytes against expectedBytes as a whole percent: 2000 of 4096 is 48.8, shown as
// 48. Without a checksum the setup is still opened because it came over HTTPS.
TEST_F(UpdateCheck, TwoThousandBytesOverHttpsReachFortyEightPercentAndAreOpened) {
    test::LocalHttpServer https(true);
    if (!https.listening())
        GTEST_SKIP() << "no openssl to make a certificate";
    const QByteArray setup(2000, 'S');
    https.Set("/dl/FlickportSetup.exe", {200, "application/octet-stream", setup});
    Serve(Descriptor({Build("DE", "33", https.base() + "/dl/FlickportSetup.exe")}));
    CUpdateDlg dlg;
    ASSERT_TRUE(dlg.CheckForUpdate());
    EXPECT_EQ(Download(dlg), QDialog::Accepted);
    EXPECT_EQ(dlg.progress->value(), 48);
    EXPECT_EQ(dlg.expectedBytes, 4096);
    EXPECT_EQ(dlg.totalBytes, 2000);
    EXPECT_TRUE(dlg.updaterPath.startsWith(QDir::tempPath() + "/FlickportUpdate-"));
    EXPECT_TRUE(dlg.updaterPath.endsWith(".exe"));
    QFile file(dlg.updaterPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), setup);
    EXPECT_EQ(dlg.link->url(), https.base() + "/dl/FlickportSetup.exe");
    EXPECT_TRUE(messages.isEmpty());
    QFile::remove(dlg.updaterPath);
}

// Over plain HTTP only a matching SHA-256 lets the setup be opened, in either letter case; over
// HTTPS a wrong checksum is still refused. The temporary file keeps the URL's extension.
TEST_F(UpdateCheck, OnlyAMatchingChecksumLetsTheSetupBeOpened) {
    test::LocalHttpServer https(true);
    const QByteArray setup(10000, 'X');
    const QByteArray good = QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex();
    const QByteArray bad = QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex();
    server.Set("/setup.run", {200, "application/octet-stream", setup});
    https.Set("/setup.run", {200, "application/octet-stream", setup});
    struct Case {
        bool overHttps;
        QByteArray sha;
        bool opened;
    } cases[] = {
        {false, {}, false}, {false, bad, false}, {false, good, true}, {false, good.toUpper(), true},
        {true, bad, false}, {true, good, true},
    };
    for (const Case& c : cases) {
        // Without OpenSSL no certificate exists, so only the HTTPS cases are skipped.
        if (c.overHttps && !https.listening())
            continue;
        const QString base = c.overHttps ? https.base() : server.base();
        Serve(Descriptor({Build("DE", "40", base + "/setup.run", c.sha)}));
        messages.clear();
        CUpdateDlg dlg;
        ASSERT_TRUE(dlg.CheckForUpdate());
        const int result = Download(dlg);
        EXPECT_EQ(result, c.opened ? QDialog::Accepted : QDialog::Rejected) << base.toStdString();
        EXPECT_EQ(QFileInfo::exists(dlg.updaterPath), c.opened);
        EXPECT_TRUE(dlg.updaterPath.endsWith(".run"));
        // A refused setup is deleted and explained by exactly one message.
        if (!c.opened) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].contains("konnte nicht überprüft werden"));
        }
        QFile::remove(dlg.updaterPath);
    }
    // Checked on the scheme alone, too.
    EXPECT_FALSE(SetupMayBeOpened("ftp://x/setup.exe", good, good));
    EXPECT_FALSE(SetupMayBeOpened("file:///tmp/setup.exe", {}, good));
    EXPECT_TRUE(SetupMayBeOpened("HTTPS://x/setup.exe", {}, good));
}

TEST_F(UpdateCheck, NoLengthOrABrokenDownloadEndsWithCancelAndLeavesNothing) {
    HttpAnswer noLength{200, "application/octet-stream", QByteArray(3000, 'A')};
    noLength.sendLength = false;
    server.Set("/nolength.exe", noLength);
    HttpAnswer broken{200, "application/octet-stream", QByteArray(50000, 'B')};
    broken.cutAfter = 10000;
    server.Set("/broken.exe", broken);
    const QStringList before = TempSetups();
    // A missing length, a reply cut after 10000 of 50000 bytes and a missing file all end with
    // Rejected; the checksum never matches, yet no message appears, so these failures end before
    // any checksum check.
    for (const char* name : {"/nolength.exe", "/broken.exe", "/missing.exe"}) {
        Serve(
            Descriptor({Build("DE", "40", server.base() + name,
                              QCryptographicHash::hash("x", QCryptographicHash::Sha256).toHex())}));
        CUpdateDlg dlg;
        ASSERT_TRUE(dlg.CheckForUpdate());
        EXPECT_EQ(Download(dlg), QDialog::Rejected) << name;
        EXPECT_FALSE(dlg.downloadDone) << name;
        EXPECT_FALSE(QFileInfo::exists(dlg.updaterPath)) << name;
    }
    EXPECT_EQ(TempSetups(), before);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UpdateCheck, CancelStopsARunningDownloadAndStoresTheCheckBox) {
    HttpAnswer slow{200, "application/octet-stream", QByteArray(4000, 'C')};
    // The reply waits 2000 ms, so after 300 ms the download thread is certain to still be running
    // when Cancel is pressed.
    slow.delayMs = 2000;
    server.Set("/slow.exe", slow);
    Serve(Descriptor({Build("DE", "40", server.base() + "/slow.exe")}));
    General().writeDword("UpdateCheck", 1);
    const QStringList before = TempSetups();
    {
        CUpdateDlg dlg;
        ASSERT_TRUE(dlg.CheckForUpdate());
        dlg.show();
        EXPECT_TRUE(dlg.checkBox->isChecked());
        QTest::mouseClick(dlg.downloadButton(), Qt::LeftButton);
        QTest::qWait(300);
        EXPECT_TRUE(dlg.threadRunning());
        dlg.checkBox->setChecked(false);
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
        // The check box is stored as soon as Cancel is pressed, before the thread has ended; the
        // default 7 shows that a value was written.
        EXPECT_EQ(General().readDword("UpdateCheck", 7), 0u);
        EXPECT_TRUE(dlg.cancelRequested);
        // The dialog closes only after the running download stops, and the partial file goes with
        // it.
        ASSERT_TRUE(WaitFor([&] { return !dlg.isVisible(); }, 5000));
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(dlg.threadRunning());
    }
    EXPECT_EQ(TempSetups(), before);

    // Without a download Cancel ends at once and stores the box too.
    CUpdateDlg idle;
    ASSERT_TRUE(idle.CheckForUpdate());
    idle.show();
    QTest::mouseClick(idle.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(idle.isVisible());
    EXPECT_EQ(General().readDword("UpdateCheck", 7), 1u);
}

TEST_F(UpdateCheck, TheStartOpensATakenSetupAndEnds) {
    server.Set("/setup.exe", {200, "application/octet-stream", QByteArray(5000, 'D')});
    test::LocalHttpServer https(true);
    if (!https.listening())
        GTEST_SKIP() << "no openssl to make a certificate";
    https.Set("/setup.exe", {200, "application/octet-stream", QByteArray(5000, 'D')});
    Serve(Descriptor({Build("DE", "40", https.base() + "/setup.exe")}));
    // The user takes the download as soon as the dialog shows.
    QTimer press;
    // Clicks Download every 50 ms once a modal update dialog appears with the button enabled,
    // standing in for the user.
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* dlg = dynamic_cast<CUpdateDlg*>(QApplication::activeModalWidget()))
            if (dlg->downloadButton()->isEnabled())
                dlg->downloadButton()->click();
    });
    press.start(50);
    CCorvantaApp app;
    app.checkForUpdate = [] { return RunStartupUpdateCheck(); };
    // When a setup has been downloaded and opened, InitInstance returns false so the program ends
    // instead of starting.
    EXPECT_FALSE(app.InitInstance("flickport"));
    ASSERT_EQ(openedSetups.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(openedSetups[0]));
    QFile::remove(openedSetups[0]);

    // Switched off: nothing is asked at all.
    General().writeDword("UpdateCheck", 0);
    const qsizetype asked = server.Requests().size();
    CCorvantaApp off;
    off.checkForUpdate = [] { return RunStartupUpdateCheck(); };
    EXPECT_TRUE(off.InitInstance("flickport"));
    EXPECT_EQ(server.Requests().size(), asked);
    EXPECT_EQ(openedSetups.size(), 1);
}

} // namespace
