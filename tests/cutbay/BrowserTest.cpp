// Cutbay's media browser, offscreen: its place in the view, its controls
// following the panel's edges, folders kept in step between the drop-down
// and the list, and a double-clicked file imported at the view's cursor by
// the view's track rule.

#include "CutbayFixtures.h"
#include "EditorWindowFixture.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/BrowserWnd.h"
#include "cutbay/app/MainFrame.h"
#include "cutbay/app/VideoView.h"
#include "cutbay/controls/MediaListCtrl.h"
#include "platform/FolderCombo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;
using test::MakeMedia;

// Timeline units per second, so 3 * kSecond is a cursor three seconds in and the checks below can
// read positions in seconds.
constexpr std::int64_t kSecond = kUnitsPerSecond;

// Start and stop of one clip on a track, in timeline units, as GetClipTimes reports them.
struct Placed {
    std::int64_t start, stop;
};

// The editor window with the browser in its view; the import filter listed
// or not.
class BrowserWindow : public test::EditorWindow {
public:
    // The browser is taken from the view after the base fixture has built the window, so it stays
    // null if the view has none.
    explicit BrowserWindow(bool listImportFilter) : EditorWindow(listImportFilter) {
        browser = view->Browser();
    }

    // Walks a track's clips through an opaque handle: GetFirstClip sets it, GetNextClip advances
    // it, and a zero handle ends the walk, so an empty track gives an empty vector.
    std::vector<Placed> Clips(int track) {
        std::vector<Placed> out;
        const auto t = Track(track);
        std::uint64_t h = 0;
        t->GetFirstClip(h);
        while (h) {
            Placed p{};
            t->GetClipTimes(h, p.start, p.stop);
            out.push_back(p);
            t->GetNextClip(h);
        }
        return out;
    }

    // Sums the clips over every track the timeline reports, so a clip that lands on an unexpected
    // track still shows up in the total.
    int AllClips() {
        int count = 0, n = 0;
        doc.GetTimeline()->GetTrackCount(count);
        for (int i = 0; i < count; ++i)
            n += static_cast<int>(Clips(i).size());
        return n;
    }

    // The list's row of a path; -1 when it is not shown.
    int RowOf(const QString& path) {
        CMediaListCtrl* list = browser->MediaList();
        // Each row is compared with the absolute form of the path, so a relative or unnormalised
        // path still finds its entry; the first match wins.
        for (int i = 0; i < list->count(); ++i)
            if (list->PathAt(i) == QDir(path).absolutePath())
                return i;
        return -1;
    }

    // Double-clicks the row of a path as a person would: the first click
    // selects it.
    void DoubleClick(const QString& path) {
        const int row = RowOf(path);
        ASSERT_GE(row, 0) << path.toStdString();
        CMediaListCtrl* list = browser->MediaList();
        // The row is scrolled into view first, since the rectangle of a row outside the viewport
        // would put the clicks off the list.
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // Lets the work queued by the double-click run before the test checks the document, the
        // folder or the messages.
        QApplication::processEvents();
    }

    CBrowserWnd* browser = nullptr;
};

// Creates Videos under the test home if it is missing and returns its path; the browser's start
// folder depends on whether this folder exists.
QString VideosFolder() {
    const QString path = test::TestHome() + QStringLiteral("/Videos");
    QDir().mkpath(path);
    return path;
}

TEST(MediaBrowser, SitsAtTheLeftOfTheViewAndStartsInTheVideoFolder) {
    const QString videos = VideosFolder();
    const QString film = MakeMedia(QStringLiteral("Videos/film.wmv"));
    BrowserWindow w(true);
    ASSERT_TRUE(w.browser);
    EXPECT_EQ(w.browser->objectName(), QStringLiteral("CBrowserWnd"));
    EXPECT_EQ(w.browser->Owner(), w.view);
    EXPECT_TRUE(w.browser->isVisible());
    const int h = w.view->height();
    // The browser keeps a 10 px left and 30 px top margin, is 200 px wide, and ends 280 + 40 px
    // above the view's bottom; a view 700 px high gives QRect(10, 30, 200, 380).
    EXPECT_EQ(w.browser->geometry(), QRect(10, 30, 200, h - 280 - 40));
    w.frame->resize(1280, 1000);
    QApplication::processEvents();
    EXPECT_EQ(w.browser->geometry(), QRect(10, 30, 200, w.view->height() - 280 - 40));
    // Confirms that the resize really changed the view's height; otherwise the geometry check
    // above would pass without testing anything.
    EXPECT_GT(w.view->height(), h);

    EXPECT_EQ(w.browser->CurrentFolder(), videos);
    EXPECT_EQ(w.browser->FolderCombo()->GetCurrentFolder(), videos);
    // The drop-down shows only the folder's last name, while GetCurrentFolder gives the full path.
    EXPECT_EQ(w.browser->FolderCombo()->currentText(), QStringLiteral("Videos"));
    EXPECT_GE(w.RowOf(film), 0);
    EXPECT_EQ(w.browser->Caption()->text(), QStringLiteral("Medienbrowser"));
    EXPECT_EQ(w.browser->Caption()->palette().color(QPalette::WindowText), QColor(Qt::white));
}

// Videos is not created here, so the browser falls back to the test home, compared in absolute
// form.
TEST(MediaBrowser, WithoutAVideoFolderItStartsAtHome) {
    BrowserWindow w(true);
    EXPECT_EQ(w.browser->CurrentFolder(), QDir(test::TestHome()).absolutePath());
}

// A bare browser without the editor: the reference rectangles are taken after a first layout at
// 200 x 400, and each resize is checked against them.
TEST(MediaBrowser, ControlsFollowThePanelsEdges) {
    test::CutbayFixture fixture;
    CBrowserWnd browser;
    browser.resize(200, 400);
    browser.show();
    QApplication::processEvents();
    const QRect combo = browser.FolderCombo()->geometry();
    const QRect caption = browser.Caption()->geometry();
    const QRect list = browser.MediaList()->geometry();
    const QRect button = browser.ParentButton()->geometry();
    // The button sits at the right edge, beside the drop-down.
    EXPECT_EQ(button.right(), 199);
    EXPECT_LT(combo.right(), button.left());
    EXPECT_GT(list.top(), combo.bottom());

    struct Case {
        int dw, dh;
    };
    // Each case is a change from 200 x 400, shrinking included. The list grows in both directions,
    // the drop-down and caption grow only in width, and the button moves by dw without resizing,
    // so dw = 100 puts its right edge at 299.
    for (const Case c : {Case{100, 200}, Case{40, 0}, Case{0, 300}, Case{-20, -100}}) {
        SCOPED_TRACE(testing::Message() << c.dw << "," << c.dh);
        browser.resize(200 + c.dw, 400 + c.dh);
        QApplication::processEvents();
        EXPECT_EQ(browser.MediaList()->geometry(), list.adjusted(0, 0, c.dw, c.dh));
        EXPECT_EQ(browser.FolderCombo()->geometry(), combo.adjusted(0, 0, c.dw, 0));
        EXPECT_EQ(browser.Caption()->geometry(), caption.adjusted(0, 0, c.dw, 0));
        EXPECT_EQ(browser.ParentButton()->geometry(), button.translated(c.dw, 0));
        EXPECT_TRUE(browser.ParentButton()->isVisible());
    }
}

TEST(MediaBrowser, MoviesShowAPictureOfThemselves) {
    const QString videos = VideosFolder();
    const QString film = MakeMedia(QStringLiteral("Videos/film.wmv"));
    const QString tone = MakeMedia(QStringLiteral("Videos/ton.wav"));
    QFile broken(videos + QStringLiteral("/kaputt.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    QDir(videos).mkdir(QStringLiteral("Ordner"));

    // The folder holds four entries: a valid movie, a sound file, 4096 bytes of junk named .mp4,
    // and a subfolder; only the movie may get a thumbnail.
    BrowserWindow w(true);
    CMediaListCtrl* list = w.browser->MediaList();
    // Thumbnails are made apart from the listing, so the test waits for them before asking which
    // rows have one.
    list->WaitForThumbnails();
    ASSERT_EQ(list->count(), 4);
    for (int row = 0; row < list->count(); ++row) {
        const QString path = list->PathAt(row);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(list->HasThumbnail(row), path == film);
    }
    // The movie's own picture, in the movie's shape.
    const QImage picture =
        list->item(w.RowOf(film))->icon().pixmap(CMediaListCtrl::kThumbnailSize).toImage();
    // QIcon::pixmap never returns more than the size asked for, so an icon holding a smaller
    // picture would come back smaller and fail this check.
    EXPECT_EQ(picture.size(), CMediaListCtrl::kThumbnailSize);
}

TEST(MediaBrowser, AudioImportWithoutFiltersOffersOnlyTheFixedEntries) {
    BrowserWindow w(false);
    const QString tone = MakeMedia(QStringLiteral("ton.wav"));
    QString offered;
    // Replaces the file dialog with a lambda that records the filter it was given and returns an
    // empty path, as a cancelled dialog would.
    w.view->SetImportChooser([&](const QString& filter) {
        offered = filter;
        return QString();
    });
    // With track 1 current, OnImport builds the audio filter that this test inspects.
    w.editor->SetCurrentTrack(1);
    w.view->OnImport();
    // The filter is a chain of name|patterns| pairs; without the import filter, the pattern part
    // of the first pair is empty.
    EXPECT_EQ(offered, QStringLiteral("Alle gängigen Dateien ()||Alle Dateien (*.*)|*.*|"));
    // The dialog sees only the entry that has patterns.
    EXPECT_EQ(QtFileFilter(offered), QStringLiteral("Alle Dateien (*.*)"));
}

TEST(MediaBrowser, AMovieDoubleClickedWithAnAudioTrackCurrentGoesTheAudioWay) {
    const QString videos = VideosFolder();
    const QString film = MakeMedia(QStringLiteral("Videos/film.wmv"));
    // Without an import filter nothing reads the sound: the audio message
    // and no clip. With the filter the film's sound lands on the track.
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "with import filter" : "without import filter");
        BrowserWindow w(filter);
        ASSERT_EQ(w.browser->CurrentFolder(), videos);
        // With track 2 current, the film's sound rather than its picture is to be imported,
        // starting at three seconds.
        w.editor->SetCurrentTrack(2);
        w.editor->SetCursorTime(3 * kSecond);
        w.DoubleClick(film);
        if (!filter) {
            // Expects exactly one message, naming the file, and nothing placed on any track or in
            // the editor's list.
            ASSERT_EQ(w.fixture.messages.size(), 1);
            EXPECT_TRUE(w.fixture.messages[0].contains(QStringLiteral("film.wmv")));
            EXPECT_EQ(w.AllClips(), 0);
            EXPECT_TRUE(w.editor->Clips().empty());
            continue;
        }
        EXPECT_TRUE(w.fixture.messages.isEmpty()) << w.fixture.messages.join('\n').toStdString();
        const auto clips = w.Clips(2);
        ASSERT_EQ(clips.size(), 1u);
        // The clip starts exactly at the cursor and lasts about the film's two seconds, within a
        // tenth of a second.
        EXPECT_EQ(clips[0].start, 3 * kSecond);
        EXPECT_NEAR(static_cast<double>(clips[0].stop - clips[0].start), 2.0 * kSecond,
                    kSecond / 10.0);
        EXPECT_EQ(w.AllClips(), 1);
        ASSERT_EQ(w.editor->Clips().size(), 1u);
        // The editor's own clip list must agree with the timeline about which track the clip went
        // to.
        EXPECT_EQ(w.editor->Clips()[0].track, 2);
    }
}

TEST(MediaBrowser, AMovieDoubleClickedWithTheVideoTrackCurrentIsPlacedAtTheCursor) {
    VideosFolder();
    const QString film = MakeMedia(QStringLiteral("Videos/film.wmv"));
    BrowserWindow w(true);
    w.editor->SetCurrentTrack(0);
    w.editor->SetCursorTime(5 * kSecond);
    w.DoubleClick(film);
    EXPECT_TRUE(w.fixture.messages.isEmpty()) << w.fixture.messages.join('\n').toStdString();
    auto clips = w.Clips(0);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].start, 5 * kSecond);
    // A two-second film placed at 5 s must stop near 7 s: 5 * kSecond plus about 2 * kSecond.
    EXPECT_NEAR(static_cast<double>(clips[0].stop), 7.0 * kSecond, kSecond / 10.0);
    EXPECT_EQ(w.AllClips(), 1);
    ASSERT_EQ(w.editor->Clips().size(), 1u);

    // Undo must clear the clip from both the timeline and the editor's list; redo puts one back on
    // track 0.
    w.view->OnUndo();
    EXPECT_EQ(w.AllClips(), 0);
    EXPECT_TRUE(w.editor->Clips().empty());
    w.view->OnRedo();
    EXPECT_EQ(w.Clips(0).size(), 1u);
}

TEST(MediaBrowser, FoldersStayInStepBetweenListAndDropDown) {
    const QString videos = VideosFolder();
    const QString holiday = videos + QStringLiteral("/Ferien");
    const QString clip = MakeMedia(QStringLiteral("Videos/Ferien/strand.wmv"));
    BrowserWindow w(true);
    CFolderCombo* combo = w.browser->FolderCombo();
    CMediaListCtrl* list = w.browser->MediaList();
    ASSERT_EQ(w.browser->CurrentFolder(), videos);

    // Into a folder by the list.
    w.DoubleClick(holiday);
    EXPECT_EQ(list->CurrentFolder(), holiday);
    EXPECT_EQ(combo->GetCurrentFolder(), holiday);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Ferien"));
    EXPECT_EQ(combo->RowIndent(combo->currentIndex()), 2);
    EXPECT_GE(w.RowOf(clip), 0);
    // Double-clicking a folder only opens it; nothing is imported.
    EXPECT_EQ(w.AllClips(), 0);

    // Back up by the button.
    QTest::mouseClick(w.browser->ParentButton(), Qt::LeftButton);
    EXPECT_EQ(list->CurrentFolder(), videos);
    EXPECT_EQ(combo->GetCurrentFolder(), videos);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Videos"));
    EXPECT_GE(w.RowOf(holiday), 0);

    // Up once more, then down again by the drop-down.
    QTest::mouseClick(w.browser->ParentButton(), Qt::LeftButton);
    // From Videos, the parent is the test home, which is the drop-down's first row.
    EXPECT_EQ(list->CurrentFolder(), QDir(test::TestHome()).absolutePath());
    EXPECT_EQ(combo->currentIndex(), 0);
    int row = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->RowPath(i) == videos)
            row = i;
    ASSERT_GE(row, 0);
    combo->setCurrentIndex(row);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it by hand to drive the browser.
    emit combo->activated(row);
    EXPECT_EQ(list->CurrentFolder(), videos);
    EXPECT_GE(w.RowOf(holiday), 0);

    // The computer row shows the file system's root.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->RowPath(i) == CFolderCombo::kComputer)
            row = i;
    combo->setCurrentIndex(row);
    emit combo->activated(row);
    EXPECT_EQ(list->CurrentFolder(), QStringLiteral("/"));
    EXPECT_EQ(combo->GetCurrentFolder(), QStringLiteral("/"));
    // Above the root there is nothing to go to.
    EXPECT_FALSE(w.browser->ParentButton()->isEnabled());
    QTest::mouseClick(w.browser->ParentButton(), Qt::LeftButton);
    EXPECT_EQ(list->CurrentFolder(), QStringLiteral("/"));
    w.browser->ShowFolder(holiday);
    EXPECT_TRUE(w.browser->ParentButton()->isEnabled());
}

} // namespace
} // namespace zevlo::cutbay
