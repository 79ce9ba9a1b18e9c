// Cutbay's window shell, offscreen: the recent-file list kept in the
// settings across starts, the manual and the web page handed to the desktop,
// the about box, moving between panes, the wheel over the whole view, the
// painted background, and the backup copy of a changed project that
// outlives a killed run.

#include "CutbayFixtures.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/Autosave.h"
#include "cutbay/app/CutbayShell.h"
#include "cutbay/app/MainFrame.h"
#include "cutbay/doc/ProjectFile.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/StringTable.h"
#include "resources/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { OpenFrame(); }
    void TearDown() override {
        if (frame)
            frame->Autosave()->Discard();
    }

    // A new main window over the same settings, as at the next start.
    void OpenFrame() {
        frame.reset();
        ASSERT_TRUE(doc.OnNewDocument());
        frame = std::make_unique<CMainFrame>(doc);
        frame->resize(1280, 900);
        frame->show();
    }

    QString Project(const QString& name) {
        const QString path = test::TestHome() + QLatin1Char('/') + name;
        CVideoDoc other;
        EXPECT_TRUE(other.OnNewDocument());
        EXPECT_TRUE(other.OnSaveDocument(path));
        return path;
    }

    // The recent entries as the File menu shows them, in menu order.
    QStringList RecentMenu() {
        QStringList out;
        QMenu* file = frame->menuBar()->actions().at(0)->menu();
        for (QAction* a : file->actions()) {
            const int id = a->data().toInt();
            if (id >= 57616 && id < 57622 && a->isVisible())
                out << a->statusTip();
        }
        return out;
    }

    int ClipCount() {
        int n = 0;
        for (int i = 0; i < kProjectTrackCount; ++i) {
            std::shared_ptr<ITimelineTrack> t;
            doc.GetTimeline()->GetTrack(i, t);
            std::uint64_t h = 0;
            t->GetFirstClip(h);
            while (h) {
                ++n;
                if (FAILED(t->GetNextClip(h)))
                    break;
            }
        }
        return n;
    }

    test::CutbayFixture fixture;
    CVideoDoc doc;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ShellTest, RecentFilesAreKeptNewestFirstAcrossStartsAndSixAtMost) {
    // Before anything was opened the menu shows the disabled placeholder.
    ASSERT_NE(frame->Command(57616), nullptr);
    EXPECT_FALSE(frame->Command(57616)->isEnabled());
    EXPECT_TRUE(RecentMenu().isEmpty());

    QStringList p;
    for (int i = 1; i <= 7; ++i)
        p << Project(QStringLiteral("projekt%1.vid").arg(i));
    ASSERT_TRUE(frame->OpenFile(p[0]));
    ASSERT_TRUE(frame->OpenFile(p[1]));
    ASSERT_TRUE(frame->OpenFile(p[2]));
    ASSERT_TRUE(frame->OpenFile(p[0])); // again: moves up, not listed twice

    OpenFrame();
    EXPECT_EQ(RecentMenu(), (QStringList{p[0], p[2], p[1]}));
    EXPECT_TRUE(frame->Command(57616)->isEnabled());
    EXPECT_TRUE(frame->Command(57616)->text().startsWith(QStringLiteral("&1 ")));
    // The list is in the user's settings file, where a later start reads it.
    SettingsStore file(SettingsStore::hivePath(Hive::CurrentUser));
    const auto first = file.value(QStringLiteral("Software\\Zevlo\\Cutbay\\Recent File List"),
                                  QStringLiteral("File1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->toString(), p[0]);

    for (int i = 3; i < 7; ++i)
        ASSERT_TRUE(frame->OpenFile(p[i]));
    EXPECT_EQ(RecentMenu(), (QStringList{p[6], p[5], p[4], p[3], p[0], p[2]}));

    // Saving under a new name puts that file at the top; the oldest drops.
    const QString saved = test::TestHome() + QStringLiteral("/neu.vid");
    ASSERT_TRUE(frame->SaveAs(saved));
    EXPECT_EQ(RecentMenu(), (QStringList{saved, p[6], p[5], p[4], p[3], p[0]}));

    // An entry chosen again opens that project.
    frame->Command(57616 + 4)->trigger();
    EXPECT_EQ(doc.GetPathName(), p[3]);
    EXPECT_EQ(RecentMenu().first(), p[3]);
}

TEST_F(ShellTest, ARecentFileThatIsGoneIsTakenOffTheListWithAMessage) {
    const QString kept = Project(QStringLiteral("bleibt.vid"));
    const QString gone = Project(QStringLiteral("weg.vid"));
    ASSERT_TRUE(frame->OpenFile(kept));
    ASSERT_TRUE(frame->OpenFile(gone));
    ASSERT_TRUE(frame->OpenFile(kept));
    ASSERT_TRUE(QFile::remove(gone));
    fixture.messages.clear();

    ASSERT_EQ(RecentMenu(), (QStringList{kept, gone}));
    frame->Command(57617)->trigger();
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_TRUE(fixture.messages[0].contains(gone));
    EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("gibt es nicht mehr")));
    EXPECT_EQ(RecentMenu(), QStringList{kept});
    EXPECT_EQ(doc.GetPathName(), kept); // the open project stays
    OpenFrame();
    EXPECT_EQ(RecentMenu(), QStringList{kept});
}

// Records what would have gone to the desktop.
struct FakeOpener {
    explicit FakeOpener(bool answer = true) {
        previous = SetUrlOpener([this, answer](const QUrl& url) {
            opened << url;
            return answer;
        });
    }
    ~FakeOpener() { SetUrlOpener(previous); }
    QList<QUrl> opened;
    UrlOpener previous;
};

TEST_F(ShellTest, F1OpensTheGermanManualAndTheWebPageGoesToTheBrowser) {
    FakeOpener opener;
    QApplication::setActiveWindow(frame.get());
    QTest::keyClick(frame.get(), Qt::Key_F1);
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl manual = opener.opened[0];
    ASSERT_TRUE(manual.isLocalFile());
    EXPECT_TRUE(manual.toLocalFile().endsWith(QStringLiteral("/share/zevlo/cutbay-hilfe.html")));
    QFile file(manual.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("lang=\"de\"")));
    // It describes this window: its keys, its commands and the terminal.
    for (const char* word : {"Strg+X", "Umschalt+F6", "Leertaste", "Film exportieren",
                             "Aufnehmen...", "Effekte...", "--import", "--list"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(word))) << word;

    frame->Command(32887)->trigger();
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[1], QUrl(LoadStr(180)));
    EXPECT_EQ(opener.opened[1].scheme(), QStringLiteral("http"));
    EXPECT_TRUE(fixture.messages.isEmpty());
}

TEST_F(ShellTest, ADesktopThatRefusesIsToldToTheUser) {
    FakeOpener opener(false);
    frame->Command(32887)->trigger();
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_TRUE(fixture.messages[0].contains(LoadStr(180)));
    EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("konnte nicht geöffnet werden")));
}

TEST_F(ShellTest, TheAboutBoxShowsTheBuildsVersion) {
    frame->Command(57664)->trigger();
    auto* about = frame->findChild<QDialog*>(QStringLiteral("AboutDlg"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->isModal());
    auto* version = about->findChild<QLabel*>(QStringLiteral("1087"));
    ASSERT_NE(version, nullptr);
    const QStringList parts = QStringLiteral(ZEVLO_PROJECT_VERSION).split(QLatin1Char('.'));
    ASSERT_GE(parts.size(), 3);
    const QString expected =
        QStringLiteral("Version %1.%2.%3 (build %4)")
            .arg(parts[0], parts[1], parts[2], parts.size() > 3 ? parts[3] : QStringLiteral("0"));
    EXPECT_TRUE(version->text().startsWith(expected + QLatin1Char('\n')))
        << version->text().toStdString();
    EXPECT_TRUE(version->text().contains(QStringLiteral("Zevlo")));
    // Its link is the way to the web page.
    FakeOpener opener;
    auto* link = about->findChild<QLabel*>(QStringLiteral("WebPage"));
    ASSERT_NE(link, nullptr);
    emit link->linkActivated(LoadStr(180));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(LoadStr(180))});
    about->accept();
}

TEST_F(ShellTest, F6AndShiftF6MoveTheFocusRoundThePanes) {
    CVideoView* view = frame->View();
    QApplication::setActiveWindow(frame.get());
    view->Rack()->setFocus();
    QApplication::processEvents();
    // Focus given to the view itself goes on to the editor.
    view->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(view->Editor()->hasFocus());
    // A further pane of the view (as the media browser is) is visited after
    // the editor, its own control taking the keyboard.
    auto* browser = new QWidget(view);
    auto* search = new QLineEdit(browser);
    browser->setGeometry(10, 30, 190, 200);
    browser->show();
    const QList<QWidget*> panes = view->Panes();
    ASSERT_GE(panes.size(), 4);
    EXPECT_EQ(panes.first(), view->Editor());
    EXPECT_GT(panes.indexOf(browser), 0);
    EXPECT_EQ(panes[panes.size() - 2], view->Ruler());
    EXPECT_EQ(panes.last(), view->Rack());
    const auto focused = [&] {
        QApplication::processEvents();
        const QWidget* f = QApplication::focusWidget();
        for (qsizetype i = 0; i < panes.size(); ++i)
            if (f && (panes[i] == f || panes[i]->isAncestorOf(f)))
                return i;
        return qsizetype(-1);
    };
    ASSERT_EQ(focused(), 0);
    for (qsizetype i = 1; i <= panes.size(); ++i) {
        QTest::keyClick(frame.get(), Qt::Key_F6);
        EXPECT_EQ(focused(), i % panes.size()) << i;
    }
    QTest::keyClick(frame.get(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), panes.size() - 1);
    QTest::keyClick(frame.get(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focused(), panes.size() - 2);
    for (qsizetype i = 0; i < panes.size() && focused() != panes.indexOf(browser); ++i)
        QTest::keyClick(frame.get(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(search->hasFocus());
}

TEST_F(ShellTest, CtrlWheelAnywhereOnTheViewZoomsTheEditor) {
    CVideoView* view = frame->View();
    CMultitrackCtrl* editor = view->Editor();
    editor->SetVisibleRange(0, 40 * kUnitsPerSecond);
    const auto span = [&] { return editor->VisibleEnd() - editor->VisibleStart(); };
    const auto wheel = [](QWidget* target, QPoint at, Qt::KeyboardModifiers mods, int delta) {
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    // The view's own background, left of the editor.
    wheel(view, QPoint(5, 200), Qt::ControlModifier, 120);
    EXPECT_EQ(span(), 20 * kUnitsPerSecond);
    // Over the strip at the bottom, far from the editor.
    wheel(view, QPoint(view->width() / 2, view->height() - 5), Qt::ControlModifier, -240);
    EXPECT_EQ(span(), 80 * kUnitsPerSecond);
    // Without Ctrl the wheel moves the visible range over the editor.
    const auto start = editor->VisibleStart();
    wheel(view, QPoint(5, 200), Qt::NoModifier, -120);
    EXPECT_GT(editor->VisibleStart(), start);
    EXPECT_EQ(span(), 80 * kUnitsPerSecond);
}

TEST_F(ShellTest, TheViewPaintsItsPicturesAndFramesTheVideo) {
    // A view whose area above the strip is the backdrop's own size, so that
    // the pictures land pixel for pixel.
    CVideoView view(doc);
    view.resize(1024, 768 + 40);
    view.show();
    QApplication::processEvents();
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage backdrop = resources::PictureResource(226).convertToFormat(QImage::Format_RGB32);
    const QImage left = resources::PictureResource(229).convertToFormat(QImage::Format_RGB32);
    const QImage right = resources::PictureResource(227).convertToFormat(QImage::Format_RGB32);
    const QImage strip = resources::PictureResource(228).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(backdrop.size(), QSize(1024, 768));
    ASSERT_EQ(left.size(), QSize(80, 40));
    ASSERT_EQ(right.size(), QSize(454, 40));
    ASSERT_EQ(strip.size(), QSize(12, 40));

    // Places no control covers.
    for (const QPoint at : {QPoint(3, 3), QPoint(100, 523), QPoint(1020, 300), QPoint(5, 760)})
        EXPECT_EQ(shot.pixel(at), backdrop.pixel(at)) << at.x() << ',' << at.y();
    const int top = 768;
    for (const int y : {1, 20, 38}) {
        EXPECT_EQ(shot.pixel(30, top + y), left.pixel(30, y)) << y;
        EXPECT_EQ(shot.pixel(1023, top + y), right.pixel(453, y)) << y;
        EXPECT_EQ(shot.pixel(1024 - 454 + 10, top + y), right.pixel(10, y)) << y;
        // Between the ends: the strip picture stretched.
        EXPECT_EQ(shot.pixel(300, top + y), strip.pixel(6, y)) << y;
    }

    // One pixel of frame colour round the video rectangle, and no more.
    const QRect video = view.VideoRect();
    ASSERT_TRUE(video.isValid());
    const QRgb frameColour = qRgb(82, 130, 177);
    const int midX = video.center().x();
    const int midY = video.center().y();
    EXPECT_EQ(shot.pixel(video.left() - 1, midY), frameColour);
    EXPECT_EQ(shot.pixel(video.right() + 1, midY), frameColour);
    EXPECT_EQ(shot.pixel(midX, video.top() - 1), frameColour);
    EXPECT_EQ(shot.pixel(midX, video.bottom() + 1), frameColour);
    EXPECT_EQ(shot.pixel(video.left() - 1, video.top() - 1), frameColour);
    EXPECT_EQ(shot.pixel(video.right() + 1, video.bottom() + 1), frameColour);
    EXPECT_EQ(shot.pixel(video.left() - 2, midY), backdrop.pixel(video.left() - 2, midY));
    EXPECT_EQ(shot.pixel(video.right() + 2, midY), backdrop.pixel(video.right() + 2, midY));
    EXPECT_NE(shot.pixel(video.left(), midY), frameColour);
}

// The clips of a project file, read the way the program reads it.
std::size_t ClipsInFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    const auto read = ReadProject(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
    std::size_t n = 0;
    if (read.project)
        for (const auto& t : read.project->tracks)
            n += t.clips.size();
    return n;
}

TEST_F(ShellTest, AChangedProjectIsCopiedAsideAndTheCopyGoesOnSaveAndCleanClose) {
    const QString project = Project(QStringLiteral("eigen.vid"));
    ASSERT_TRUE(frame->OpenFile(project));
    const auto own = test::StampOf(project);
    CAutosave* autosave = frame->Autosave();
    EXPECT_TRUE(autosave->CopyPath().startsWith(CAutosave::Folder() + QLatin1Char('/')));
    EXPECT_TRUE(CAutosave::Folder().startsWith(test::TestHome()));

    // Unchanged: nothing is written.
    ASSERT_TRUE(autosave->SaveNow());
    EXPECT_FALSE(QFileInfo::exists(autosave->CopyPath()));

    const QString film = test::MakeMedia(QStringLiteral("film.wmv"), {});
    ASSERT_TRUE(frame->View()->ImportFile(film));
    frame->UpdateCommands();
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("eigen.vid*")));
    ASSERT_TRUE(autosave->SaveNow());
    EXPECT_EQ(ClipsInFile(autosave->CopyPath()), 1u);
    EXPECT_EQ(test::StampOf(project), own); // the user's own file is untouched
    // Another run sees this copy only once this run is over.
    EXPECT_TRUE(CAutosave::FindLeftOvers().empty());

    // Saving the project removes the copy.
    frame->Command(57603)->trigger();
    EXPECT_EQ(ClipsInFile(project), 1u);
    EXPECT_FALSE(QFileInfo::exists(autosave->CopyPath()));
    EXPECT_FALSE(frame->windowTitle().contains(QLatin1Char('*')));

    // Changed again, then closed without saving: asked, and nothing is left.
    frame->View()->OnEditDelete(); // nothing selected: no change
    ASSERT_TRUE(frame->View()->ImportFile(film));
    ASSERT_TRUE(autosave->SaveNow());
    ASSERT_TRUE(QFileInfo::exists(autosave->CopyPath()));
    QStringList asked;
    const auto previous = SetMessageHandler([&](const MessageRequest& r) {
        asked << r.text;
        return IDNO;
    });
    EXPECT_TRUE(frame->close());
    SetMessageHandler(previous);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("eigen.vid")));
    EXPECT_FALSE(QFileInfo::exists(autosave->CopyPath()));
    EXPECT_TRUE(QDir(CAutosave::Folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ClipsInFile(project), 1u);
}

TEST_F(ShellTest, AfterAKilledRunTheNextStartOffersTheBackupAndRestoresTheEdit) {
    const QString project = Project(QStringLiteral("absturz.vid"));
    const QString film = test::MakeMedia(QStringLiteral("film.wmv"), {});
    // Another process changes the project in Cutbay's window (a file
    // imported at the cursor) and writes its copy after a fifth of a second.
    QProcess child;
    QProcessEnvironment env = test::HeadlessEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZEVLO_CUTBAY_AUTOSAVE_MS"), QStringLiteral("200"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(test::TestHome());
    child.start(QStringLiteral(ZEVLO_AUTOSAVE_CHILD), {project, film});
    ASSERT_TRUE(child.waitForStarted(10000));
    const QString copy = CAutosave::Folder() + QStringLiteral("/%1.vid").arg(child.processId());
    QElapsedTimer clock;
    clock.start();
    while (ClipsInFile(copy) == 0 && clock.elapsed() < 60000 && child.state() == QProcess::Running)
        QTest::qWait(50);
    ASSERT_EQ(ClipsInFile(copy), 1u) << child.readAllStandardError().toStdString();
    // While that run lives its copy is not offered.
    EXPECT_TRUE(CAutosave::FindLeftOvers().empty());

    child.kill(); // SIGKILL: no chance to clean up
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(ClipsInFile(project), 0u);
    const auto left = CAutosave::FindLeftOvers();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].original, project);

    // The next start asks, and yes brings the edit back, to be saved where
    // the project belongs.
    OpenFrame();
    QStringList asked;
    const auto previous = SetMessageHandler([&](const MessageRequest& r) {
        asked << r.text;
        return IDYES;
    });
    EXPECT_TRUE(frame->OfferRestore());
    SetMessageHandler(previous);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("absturz.vid")));
    EXPECT_TRUE(asked[0].contains(QStringLiteral("wiederherstellen")));
    EXPECT_EQ(ClipsInFile(project), 0u); // not yet: the user saves
    EXPECT_EQ(ClipCount(), 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), project);
    EXPECT_EQ(frame->View()->Editor()->Clips().size(), 1u);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("absturz.vid*")));
    // The old copy is now this run's own: asked once only.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(ClipsInFile(frame->Autosave()->CopyPath()), 1u);
    EXPECT_TRUE(CAutosave::FindLeftOvers().empty());

    frame->Command(57603)->trigger();
    EXPECT_EQ(ClipsInFile(project), 1u);
    EXPECT_TRUE(QDir(CAutosave::Folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ShellTest, ADeclinedBackupIsRemovedAndTheProjectStaysAsItWas) {
    const QString project = Project(QStringLiteral("nein.vid"));
    ASSERT_TRUE(frame->OpenFile(project));
    // A copy left by a run that is over (no process has this number).
    QDir().mkpath(CAutosave::Folder());
    const QString copy = CAutosave::Folder() + QStringLiteral("/2147483646.vid");
    ASSERT_TRUE(QFile::copy(project, copy));
    QStringList asked;
    const auto previous = SetMessageHandler([&](const MessageRequest& r) {
        asked << r.text;
        return IDNO;
    });
    EXPECT_FALSE(frame->OfferRestore());
    SetMessageHandler(previous);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(LoadStr(14284))); // no note: a project never saved
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(doc.GetPathName(), project);
    EXPECT_FALSE(doc.IsModified());
}

} // namespace
} // namespace zevlo::cutbay
