/*
 * Tests the platform services that replace desktop facilities: power control, per-user folders,
 * opening and starting programs, finding a running instance by its class name, message boxes with
 * German button labels, a wait cursor and Qt's translations. Several tests change process-wide
 * state, such as environment variables, the current string table or the message handler, and put
 * the old value back before they end. Calls that block run on another thread, in another process
 * or from a timer, so the main thread can keep the Qt event loop turning.
 */
#include "platform/MessageBox.h"
#include "platform/PowerService.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "platform/Translations.h"
#include "platform/WaitCursor.h"
#include "support/FakePowerService.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

using namespace zevlo;

namespace {

// Runs the event loop until done() or the deadline.
template <class Pred> bool pollUntil(Pred done, int ms = 10000) {
    // Events are processed in slices of up to 20 ms with done() checked before each, so a
    // predicate that is already true returns at once; the default deadline is 10 s.
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(PowerService, FakeRecordsAndRealRefusesUnderTheGuard) {
    {
        // While the fake's guard lives, PowerService() returns the fake, which only records: one
        // power-off call, one KeepAwake(true) counted in awake, and its reason kept as given.
        test::ScopedFakePower fake;
        EXPECT_EQ(PowerService()->PowerOff(), S_OK);
        EXPECT_EQ(PowerService()->KeepAwake(true, QStringLiteral("Übertragung")), S_OK);
        EXPECT_EQ(fake->powerOffCalls, 1);
        EXPECT_EQ(fake->awake, 1);
        EXPECT_EQ(fake->reasons, QStringList{QStringLiteral("Übertragung")});
    }
    // The test runner sets the guard; the real service then sends nothing at all.
    ASSERT_TRUE(qEnvironmentVariableIsSet("ZEVLO_NO_POWEROFF"));
    // With ZEVLO_NO_POWEROFF set, the real service refuses both calls with E_ACCESSDENIED.
    LogindPowerService real;
    EXPECT_EQ(real.PowerOff(), E_ACCESSDENIED);
    EXPECT_EQ(real.KeepAwake(true, QStringLiteral("x")), E_ACCESSDENIED);
    // Without a fake installed, the programs get the real (guarded) one.
    EXPECT_NE(dynamic_cast<LogindPowerService*>(PowerService().get()), nullptr);
    // Once the fake's guard has ended, PowerService() hands out the real service again, and it
    // refuses in the same way.
    EXPECT_EQ(PowerService()->PowerOff(), E_ACCESSDENIED);
}

TEST(SpecialFolders, FollowTheUsersHome) {
    // Every path is compared with the test's home folder, and each returned folder must exist on
    // disk when checked.
    const QString home = test::TestHome();
    struct Case {
        SpecialFolder folder;
        QString expected;
    } cases[] = {
        {SpecialFolder::Home, home},
        {SpecialFolder::Videos, home + QStringLiteral("/Videos")},
        {SpecialFolder::Music, home + QStringLiteral("/Music")},
        {SpecialFolder::AppData, home + QStringLiteral("/.local/share")},
        {SpecialFolder::Temp, home + QStringLiteral("/tmp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const QString path = SpecialFolderPath(c.folder);
        EXPECT_EQ(path, c.expected);
        EXPECT_TRUE(QDir(path).exists());
    }
    // The user's own choice of videos folder wins.
    QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
    // A user-dirs.dirs entry relative to $HOME moves the videos folder, with $HOME expanded to the
    // test home.
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    dirs.close();
    EXPECT_EQ(SpecialFolderPath(SpecialFolder::Videos), home + QStringLiteral("/Filme"));

    EXPECT_EQ(FileNameOf(QStringLiteral("/usr/bin/flickport")), QStringLiteral("flickport"));
    EXPECT_EQ(FileNameOf(QStringLiteral("flickport")), QStringLiteral("flickport"));
    // A path ending in a slash has no file name, so the result is empty.
    EXPECT_EQ(FileNameOf(QStringLiteral("/tmp/")), QString());
}

TEST(Process, OpensWithTheDesktopsOpenerAndStartsPrograms) {
    const QString home = test::TestHome();
    const QString log = home + QStringLiteral("/opened.txt");
    const QString opener = home + QStringLiteral("/opener.sh");
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line into the log, so the URL, with its ? and &,
    // must arrive as one unchanged argument.
    script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\n").toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // ZEVLO_OPENER picks the program that OpenWithDefaultApp runs for this check.
    qputenv("ZEVLO_OPENER", opener.toUtf8());

    ASSERT_TRUE(OpenWithDefaultApp(QStringLiteral("https://example.invalid/hilfe?a=1&b=2")));
    // The log is polled for rather than read at once, since the call may return before the script
    // has written it.
    ASSERT_TRUE(pollUntil([&] { return QFile(log).size() > 0; }));
    QFile result(log);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), "https://example.invalid/hilfe?a=1&b=2\n");
    qunsetenv("ZEVLO_OPENER");

    // An empty target is refused.
    EXPECT_FALSE(OpenWithDefaultApp(QString()));
    // No opener at all: false, and the user is told why.
    const QByteArray path = qgetenv("PATH");
    // With PATH holding only the home folder, xdg-open can't be found, and the reason given must
    // name it.
    qputenv("PATH", home.toUtf8());
    QString why;
    EXPECT_FALSE(OpenWithDefaultApp(QStringLiteral("/tmp/x.html"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("xdg-open"))) << why.toStdString();
    // An opener variable naming a missing program also fails, with that program's name in the
    // reason.
    qputenv("ZEVLO_OPENER", (home + QStringLiteral("/kein-programm")).toUtf8());
    EXPECT_FALSE(OpenWithDefaultApp(QStringLiteral("/tmp/x.html"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("kein-programm"))) << why.toStdString();
    qunsetenv("ZEVLO_OPENER");
    // PATH is restored before the StartDetached checks, which expect false for a missing file and
    // for an empty name.
    qputenv("PATH", path);
    EXPECT_FALSE(StartDetached(home + QStringLiteral("/does-not-exist")));
    EXPECT_FALSE(StartDetached(QString()));
}

TEST(Process, FindsTheCompanionNextToTheProgramInTheBuildTreeOrOnThePath) {
    const QString home = test::TestHome();
    // Writes a minimal shell script and marks it executable for its owner, creating the parent
    // folders first.
    auto executable = [](const QString& file) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QByteArray path = qgetenv("PATH");
    const QString onPath = home + QStringLiteral("/pfad");
    QDir().mkpath(onPath);
    QDir().mkpath(home + QStringLiteral("/build/flickport")); // the running program's folder
    qputenv("PATH", onPath.toUtf8());
    struct Case {
        QString place; // where cutbay is put (empty: nowhere)
        QString found;
    } cases[] = {
        {QString(), QString()},
        {onPath + QStringLiteral("/cutbay"), onPath + QStringLiteral("/cutbay")},
        {home + QStringLiteral("/build/cutbay/cutbay"),
         home + QStringLiteral("/build/cutbay/cutbay")},
        {home + QStringLiteral("/build/flickport/cutbay"),
         home + QStringLiteral("/build/flickport/cutbay")},
    };
    // Rows build on each other, since files from earlier rows stay: each newly placed copy must
    // win, so the program's own folder beats the sibling build folder, which beats PATH; with no
    // copy anywhere the result is empty.
    for (const auto& c : cases) {
        if (!c.place.isEmpty())
            executable(c.place);
        EXPECT_EQ(FindCompanionProgram(QStringLiteral("cutbay"),
                                       home + QStringLiteral("/build/flickport")),
                  c.found)
            << c.place.toStdString();
    }
    // A file that is not executable does not count.
    QFile::setPermissions(home + QStringLiteral("/build/flickport/cutbay"), QFile::ReadOwner);
    // With the copy in the program's own folder no longer executable, the lookup falls back to the
    // sibling build folder's copy.
    EXPECT_EQ(
        FindCompanionProgram(QStringLiteral("cutbay"), home + QStringLiteral("/build/flickport")),
        home + QStringLiteral("/build/cutbay/cutbay"));
    qputenv("PATH", path);
}

TEST(SingleInstance, FindsARunningProgramByItsWindowClass) {
    // The class name carries this process's id, and names differing by one character must give
    // different socket names.
    const QString cls = QStringLiteral("Test:{%1}").arg(QCoreApplication::applicationPid());
    EXPECT_NE(InstanceSocketName(cls), InstanceSocketName(cls + QLatin1Char('x')));
    // With no server yet, both the check and the activation fail within their 200 ms wait.
    EXPECT_FALSE(IsInstanceRunning(cls, 200));
    EXPECT_FALSE(ActivateRunningInstance(cls, {}, 200));

    InstanceServer server(cls);
    ASSERT_TRUE(server.isListening());
    QStringList received;
    QObject::connect(&server, &InstanceServer::activateRequested,
                     [&](const QString& m) { received << m; });
    // The asking side blocks, so it runs on another thread while this one serves.
    auto asked = std::async(std::launch::async, [&] {
        // The message holds a space and a newline and must arrive as one unchanged string.
        return ActivateRunningInstance(cls, QStringLiteral("/home/x/Mein Film\n2.avi"), 5000);
    });
    // The main thread keeps processing events so the server can accept and answer while the future
    // is not yet ready.
    ASSERT_TRUE(pollUntil(
        [&] { return asked.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(asked.get());
    // The activateRequested signal can come after the asking side has returned, so it is polled
    // for on its own.
    ASSERT_TRUE(pollUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("/home/x/Mein Film\n2.avi")});
}

TEST(SingleInstance, CutbayAnswersByItsWindowClassName) {
    const QString cls = QStringLiteral("Cutbay:{C581044D-54CF-4630-A4EA-29EC018E4AFF}");
    QProcess cutbay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the companion start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    cutbay.setProcessEnvironment(env);
    cutbay.start(QStringLiteral(ZEVLO_CUTBAY));
    ASSERT_TRUE(cutbay.waitForStarted(10000));
    QDeadlineTimer deadline(15000);
    bool found = false;
    // Polls every 50 ms for up to 15 s, each probe waiting up to 300 ms, while the companion
    // starts its server.
    while (!found && !deadline.hasExpired()) {
        found = IsInstanceRunning(cls, 300);
        if (!found)
            QThread::msleep(50);
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(ActivateRunningInstance(cls));
    cutbay.terminate();
    ASSERT_TRUE(cutbay.waitForFinished(10000));
    // After the process has finished, no server answers the class name any more.
    EXPECT_FALSE(IsInstanceRunning(cls, 200));
}

TEST(MessageBox, GoesThroughTheHandlerWithTheTitleFilledIn) {
    // The table's one entry supplies the text that replaces §APPNAME§ in the message and also
    // fills the caption.
    static constexpr StringEntry entries[] = {{57344, "Zevlo Flickport"}};
    StringTable table(entries);
    const StringTable* previous = StringTable::current();
    StringTable::setCurrent(&table);
    std::vector<MessageRequest> seen;
    // The handler takes every message instead of showing a box, records the request and answers
    // IDNO; the previous handler is kept to be restored.
    auto old = SetMessageHandler([&](const MessageRequest& r) {
        seen.push_back(r);
        return IDNO;
    });
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("§APPNAME§ schließen?"), MsgButtons::YesNo,
                          MsgIcon::Question),
              IDNO);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Zevlo Flickport schließen?"));
    EXPECT_EQ(seen[0].caption, QStringLiteral("Zevlo Flickport"));
    EXPECT_EQ(seen[0].buttons, MsgButtons::YesNo);
    // Restoring the handler and the string table keeps later tests from meeting this table or the
    // recording handler.
    SetMessageHandler(old);
    StringTable::setCurrent(previous);
}

TEST(MessageBox, ShowsGermanButtonsAndAnswersTheOnePressed) {
    struct Case {
        MsgButtons buttons;
        QStringList labels;
        const char* press;
        int expected;
    } cases[] = {
        {MsgButtons::Ok, {"OK"}, "OK", IDOK},
        {MsgButtons::OkCancel, {"OK", "Abbrechen"}, "Abbrechen", IDCANCEL},
        {MsgButtons::YesNo, {"Ja", "Nein"}, "Nein", IDNO},
        {MsgButtons::YesNoCancel, {"Ja", "Nein", "Abbrechen"}, "Ja", IDYES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        QStringList seen;
        // The box is modal: press its button from the event loop it runs.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (auto* b : box->buttons())
                seen << b->text();
            for (auto* b : box->buttons())
                if (b->text() == QLatin1String(c.press))
                    b->click();
        });
        // The return value must be the id of the button that was clicked.
        EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("Frage"), c.buttons), c.expected);
        // Both lists are sorted first, so only the set of labels is compared, not their order in
        // the box.
        seen.sort();
        QStringList labels = c.labels;
        labels.sort();
        EXPECT_EQ(seen, labels);
    }
    // The wait cursor shows while its guard lives.
    {
        WaitCursor wait;
        // WaitCursor sets an override cursor with the wait shape, and its destructor removes it,
        // leaving no override cursor afterwards.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Translations, QtsOwnButtonsSpeakGerman) {
    // Once the translations are installed, Qt's standard buttons carry German texts; the &
    // accelerator marks are stripped before comparing.
    ASSERT_TRUE(InstallGermanQtTranslations());
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')),
              QStringLiteral("Ja"));
}
