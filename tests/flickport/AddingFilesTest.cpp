// Files reaching the computer source from outside (dropped on the window,
// chosen in Datei › Dateien hinzufügen) and the folder list following the
// file system by itself.

#include "flickport/devices/ComputerSrcPage.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/shell/CorvantaApp.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/CorvantaView.h"
#include "flickport/shell/MediaListCtrl.h"
#include "flickport/shell/TaskDialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class AddingFiles : public ::testing::Test, private test::FlickportReady {
protected:
    AddingFiles() { CMediaListCtrl::ClearCache(); }
    ~AddingFiles() override {
        if (recording_)
            SetMessageHandler(previous_);
    }

    CComputerSrcPage& sourcePage() {
        auto* device = doc.FindDevice(DEVICEID_ComputerSource);
        if (!device->page)
            device->page = std::make_unique<CComputerSrcPage>(&doc);
        return static_cast<CComputerSrcPage&>(*device->page);
    }
    // Messages are recorded, never shown.
    void recordMessages() {
        recording_ = true;
        previous_ = SetMessageHandler([this](const MessageRequest& r) {
            messages << r.text;
            return static_cast<int>(IDOK);
        });
    }
    static QString makeFile(const QString& relative) {
        const QString path = test::TestHome() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("x");
        return path;
    }
    static QStringList checkedPaths(const CMediaListCtrl* list) {
        QStringList paths;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->row(i).checked)
                paths << list->row(i).path;
        return paths;
    }
    static int rowOf(const CMediaListCtrl* list, const QString& path) {
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->row(i).path == path)
                return i;
        return -1;
    }
    // Serves events until the condition holds or the deadline passed.
    template <class F> static bool waitFor(F&& condition, int timeoutMs = 10000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    // Drops the paths on the widget as a file manager does: enter, move, drop.
    static bool drop(QWidget* target, const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << (p.contains(QLatin1String("://")) ? QUrl(p) : QUrl::fromLocalFile(p));
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
        return dropEvent.isAccepted();
    }

    CCorvantaDoc doc;
    test::ScopedReporter reporter;
    QStringList messages;

private:
    MessageHandler previous_;
    bool recording_ = false;
};

} // namespace

TEST_F(AddingFiles, TwoFilesDroppedOnTheWindowAreCheckedOnTheComputerSourcePage) {
    recordMessages();
    const QString a = makeFile(QStringLiteral("Abgelegt/abend.avi"));
    const QString b = makeFile(QStringLiteral("Abgelegt/lied.mp3"));
    const QString other = makeFile(QStringLiteral("Abgelegt/morgen.avi"));
    CCorvantaApp app;
    CMainFrame frame(doc, app);
    frame.show();
    CCorvantaView* view = frame.view();
    // Another source in front: the drop brings the computer source back.
    ASSERT_TRUE(view->SelectSource(DEVICEID_VideoDVD));
    ASSERT_NE(view->GetSelectedSource()->id, DEVICEID_ComputerSource);

    ASSERT_TRUE(drop(&frame, {a, b}));
    EXPECT_EQ(view->GetSelectedSource()->id, DEVICEID_ComputerSource);
    CComputerSrcPage& page = sourcePage();
    EXPECT_TRUE(page.isVisible());
    const CMediaListCtrl* list = page.mediaList();
    EXPECT_EQ(list->GetCurrentFolderPath(), QFileInfo(a).absolutePath());
    EXPECT_EQ(checkedPaths(list), (QStringList{a, b}));
    EXPECT_GE(rowOf(list, other), 0); // the folder's other file is there, unchecked
    // They are what the page hands on to the conversion.
    QStringList titles;
    page.GetSelectedTitles(titles);
    EXPECT_EQ(titles, (QStringList{a, b}));
    EXPECT_TRUE(messages.isEmpty());
    test::WaitForDetails(*page.mediaList());
}

TEST_F(AddingFiles, FilesOfSeveralFoldersAndFilesThatCannotBeListed) {
    recordMessages();
    const QString x1 = makeFile(QStringLiteral("Eins/a.avi"));
    const QString y1 = makeFile(QStringLiteral("Zwei/b.avi"));
    const QString y2 = makeFile(QStringLiteral("Zwei/c.mp4"));
    const QString text = makeFile(QStringLiteral("Zwei/notiz.txt"));
    const QString gone = test::TestHome() + QStringLiteral("/Zwei/weg.avi");
    CCorvantaApp app;
    CMainFrame frame(doc, app);
    // Dropped before the window is first shown: the page's first showing
    // keeps the files' folder instead of the videos folder.
    ASSERT_TRUE(drop(&frame, {x1, y1, text, gone, y2}));
    frame.show();
    CComputerSrcPage& page = sourcePage();
    const CMediaListCtrl* list = page.mediaList();
    // The folder with most of the files is shown; the other folder's file
    // follows its rows, checked as well.
    EXPECT_EQ(list->GetCurrentFolderPath(), QFileInfo(y1).absolutePath());
    EXPECT_EQ(checkedPaths(list), (QStringList{y1, y2, x1}));
    EXPECT_EQ(rowOf(list, x1), list->rowCount() - 1);
    EXPECT_EQ(list->extraFiles(), QStringList{x1});
    // The text file and the missing one are named in one message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("notiz.txt"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("weg.avi")));
    EXPECT_FALSE(messages[0].contains(QStringLiteral("b.avi")));

    // A second drop adds to the first: its folder is shown now, the files
    // checked before stay listed and checked.
    const QString x2 = makeFile(QStringLiteral("Eins/d.avi"));
    ASSERT_TRUE(drop(&frame, {x2}));
    EXPECT_EQ(list->GetCurrentFolderPath(), QFileInfo(x2).absolutePath());
    EXPECT_EQ(checkedPaths(list), (QStringList{x1, x2, y1, y2}));
    // Opening another folder lets the added files of others go.
    page.ShowFolder(QFileInfo(y1).absolutePath());
    EXPECT_TRUE(list->extraFiles().isEmpty());
    EXPECT_LT(rowOf(list, x1), 0);
    EXPECT_LT(rowOf(list, x2), 0);

    // Only web addresses: nothing for the window, nothing changes.
    EXPECT_FALSE(drop(&frame, {QStringLiteral("https://example.org/film.avi")}));
    EXPECT_EQ(list->GetCurrentFolderPath(), QFileInfo(y1).absolutePath());
    test::WaitForDetails(*page.mediaList());
}

TEST_F(AddingFiles, FileMenuAddsTheFilesChosenInTheDialog) {
    recordMessages();
    const QString a = makeFile(QStringLiteral("Gewaehlt/eins.avi"));
    const QString b = makeFile(QStringLiteral("Gewaehlt/zwei.avi"));
    makeFile(QStringLiteral("Gewaehlt/drei.avi"));
    CCorvantaApp app;
    CMainFrame frame(doc, app);
    frame.show();
    QAction* add = frame.action(32799);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("Dateien &hinzufügen…"));
    // It is the first entry of the Datei menu.
    QMenu* fileMenu = frame.menuBar()->actions().first()->menu();
    ASSERT_NE(fileMenu, nullptr);
    EXPECT_EQ(fileMenu->actions().first(), add);
    // The dialog takes several files at once; the test chooses two.
    // The dialog's folder is read in the background: the choice is made
    // again until the dialog takes it.
    bool dialogSeen = false;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        if (!dialogSeen) {
            dialogSeen = true;
            EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
            dlg->setDirectory(QFileInfo(a).absolutePath());
        }
        // Typed as a user types several names.
        if (auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QStringLiteral("\"eins.avi\" \"zwei.avi\""));
        QMetaObject::invokeMethod(dlg, "accept");
    });
    chooser.start(20);
    // Should the dialog stay up, the test ends it instead of hanging.
    QTimer::singleShot(30000, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    add->trigger();
    chooser.stop();
    EXPECT_TRUE(dialogSeen);
    const CMediaListCtrl* list = sourcePage().mediaList();
    EXPECT_EQ(frame.view()->GetSelectedSource()->id, DEVICEID_ComputerSource);
    EXPECT_EQ(checkedPaths(list), (QStringList{a, b}));
    EXPECT_TRUE(messages.isEmpty());
    test::WaitForDetails(*sourcePage().mediaList());
}

TEST_F(AddingFiles, ShownFolderFollowsFilesComingAndGoing) {
    const QString kept = makeFile(QStringLiteral("Beobachtet/erst.avi"));
    const QString elsewhere = makeFile(QStringLiteral("Anderswo/fremd.avi"));
    CComputerSrcPage& page = sourcePage();
    CMediaListCtrl* list = page.mediaList();
    ASSERT_EQ(page.AddFiles({kept, elsewhere}), 2);
    const QString folder = QFileInfo(kept).absolutePath();
    ASSERT_EQ(list->GetCurrentFolderPath(), folder);
    ASSERT_EQ(list->rowCount(), 2);

    // A new file shows without anything else being done; the user's checks
    // and the file added from elsewhere stay.
    const QString fresh = makeFile(QStringLiteral("Beobachtet/neu.mp4"));
    EXPECT_TRUE(waitFor([&] { return rowOf(list, fresh) >= 0; }));
    EXPECT_EQ(checkedPaths(list), (QStringList{kept, elsewhere}));
    // A file taken away goes, in the folder and from elsewhere alike.
    ASSERT_TRUE(QFile::remove(kept));
    EXPECT_TRUE(waitFor([&] { return rowOf(list, kept) < 0; }));
    ASSERT_TRUE(QFile::remove(elsewhere));
    EXPECT_TRUE(waitFor([&] { return rowOf(list, elsewhere) < 0; }));
    EXPECT_EQ(list->rowCount(), 1);

    // F5 shows the folder again at once, before the watcher's turn.
    const QString pressed = makeFile(QStringLiteral("Beobachtet/taste.avi"));
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(list, &f5);
    EXPECT_GE(rowOf(list, pressed), 0);
    test::WaitForDetails(*list);
}
