// Cutbay's main window and view, offscreen: the editor filled from the
// document, the editing commands (import, cut, copy, paste, split, delete)
// carried into the document and undoable, and the editor's own edits
// following into the document.

#include "CutbayFixtures.h"
#include "EditorWindowFixture.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestSoundDevice.h"

#include "cutbay/app/ExportMovieDlg.h"
#include "cutbay/dialogs/EffectDialogs.h"
#include "editlib/effects/EffectChain.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include "mediagraph/ui/VideoSurface.h"

#include "cutbay/app/MainFrame.h"

#include "platform/MessageBox.h"
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;
using test::MakeMedia;

// One second in the timeline's units, so times below read as multiples of it: 3 * kSecond is the 3
// s point.
constexpr std::int64_t kSecond = kUnitsPerSecond;

// A clip's place on its track (start, stop) and the stretch of its media it plays (mediaStart,
// mediaStop). The defaulted equality lets a whole track's layout be compared as a vector in one
// EXPECT_EQ.
struct Placed {
    std::int64_t start, stop, mediaStart, mediaStop;
    bool operator==(const Placed&) const = default;
};

// Lets gtest print a Placed in failure messages as [start,stop media mediaStart,mediaStop] instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "[" << p.start << "," << p.stop << " media " << p.mediaStart << "," << p.mediaStop
              << "]";
}

// Each test gets a fresh window, editor, view and document from the fixture. The helpers here read
// the document directly, so the checks see what an edit did to the document and not only what the
// editor shows.
class EditorWindowTest : public ::testing::Test, public test::EditorWindow {
protected:
    using EditorWindow::Run;

    // The clips of a document track in timeline order.
    std::vector<Placed> Clips(int track) {
        std::vector<Placed> out;
        const auto t = Track(track);
        // The handle walks the track: GetFirstClip sets h and GetNextClip advances it. The loop
        // stops once h is 0, so a track whose first handle is 0 yields an empty vector.
        std::uint64_t h = 0;
        t->GetFirstClip(h);
        while (h) {
            Placed p{};
            // Timeline place and media stretch are read separately, so a split-off second part
            // shows up as 3..6 s playing media 1..4 s.
            t->GetClipTimes(h, p.start, p.stop);
            t->GetClipMediaTimes(h, p.mediaStart, p.mediaStop);
            out.push_back(p);
            t->GetNextClip(h);
        }
        return out;
    }

    // Generates a tone file of the given length under a new name on each call (ton1.wav, ton2.wav,
    // …) and imports it. A failed import is recorded by EXPECT_TRUE, but the null clip is still
    // returned to the caller.
    std::shared_ptr<ITimelineClip> Sound(double seconds = 2.0) {
        tools::GeneratorOptions o;
        o.duration = seconds;
        const QString path = MakeMedia(QStringLiteral("ton%1.wav").arg(++made_), o);
        auto clip = doc.ImportAudioClip(path);
        EXPECT_TRUE(clip);
        return clip;
    }

    // The same as Sound for a video file with default generator options; the tests below expect
    // such a movie to run about 2 s.
    std::shared_ptr<ITimelineClip> Movie() {
        const QString path = MakeMedia(QStringLiteral("film%1.wmv").arg(++made_), {});
        auto clip = doc.ImportVideoClip(path);
        EXPECT_TRUE(clip);
        return clip;
    }

    // Places the clip on the track at time at through the fixture's InsertClip and returns its
    // handle as a signed number, the form that the editor's SelectClip and Clip take.
    std::int64_t Insert(int track, const std::shared_ptr<ITimelineClip>& clip, std::int64_t at) {
        return static_cast<std::int64_t>(InsertClip(track, clip, at));
    }

    // Counter that makes each generated file name unique within a test, so a second Sound() does
    // not reuse the first file.
    int made_ = 0;
};

// A 2 s sound inserted at 3 s on track 2 must appear in the editor on that track with stop 3 + 2 =
// 5 s.
TEST_F(EditorWindowTest, TheEditorShowsTheDocumentsTracksAndClips) {
    ASSERT_EQ(editor->TrackCount(), 7);
    EXPECT_EQ(editor->Track(0).kind, TrackKind::Video);
    EXPECT_EQ(editor->Track(0).name, QStringLiteral("Videospur"));
    EXPECT_EQ(editor->Track(3).kind, TrackKind::Audio);
    const auto h = Insert(2, Sound(), 3 * kSecond);
    const ClipInfo* c = editor->Clip(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->track, 2);
    EXPECT_EQ(c->start, 3 * kSecond);
    EXPECT_EQ(c->stop, 5 * kSecond);
    EXPECT_TRUE(c->fileName.endsWith(QStringLiteral(".wav")));
    // The view lays its controls out as the window's size asks.
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(210, 30));
    // QRect::right() is the last column inside the rectangle, so the video area ends 11 pixels in
    // from the view's width, leaving 10 pixels to its right.
    EXPECT_EQ(view->VideoRect().right(), view->width() - 11);
}

// Clip a sits on track 2 at 3 s and clip b on track 3 at 5 s. Both are cut together, then pasted
// with track 1 current and the cursor at 10 s. The first clip lands on track 1 at 10 s, and the
// second keeps its offset of one track and 2 s, landing on track 2 at 12 s.
TEST_F(EditorWindowTest, CutAndPasteMovesClipsByTheCurrentTrackAndCursor) {
    const auto a = Insert(2, Sound(), 3 * kSecond);
    const auto b = Insert(3, Sound(1.0), 5 * kSecond);
    // With nothing selected and nothing cut yet, neither 57635 nor 57637 is enabled.
    EXPECT_FALSE(Enabled(57635));
    EXPECT_FALSE(Enabled(57637));
    editor->SelectClip(a);
    // The second argument adds b to the selection rather than replacing a, so 57635 takes both
    // clips out.
    editor->SelectClip(b, true);
    Run(57635);
    EXPECT_TRUE(Clips(2).empty());
    EXPECT_TRUE(Clips(3).empty());
    EXPECT_EQ(editor->Clips().size(), 0u);

    editor->SetCurrentTrack(1);
    editor->SetCursorTime(10 * kSecond);
    Run(57637);
    // The earliest clip is anchored to the current track and the cursor; the media times stay
    // whole (0 to 2 s).
    EXPECT_EQ(Clips(1), (std::vector<Placed>{{10 * kSecond, 12 * kSecond, 0, 2 * kSecond}}));
    EXPECT_EQ(Clips(2), (std::vector<Placed>{{12 * kSecond, 13 * kSecond, 0, kSecond}}));
    EXPECT_EQ(editor->Clips().size(), 2u);

    // Pasting again places further copies, each its own object.
    editor->SetCursorTime(20 * kSecond);
    Run(57637);
    ASSERT_EQ(Clips(1).size(), 2u);
    // The two clips pasted on track 1 must be distinct clip objects and not one object behind two
    // handles, so the clips of the first and second handle are compared by address.
    std::uint64_t h1 = 0, h2 = 0;
    Track(1)->GetFirstClip(h1);
    h2 = h1;
    Track(1)->GetNextClip(h2);
    std::shared_ptr<ITimelineClip> c1, c2;
    Track(1)->GetClip(h1, c1);
    Track(1)->GetClip(h2, c2);
    EXPECT_NE(c1.get(), c2.get());

    // Every step is undone on its own.
    Run(57643);
    // Each 57643 takes back one command: first the second paste, then the first paste, then the
    // cut, which puts both clips back where they were.
    EXPECT_EQ(Clips(1).size(), 1u);
    Run(57643);
    EXPECT_TRUE(Clips(1).empty());
    Run(57643);
    EXPECT_EQ(Clips(2), (std::vector<Placed>{{3 * kSecond, 5 * kSecond, 0, 2 * kSecond}}));
    EXPECT_EQ(Clips(3), (std::vector<Placed>{{5 * kSecond, 6 * kSecond, 0, kSecond}}));
    EXPECT_EQ(editor->Clips().size(), 2u);
    // 57644 then applies the cut again, so track 2 is empty once more.
    Run(57644);
    EXPECT_TRUE(Clips(2).empty());
}

// Each case copies clips with 57634, sets the current track and cursor, pastes, and counts the
// clips on every track. The paste is undone only when something landed, so each case starts from
// the same layout: a movie on track 0 and a sound each on tracks 5 and 6.
TEST_F(EditorWindowTest, PasteSkipsClipsThatWouldLandOnTheWrongKindOrNoTrack) {
    const auto film = Insert(0, Movie(), 0);
    const auto low = Insert(5, Sound(), 0);
    const auto high = Insert(6, Sound(), kSecond);
    struct Case {
        std::vector<std::int64_t> copy;
        int currentTrack;
        std::int64_t cursor;
        std::vector<int> clipsPerTrack; // tracks 0..6 after the paste
    };
    // A pasted clip keeps its track distance from the first copied clip. With track 4 current, low
    // goes to 4 and high to 5, giving {1,0,0,0,1,2,1}.
    const Case cases[] = {
        // A movie onto a sound track: nothing.
        {{film}, 1, 0, {1, 0, 0, 0, 0, 1, 1}},
        // Sound onto the video track: nothing.
        {{low}, 0, 0, {1, 0, 0, 0, 0, 1, 1}},
        // The second clip would land beyond the last track: only the first.
        {{low, high}, 6, 30 * kSecond, {1, 0, 0, 0, 0, 1, 2}},
        // Both land, keeping their tracks' distance.
        {{low, high}, 4, 0, {1, 0, 0, 0, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        // The undo depth taken before the paste shows whether the paste recorded a step: one step
        // when something landed, none when every clip was skipped.
        const std::size_t depth = doc.UndoDepth();
        // Clearing first keeps the previous case's selection out of this copy.
        editor->ClearSelection();
        for (const auto h : c.copy)
            editor->SelectClip(h, true);
        // 57634 leaves the originals in place, which is why the expected counts still include
        // them.
        Run(57634);
        editor->SetCurrentTrack(c.currentTrack);
        editor->SetCursorTime(c.cursor);
        Run(57637);
        for (int t = 0; t < 7; ++t)
            EXPECT_EQ(static_cast<int>(Clips(t).size()),
                      c.clipsPerTrack[static_cast<std::size_t>(t)])
                << "track " << t << " current " << c.currentTrack;
        // A layout equal to the starting one means nothing was pasted.
        const bool changed = c.clipsPerTrack != std::vector<int>{1, 0, 0, 0, 0, 1, 1};
        EXPECT_EQ(doc.UndoDepth(), depth + (changed ? 1 : 0));
        // Undoing restores the starting layout for the next case.
        if (changed)
            Run(57643);
    }
}

// A 4 s sound at 2 s covers 2..6 s on track 1. 32884 must stay disabled at 0 s, at either edge (2
// s and 6 s), past the end at 7 s, and on a track without the clip. At 3 s it splits the clip into
// 2..3 s playing media 0..1 s and 3..6 s playing media 1..4 s.
TEST_F(EditorWindowTest, SplitCutsTheClipUnderTheCursorOnlyInside) {
    Insert(1, Sound(4.0), 2 * kSecond);
    editor->SetCurrentTrack(1);
    for (const std::int64_t at : {std::int64_t{0}, 2 * kSecond, 6 * kSecond, 7 * kSecond}) {
        editor->SetCursorTime(at);
        // The cursor time is printed with a failing case.
        EXPECT_FALSE(Enabled(32884)) << at;
    }
    // Track 2 holds no clip, so a cursor at 3 s finds nothing to split there.
    editor->SetCurrentTrack(2);
    editor->SetCursorTime(3 * kSecond);
    EXPECT_FALSE(Enabled(32884));
    editor->SetCurrentTrack(1);
    Run(32884);
    // The second part's media begins where the first part's ends, 3 s − 2 s = 1 s into the media,
    // so together the two parts still play the whole 4 s.
    EXPECT_EQ(Clips(1), (std::vector<Placed>{{2 * kSecond, 3 * kSecond, 0, kSecond},
                                             {3 * kSecond, 6 * kSecond, kSecond, 4 * kSecond}}));
    EXPECT_EQ(editor->Clips().size(), 2u);
    // A single 57643 joins the two parts back into the original clip.
    Run(57643);
    EXPECT_EQ(Clips(1), (std::vector<Placed>{{2 * kSecond, 6 * kSecond, 0, 4 * kSecond}}));
}

// Only the selected clip on track 1 goes, and the clip on track 2 stays. With the selection gone,
// 57632 is disabled, and 57643 brings the clip back.
TEST_F(EditorWindowTest, DeleteRemovesTheSelectionUndoably) {
    const auto a = Insert(1, Sound(), 0);
    Insert(2, Sound(), 0);
    editor->SelectClip(a);
    Run(57632);
    EXPECT_TRUE(Clips(1).empty());
    EXPECT_EQ(Clips(2).size(), 1u);
    EXPECT_FALSE(Enabled(57632));
    Run(57643);
    EXPECT_EQ(Clips(1).size(), 1u);
}

// Presses at from, moves in a few steps to to and lets go there.
void Drag(QWidget* w, QPoint from, QPoint to) {
    // Builds each mouse event at pos in w's coordinates, with the matching global position. The
    // left button is the event's button for press and release and NoButton for moves. The set of
    // held buttons is empty only on release, as in a real drag.
    const auto send = [w](QEvent::Type type, QPoint pos) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease
                                             ? Qt::MouseButtons{}
                                             : Qt::MouseButtons{Qt::LeftButton};
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, {});
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from);
    // Four moves, each a quarter of the way further: from (0,0) to (100,40) they reach (25,10),
    // (50,20), (75,30) and (100,40), so the last move is already at to when the button is let go.
    for (int i = 1; i <= 4; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / 4);
    send(QEvent::MouseButtonRelease, to);
}

// Snapping is off so the drop time follows the pixels. The clip is dragged one second right and
// from track 2 to track 4, and the document must show it there at about 3 s with its 2 s length
// kept.
TEST_F(EditorWindowTest, ClipsMovedInTheEditorMoveInTheDocumentAndComeBackByUndo) {
    editor->SetSnapping(false);
    const auto h = Insert(2, Sound(), 2 * kSecond);
    // A fixed visible range of 0 to 10 s fixes the pixels per second, so TimeToX gives a stable
    // offset.
    editor->SetVisibleRange(0, 10 * kSecond);
    const QRect r = editor->ClipRect(h);
    ASSERT_FALSE(r.isEmpty());
    const QPoint from = r.center();
    // dx is the pixel width of one second at this zoom, and dy the distance between the centres of
    // rows 2 and 4.
    const int dx = editor->TimeToX(3 * kSecond) - editor->TimeToX(2 * kSecond);
    const int dy = editor->TrackRect(4).center().y() - editor->TrackRect(2).center().y();
    Drag(editor, from, from + QPoint(dx, dy));
    QTest::qWait(20); // the editor's model is rebuilt once the edit is in
    EXPECT_TRUE(Clips(2).empty());
    ASSERT_EQ(Clips(4).size(), 1u);
    // Pixel rounding may put the start up to 1/20 s away from 3 s.
    EXPECT_NEAR(static_cast<double>(Clips(4)[0].start), 3.0 * kSecond, kSecond / 20.0);
    EXPECT_EQ(Clips(4)[0].stop - Clips(4)[0].start, 2 * kSecond);
    ASSERT_EQ(editor->Clips().size(), 1u);
    EXPECT_EQ(editor->Clips()[0].track, 4);

    // One 57643 takes the whole drag back to 2 s on track 2, and the editor shows the clip there
    // again.
    Run(57643);
    EXPECT_EQ(Clips(2), (std::vector<Placed>{{2 * kSecond, 4 * kSecond, 0, 2 * kSecond}}));
    EXPECT_TRUE(Clips(4).empty());
    ASSERT_EQ(editor->Clips().size(), 1u);
    EXPECT_EQ(editor->Clips()[0].track, 2);
}

// The import chooser is replaced by a lambda that records the filter it is offered and returns the
// tone file, so 32843 runs without a file dialog.
TEST_F(EditorWindowTest, ImportByMenuAndByDropGoesToTheCurrentTrackAtTheCursor) {
    tools::GeneratorOptions o;
    o.duration = 1.0;
    const QString tone = MakeMedia(QStringLiteral("import.wav"), o);
    const QString film = MakeMedia(QStringLiteral("import.wmv"), {});
    QString offeredFilter;
    view->SetImportChooser([&](const QString& filter) {
        offeredFilter = filter;
        return tone;
    });
    editor->SetCurrentTrack(3);
    editor->SetCursorTime(4 * kSecond);
    Run(32843);
    EXPECT_TRUE(offeredFilter.contains(QStringLiteral("*.wav")));
    // The 1 s tone imported with track 3 current and the cursor at 4 s lands at 4..5 s.
    EXPECT_EQ(Clips(3), (std::vector<Placed>{{4 * kSecond, 5 * kSecond, 0, kSecond}}));

    // A dropped movie: the editor has put cursor and current track where
    // it fell.
    editor->SetCurrentTrack(0);
    editor->SetCursorTime(kSecond);
    // Emitting FileDropped runs the same path the editor takes for a drop. The movie starts at the
    // 1 s cursor on track 0 and, at about 2 s long, ends near 3 s.
    emit editor->FileDropped(film);
    ASSERT_EQ(Clips(0).size(), 1u);
    EXPECT_EQ(Clips(0)[0].start, kSecond);
    EXPECT_NEAR(static_cast<double>(Clips(0)[0].stop), 3.0 * kSecond, kSecond / 10.0);
    EXPECT_EQ(editor->Clips().size(), 2u);

    // Something that is no sound leaves a message and no clip.
    QFile bad(test::TestHome() + QStringLiteral("/kaputt.wav"));
    // A .wav name with text content in place of sound must fail to import.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("kein Ton");
    bad.close();
    // The messages are cleared so the count holds only the one from this drop.
    fixture.messages.clear();
    emit editor->FileDropped(bad.fileName());
    EXPECT_EQ(fixture.messages.size(), 1);
    // Track 3 still holds only the earlier import.
    EXPECT_EQ(Clips(3).size(), 1u);

    // Two runs of 57643 take back the dropped movie and the menu import. Track 3 ends up empty
    // only if the failed drop recorded no step of its own.
    Run(57643);
    Run(57643);
    EXPECT_TRUE(Clips(0).empty());
    EXPECT_TRUE(Clips(3).empty());
}

// Opening a movie through the frame replaces the current project: the sound on track 2 is gone,
// and the movie alone sits at 0 s on the video track.
TEST_F(EditorWindowTest, OpeningAMovieShowsANewProjectWithItAtTheStart) {
    Insert(2, Sound(), 0);
    const QString film = MakeMedia(QStringLiteral("start.wmv"), {});
    ASSERT_TRUE(frame->OpenFile(film));
    ASSERT_EQ(Clips(0).size(), 1u);
    EXPECT_EQ(Clips(0)[0].start, 0);
    // A movie generated with default options runs about 2 s, allowing 1/10 s.
    EXPECT_NEAR(static_cast<double>(Clips(0)[0].stop), 2.0 * kSecond, kSecond / 10.0);
    EXPECT_TRUE(Clips(2).empty());
    const auto clips = editor->Clips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].track, 0);
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].kind, TrackKind::Video);
}

// The project is marked modified, so a dropped file makes the frame ask about saving before it
// opens the file. The test answers cancel first, then no.
TEST_F(EditorWindowTest, AFileDroppedOnTheWindowIsOpenedAfterAskingToSave) {
    Insert(2, Sound(), 0);
    doc.SetModifiedFlag();
    const QString film = MakeMedia(QStringLiteral("fallen.wmv"), {});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(film)});
    const auto drop = [&] {
        // A drop at (5,5) carrying the movie's file URL as a copy action with the left button.
        QDropEvent e(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Without a drag in progress the application passes no drop on, so
        // the event goes to the window's own handler.
        static_cast<QObject&>(*frame).event(&e);
    };
    // Cancelled at the question: the project stays.
    SetMessageHandler([](const MessageRequest&) { return IDCANCEL; });
    // With the question answered IDCANCEL, the sound project stays untouched.
    drop();
    EXPECT_EQ(Clips(2).size(), 1u);
    // Not saved: the movie is the new project.
    QStringList asked;
    // This handler records each question's text and answers IDNO, so the project is dropped
    // unsaved and the movie is opened.
    SetMessageHandler([&](const MessageRequest& r) {
        asked << r.text;
        return IDNO;
    });
    drop();
    // Exactly one question must be asked; all asked texts are printed on failure.
    EXPECT_EQ(asked.size(), 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(Clips(2).empty());
    EXPECT_EQ(Clips(0).size(), 1u);
    EXPECT_EQ(editor->Clips().size(), 1u);
}

// The movie's size before opening is kept, so after SaveAs it shows that the movie file was not
// written over.
TEST_F(EditorWindowTest, SavingAnOpenedMovieNeverWritesOverTheMovie) {
    const QString film = MakeMedia(QStringLiteral("eigen.wmv"), {});
    const auto size = QFileInfo(film).size();
    ASSERT_TRUE(frame->OpenFile(film));
    const QString project = test::TestHome() + QStringLiteral("/projekt");
    // SaveAs gets a name without an extension; the check below finds it with .vid appended.
    ASSERT_TRUE(frame->SaveAs(project));
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral(".vid")));
    EXPECT_EQ(QFileInfo(film).size(), size);

    // A separate document shows what was written to disk rather than what the window's document
    // holds in memory.
    CVideoDoc again;
    ASSERT_TRUE(again.OnOpenDocument(project + QStringLiteral(".vid")));
    std::shared_ptr<ITimelineTrack> t;
    again.GetTimeline()->GetTrack(0, t);
    int n = 0;
    // Reopened, the project holds exactly the one movie clip on track 0.
    t->GetClipCount(n);
    EXPECT_EQ(n, 1);
}

// Space in the view: the preview plays from the cursor into the video
// rectangle, the cursor follows, Space again stops at once; a preview that
// reaches the end lets go of its player.
TEST_F(EditorWindowTest, SpacePlaysThePreviewFromTheCursorAndStopsIt) {
    // A sound device paced in real time makes playback advance with the clock, so the waits below
    // measure real progress.
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::RealTime);
    // Lets the preview draw frames into the view, where the pixel check samples them. The factory
    // is reset at the end with SetVideoOutputFactory(nullptr).
    InstallVideoSurface();
    tools::GeneratorOptions o;
    o.duration = 6.0;
    Insert(0, doc.ImportVideoClip(MakeMedia(QStringLiteral("lauf.wmv"), o)), 0);
    Insert(1, Sound(6.0), 0);
    editor->SetCursorTime(kSecond);
    const QRect area = view->VideoRect();
    // Processes pending events, grabs the view and counts the centre pixel of the video rectangle
    // as a picture when red+green+blue exceeds 60; for example, (30,20,15) sums to 65.
    const auto pictureShown = [&] {
        QApplication::processEvents();
        const QColor c(view->grab().toImage().pixel(area.center()));
        return c.red() + c.green() + c.blue() > 60;
    };
    ASSERT_FALSE(pictureShown()) << "the empty preview area is dark";

    const auto space = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(editor, &press); // the editor passes it on to the view
    };
    space();
    ASSERT_TRUE(view->IsPlaying());
    QElapsedTimer t;
    t.start();
    bool shown = false;
    // The view is polled for up to 5 s, since the first frame can take a while to reach it.
    while (!shown && t.elapsed() < 5000)
        shown = pictureShown();
    EXPECT_TRUE(shown) << "no picture in the preview area";
    // After 600 ms of playing from 1 s, the cursor must be past 1.2 s and not yet at the 6 s end.
    QTest::qWait(600);
    EXPECT_GT(editor->CursorTime(), kSecond + kSecond / 5) << "the cursor does not follow";
    EXPECT_LT(editor->CursorTime(), 6 * kSecond);

    // The second Space must stop playback within 2 s, and the cursor must then stay where it
    // stopped for the next 200 ms.
    QElapsedTimer stopping;
    stopping.start();
    space();
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_LT(stopping.elapsed(), 2000);
    const auto stoppedAt = editor->CursorTime();
    QTest::qWait(200);
    EXPECT_EQ(editor->CursorTime(), stoppedAt);

    // Played to the end.
    editor->SetCursorTime(5 * kSecond + kSecond / 2);
    // Started half a second before the 6 s end, playback runs out on its own. The loop waits up to
    // 8 s, in 50 ms steps, for IsPlaying to turn false.
    Run(32847);
    ASSERT_TRUE(view->IsPlaying());
    t.restart();
    while (view->IsPlaying() && t.elapsed() < 8000)
        QTest::qWait(50);
    EXPECT_FALSE(view->IsPlaying());
    // At the end, the cursor is no earlier than where play began.
    EXPECT_GE(editor->CursorTime(), 5 * kSecond + kSecond / 2);
    // Resets the video output factory set by InstallVideoSurface.
    SetVideoOutputFactory(nullptr);
}

// The export: two movies (the second trimmed) and music on an audio track
// into MP4 and WMV; each file as long as the timeline, with both streams.
TEST_F(EditorWindowTest, ExportWritesTheTimelineThroughTheChosenType) {
    // With an empty timeline, 32849 is disabled.
    EXPECT_FALSE(Enabled(32849)) << "nothing to export yet";
    tools::GeneratorOptions o;
    o.duration = 2.0;
    // The first movie's end, read back from the track, is where the second movie is inserted.
    const auto first = Insert(0, doc.ImportVideoClip(MakeMedia(QStringLiteral("eins.wmv"), o)), 0);
    REFERENCE_TIME s = 0, firstEnd = 0;
    Track(0)->GetClipTimes(static_cast<std::uint64_t>(first), s, firstEnd);
    o.duration = 3.0;
    const auto second =
        Insert(0, doc.ImportVideoClip(MakeMedia(QStringLiteral("zwei.wmv"), o)), firstEnd);
    // The second one trimmed to 1.5 s from its 0.5 s.
    Track(0)->SetClipTimes(static_cast<std::uint64_t>(second), firstEnd,
                           firstEnd + 15 * kSecond / 10);
    // Its media stretch of 0.5..2 s matches the 1.5 s it occupies. The timeline's video therefore
    // ends at firstEnd + 1.5 s, which is 3.5 s if firstEnd is 2 s, and length is taken from that
    // end.
    Track(0)->SetClipMediaTimes(static_cast<std::uint64_t>(second), kSecond / 2, 2 * kSecond);
    Insert(2, Sound(3.0), 0);
    // Refresh brings the view up to date after the direct track edits above, after which 32849 is
    // enabled.
    view->Refresh();
    const double length = static_cast<double>(firstEnd + 15 * kSecond / 10) / kSecond;
    ASSERT_TRUE(Enabled(32849));

    // The model lists the writer types. Each one is found by the *.mp4) or *.wmv) at the end of
    // its filter text, and its index is the handler passed to ExportTo.
    CExportMovieModel model(view->PlayerPointer());
    const QStringList types = model.FileTypes();
    for (const auto& [handler, ext] :
         {std::pair{types.indexOf(QRegularExpression(QStringLiteral(".*\\*\\.mp4\\)"))),
                    QStringLiteral("mp4")},
          std::pair{types.indexOf(QRegularExpression(QStringLiteral(".*\\*\\.wmv\\)"))),
                    QStringLiteral("wmv")}}) {
        ASSERT_GE(handler, 0) << ext.toStdString();
        const QString out = test::TestHome() + QStringLiteral("/film.") + ext;
        // A size and rate that no profile has: the file has them.
        ASSERT_TRUE(view->ExportTo(out, handler, 0, 352, 288, 25)) << ext.toStdString();
        const auto probed = test::Probe(out);
        ASSERT_TRUE(probed) << ext.toStdString();
        const auto* picture = probed->stream(QStringLiteral("video"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 352) << ext.toStdString();
        EXPECT_EQ(picture->height, 288) << ext.toStdString();
        EXPECT_NEAR(picture->frameRateValue, 25.0, 0.01) << ext.toStdString();
        ASSERT_NE(probed->stream(QStringLiteral("audio")), nullptr);
        // The pictures to within one frame; the sound to within the
        // encoder's last block.
        const auto measured = test::MeasureLengths(out);
        ASSERT_TRUE(measured);
        // One frame at 25 fps is 0.04 s, hence the 0.041 s tolerance for the pictures; the sound
        // is allowed 0.05 s.
        EXPECT_NEAR(measured->videoSeconds, length, 0.041) << ext.toStdString();
        EXPECT_NEAR(measured->audioSeconds, length, 0.05) << ext.toStdString();
        // The container ends with the timeline. A WMA file starts with one
        // priming block of sound before zero (it is what lets the decoder
        // give the first sound at its time), and nothing else is early.
        EXPECT_NEAR(probed->startTime + probed->duration, length, 0.041) << ext.toStdString();
        EXPECT_LE(probed->startTime, 0.0) << ext.toStdString();
        EXPECT_GE(probed->startTime, ext == QLatin1String("wmv") ? -0.047 : 0.0)
            << ext.toStdString();
        // Every stream, not only the container, must last the timeline's length.
        for (const auto& stream : probed->streams)
            EXPECT_NEAR(stream.duration, length, 0.041)
                << ext.toStdString() << " " << stream.type.toStdString();
        // Exporting leaves the preview stopped.
        EXPECT_FALSE(view->IsPlaying());
    }
    // No message may have been shown during either export; any texts are printed on failure.
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();

    // A running preview disables the export.
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::RealTime);
    // While 32847 has the preview running, 32849 is disabled; after 32848 it is enabled again.
    Run(32847);
    EXPECT_FALSE(Enabled(32849));
    Run(32848);
    EXPECT_TRUE(Enabled(32849));

    // A place that cannot be written: the message names the file.
    fixture.messages.clear();
    // A path under a directory that does not exist makes ExportTo fail and report exactly one
    // message that names the file.
    EXPECT_FALSE(view->ExportTo(QStringLiteral("/nicht/da/film.mp4"), 0, 0, 320, 240, 25));
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("film.mp4")));
}

// The dialog opens at 720 by 576 and 25. Choosing a second profile and then another type resets
// the profile to 0 in both the model and the combo box. On accept, typed numbers are taken as
// typed, and text that is no number becomes 0.
TEST_F(EditorWindowTest, TheExportDialogKeepsTypedValuesAndResetsTheProfileByType) {
    CExportMovieModel model(view->PlayerPointer());
    ASSERT_GE(model.FileTypes().size(), 5);
    CExportMovieDlg dlg(model);
    EXPECT_EQ(dlg.WidthEdit()->text(), QStringLiteral("720"));
    EXPECT_EQ(dlg.HeightEdit()->text(), QStringLiteral("576"));
    EXPECT_EQ(dlg.RateEdit()->text(), QStringLiteral("25"));
    // A type with two profiles or more: its second, then another type.
    int withTwo = -1;
    // Types are tried in order until one offers at least two profiles; the loop stops there,
    // leaving that type selected.
    for (int i = 0; i < dlg.TypeBox()->count() && withTwo < 0; ++i) {
        dlg.TypeBox()->setCurrentIndex(i);
        if (dlg.ProfileBox()->count() >= 2)
            withTwo = i;
    }
    ASSERT_GE(withTwo, 0);
    dlg.ProfileBox()->setCurrentIndex(1);
    EXPECT_EQ(model.profile, 1);
    // The next type index wraps with %: with 5 types and withTwo at 4, it goes to 0.
    dlg.TypeBox()->setCurrentIndex((withTwo + 1) % dlg.TypeBox()->count());
    EXPECT_EQ(model.profile, 0);
    EXPECT_EQ(dlg.ProfileBox()->currentIndex(), 0);
    EXPECT_EQ(model.handler, (withTwo + 1) % dlg.TypeBox()->count());

    dlg.FileEdit()->setText(test::TestHome() + QStringLiteral("/ausgabe"));
    // 4000 is kept as typed; on accept it is not limited to any range.
    dlg.WidthEdit()->setText(QStringLiteral("4000"));
    dlg.HeightEdit()->setText(QStringLiteral("viel"));
    dlg.RateEdit()->setText(QStringLiteral("30"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(model.width, 4000);
    EXPECT_EQ(model.height, 0);
    EXPECT_EQ(model.frameRate, 30);
    // The path is the file text with the chosen type's extension appended.
    EXPECT_TRUE(dlg.Path().endsWith(QStringLiteral("/ausgabe.") + model.Extension()));
}

// Runs `act` on the modal dialog that the next step opens.
void OnNextDialog(std::function<void(QDialog*)> act) {
    // The poll function holds a shared pointer to itself, so each re-armed timer calls the same
    // function. Every 20 ms it looks for an active modal QDialog, runs act on the first one found
    // and stops re-arming. It must be armed before the step that opens the dialog, because the
    // dialog's modal loop is what runs the timer.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, poll] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            act(dlg);
            return;
        }
        QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

// The editor's reports from its context menus: a clip's transition chosen
// in the transitions dialog lands on that clip, undoably; the effects and
// record commands open their dialogs for the track.
TEST_F(EditorWindowTest, TheEditorsMenusOpenTheirDialogsOnTheirTrackOrClip) {
    const auto h = Insert(0, Movie(), 0);
    QString seen;
    int chosen = 0;
    // Records the dialog's class name and rejects anything other than the transitions dialog. In
    // that dialog, row 3 is chosen and its code kept to compare with what lands on the clip.
    OnNextDialog([&](QDialog* dlg) {
        seen = QString::fromLatin1(dlg->metaObject()->className());
        auto* t = qobject_cast<CTransitionsDlg*>(dlg);
        if (!t) {
            dlg->reject();
            return;
        }
        t->list()->setCurrentRow(3);
        chosen = t->model().entries()[3].code;
        t->accept();
    });
    // The notification names clip h on track 0. The dialog runs modally inside this emit, so the
    // checks below see it already closed.
    emit editor->Notify(CMultitrackCtrl::kTransitions, 0, h);
    EXPECT_EQ(seen, QStringLiteral("zevlo::cutbay::CTransitionsDlg"));
    std::shared_ptr<ITimelineClip> clip;
    Track(0)->GetClip(static_cast<std::uint64_t>(h), clip);
    std::int32_t code = 0;
    // GetProperty returns S_OK once a transition is set. After 57643 it no longer does, which
    // shows the undo removed the transition.
    ASSERT_EQ(clip->GetProperty(PROP_ClipTransition, &code, sizeof code, nullptr), S_OK);
    EXPECT_EQ(code, chosen);
    EXPECT_NE(code, 0);
    Run(57643);
    Track(0)->GetClip(static_cast<std::uint64_t>(h), clip);
    EXPECT_NE(clip->GetProperty(PROP_ClipTransition, &code, sizeof code, nullptr), S_OK);

    seen.clear();
    OnNextDialog([&](QDialog* dlg) {
        seen = QString::fromLatin1(dlg->metaObject()->className());
        dlg->reject();
    });
    // Effects are asked for track 2 with no clip handle (0).
    emit editor->Notify(CMultitrackCtrl::kEffects, 2, 0);
    EXPECT_EQ(seen, QStringLiteral("zevlo::cutbay::CEffectsDlg"));

    // Recording: its format dialog; cancelled, nothing changes.
    seen.clear();
    // The undo depth before recording shows that the cancelled dialog added no step.
    const std::size_t depth = doc.UndoDepth();
    OnNextDialog([&](QDialog* dlg) {
        seen = QString::fromLatin1(dlg->metaObject()->className());
        dlg->reject();
    });
    emit editor->Notify(CMultitrackCtrl::kRecord, 3, 0);
    // Any dialog will do here; its class is not checked.
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_TRUE(Clips(3).empty());
    EXPECT_EQ(doc.UndoDepth(), depth);
}

} // namespace
} // namespace zevlo::cutbay
