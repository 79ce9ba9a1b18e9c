// Cutbay's editing controls: the time strings, the small controls and the
// multitrack editor with its ruler, driven offscreen.

#include "cutbay/controls/ExSlider.h"
#include "cutbay/controls/LevelMeterCtrl.h"
#include "cutbay/controls/MediaListCtrl.h"
#include "cutbay/controls/MultitrackCtrl.h"
#include "cutbay/controls/RackCtrl.h"
#include "cutbay/controls/TimeString.h"
#include "cutbay/controls/TimelineCtrl.h"
#include "cutbay/controls/Waveform.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

using namespace zevlo::cutbay;

namespace {

// One formatting case: the four settings handed to Set, the position to format and the text it
// must give.
struct TimeCase {
    std::int32_t mode;
    std::int64_t unitsPerSecond;
    std::int64_t beatsPerBar;
    // Length of one beat in position units; with beatsPerBar it is read only by mode 2.
    std::int64_t beatLength;
    std::int64_t position;
    const char* expected;
};

// Each row is formatted twice: once through Format and once through the string conversion, which
// gives back the text of the last Format call. The mode 0 row at 44100 units per second puts
// 3723.5 s at 1 h 2 m 3 s 500 ms, so "01:02:03:500". Mode 1 does not wrap minutes into hours
// (62m). Mode 4 prints the raw position with spaces between thousands. Mode 5 truncates to whole
// milliseconds: 15000 units of 100 ns are 1.5 ms, so "1 ms".
TEST(TimeStringTest, FormatsEveryMode) {
    const std::int64_t hns = 10000000;
    // Mode 2 counts one-based bars and beats, then thousandths of a beat. At 4 beats of 1000
    // units, 5500 is beat index 5, so bar 2, beat 2, 500 thousandths. At 3 beats of 500 units,
    // 1499 is beat 2 and 499 units, and 499 * 1000 / 500 = 998, so "1:3:998". Mode 3's last field
    // truncates to 25ths of a second: 0.04 s gives 01 and 47999/48000 s gives 24.
    const TimeCase cases[] = {
        {0, 44100, 4, 1000, 44100LL * 3723 + 22050, "01:02:03:500"},
        {0, hns, 4, 1000, 0, "00:00:00:000"},
        {0, hns, 4, 1000, hns * 100 * 3600 + 9990000, "100:00:00:999"},
        {1, 44100, 4, 1000, 44100LL * 3723 + 22050, "62m 03s:500"},
        {1, hns, 4, 1000, 5 * hns + 70000, "0m 05s:007"},
        {2, hns, 4, 1000, 5500, "2:2:500"},
        {2, hns, 4, 1000, 0, "1:1:000"},
        {2, hns, 3, 500, 1499, "1:3:998"},
        {3, hns, 4, 1000, hns + 400000, "00:00:01:01"},
        {3, 48000, 4, 1000, 48000LL * 61 + 47999, "00:01:01:24"},
        {4, hns, 4, 1000, 1234567, "1 234 567"},
        {4, hns, 4, 1000, 123, "123"},
        {4, hns, 4, 1000, 123456, "123 456"},
        {4, hns, 4, 1000, 1000, "1 000"},
        {4, hns, 4, 1000, 0, "0"},
        {4, hns, 4, 1000, -1234567, "-1 234 567"},
        {4, hns, 4, 1000, -123, "-123"},
        // Only the low 32 bits count.
        {4, hns, 4, 1000, (1LL << 32) + 5, "5"},
        {4, hns, 4, 1000, 0xFFFFFFFFLL, "-1"},
        {5, 44100, 4, 1000, 44100LL * 3723 + 22050, "3723500 ms"},
        {5, hns, 4, 1000, 15000, "1 ms"},
        // A time base of nothing formats as nothing rather than dividing by zero.
        {0, 0, 4, 1000, 12345, ""},
        {5, 0, 4, 1000, 12345, ""},
        {2, hns, 0, 1000, 12345, ""},
        {2, hns, 4, 0, 12345, ""},
        {9, hns, 4, 1000, 12345, ""},
    };
    for (const auto& c : cases) {
        CTimeString s;
        s.Set(c.mode, c.unitsPerSecond, c.beatsPerBar, c.beatLength);
        EXPECT_EQ(s.Format(c.position), c.expected)
            << "mode " << c.mode << " position " << c.position;
        EXPECT_EQ(std::string(s), c.expected);
    }
}

// A fresh object formats like mode 0 at 10 000 000 units per second: 3661 such seconds come out as
// one hour, one minute and one second.
TEST(TimeStringTest, StartsInModeZeroAndCopiesAllSettings) {
    CTimeString fresh;
    EXPECT_EQ(fresh.mode(), 0);
    EXPECT_EQ(fresh.Format(10000000LL * 3661), "01:01:01:000");

    CTimeString bars;
    bars.Set(2, 48000, 3, 250);
    CTimeString copy;
    // Copy must carry all four settings: the copy's Format(1000) goes through mode 2 with 250-unit
    // beats and 3 beats per bar. 1000 units are beat index 4, so bar 2, beat 2.
    copy.Copy(bars);
    EXPECT_EQ(copy.mode(), 2);
    EXPECT_EQ(copy.unitsPerSecond(), 48000);
    EXPECT_EQ(copy.beatsPerBar(), 3);
    EXPECT_EQ(copy.beatLength(), 250);
    EXPECT_EQ(copy.Format(1000), "2:2:000");
    // Far out on the timeline the millisecond arithmetic does not overflow.
    CTimeString far;
    far.Set(0, 10000000, 4, 1000);
    // The position is 3.6e16 units. Multiplying it by 1000 before dividing would pass the 64-bit
    // limit of about 9.2e18. The hours field also grows past two digits.
    EXPECT_EQ(far.Format(10000000LL * 3600 * 1000000), "1000000:00:00:000");
}

// ---- multitrack editor ----

constexpr std::int64_t kSecond = kUnitsPerSecond;

// Sends a mouse event straight to the widget, as the window system would.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers mods = {}) {
    // Moves report no button that changed and presses report the left one. A release reports that
    // no button is still held, while presses and moves report the left button held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons{} : Qt::MouseButtons{Qt::LeftButton};
    // The global position comes from mapToGlobal, so the widget sees a consistent local/global
    // pair without a real window system.
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &event);
}

// Presses at from, moves in a few steps to to and lets go there.
void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    // There are four intermediate moves at quarter steps of the integer offset. The last of them
    // lands exactly on `to`, so the release repeats the final position.
    SendMouse(w, QEvent::MouseButtonPress, from, mods);
    for (int i = 1; i <= 4; ++i)
        SendMouse(w, QEvent::MouseMove, from + (to - from) * i / 4, mods);
    SendMouse(w, QEvent::MouseButtonRelease, to, mods);
}

// A press and release at one point with no move between, for selection and cursor clicks.
void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
    SendMouse(w, QEvent::MouseButtonPress, at, mods);
    SendMouse(w, QEvent::MouseButtonRelease, at, mods);
}

// Seven tracks (video 120 pixels, six audio tracks of 60) in a widget whose
// clip area is 1000 pixels wide showing ten seconds: one pixel is 10 ms.
class MultitrackTest : public ::testing::Test {
protected:
    // The widget is made exactly header plus 1000 pixels wide. The assertion stops every test if
    // the clip area differs, because X() assumes 1000 pixels over 10 s.
    void SetUp() override {
        editor.resize(CMultitrackCtrl::kHeaderWidth + 1000, 600);
        editor.SetTracks(
            StandardTracks(QStringLiteral("Videospur"), QStringLiteral("Audiospur %d")));
        editor.SetVisibleRange(0, 10 * kSecond);
        editor.show();
        ASSERT_EQ(editor.ContentRect().width(), 1000);
    }

    // Builds an audio clip whose media span equals its timeline span, starting at mediaStart. The
    // file name carries the track number, which lets the waveform test match one track's clip. It
    // returns the handle that AddClip gives back.
    std::int64_t AddAudio(int track, std::int64_t start, std::int64_t stop,
                          std::int64_t mediaStart = 0, std::int64_t mediaLength = 0) {
        ClipInfo clip;
        clip.track = track;
        clip.start = start;
        clip.stop = stop;
        clip.mediaStart = mediaStart;
        clip.mediaStop = mediaStart + (stop - start);
        clip.mediaLength = mediaLength;
        clip.fileName = QStringLiteral("/musik/Stück %1.wav").arg(track);
        clip.kind = TrackKind::Audio;
        return editor.AddClip(clip);
    }

    static int X(std::int64_t t) {
        // This holds only while the visible range is 0..10 s: 100 000 units per pixel, so X(3 s)
        // is the header width plus 300.
        return CMultitrackCtrl::kHeaderWidth + static_cast<int>(t / (kSecond / 100));
    }
    // The vertical centre of a track's rectangle, so clicks land inside that track whatever its
    // height.
    int Y(int track) const { return editor.TrackRect(track).center().y(); }

    CMultitrackCtrl editor;
};

TEST_F(MultitrackTest, StandardTracksHaveTheirNamesKindsAndHeights) {
    ASSERT_EQ(editor.TrackCount(), 7);
    EXPECT_EQ(editor.Track(0).name, "Videospur");
    EXPECT_EQ(editor.Track(0).kind, TrackKind::Video);
    EXPECT_EQ(editor.Track(0).height, 120);
    EXPECT_EQ(editor.Track(6).name, "Audiospur 6");
    EXPECT_EQ(editor.Track(6).kind, TrackKind::Audio);
    // The video track takes rows 0..119, so the first audio track starts at 120. Six tracks of 60
    // end at 120 + 360 - 1 = 479.
    EXPECT_EQ(editor.TrackRect(1).top(), 120);
    EXPECT_EQ(editor.TrackRect(6).bottom(), 120 + 6 * 60 - 1);
}

TEST_F(MultitrackTest, DraggingAClipMovesItInTimeAndBetweenTracksOfTheSameKind) {
    editor.SetSnapping(false);
    struct Case {
        int dx;      // pixels
        int toTrack; // where the mouse is let go
        std::int64_t start;
        int track;
    };
    // Each case grabs the clip at 3 s on track 1 and lets go dx pixels later (10 ms each) over
    // toTrack. A dx of -400 would put the start at -2 s, which is held at 0. A dx of 2 stays below
    // the distance at which a press turns into a drag.
    const Case cases[] = {
        {150, 1, 3500 * kSecond / 1000, 1}, // 1.5 s later
        {-50, 3, 1500 * kSecond / 1000, 3}, // onto another audio track
        {0, 0, 2 * kSecond, 1},             // the video track refuses an audio clip
        {-400, 1, 0, 1},                    // not before the timeline's start
        {2, 1, 2 * kSecond, 1},             // a trembling click moves nothing
    };
    for (const auto& c : cases) {
        // Each case starts from an empty editor with the same clip, so earlier moves cannot carry
        // over.
        editor.ClearClips();
        const auto clip = AddAudio(1, 2 * kSecond, 4 * kSecond);
        QSignalSpy notify(&editor, &CMultitrackCtrl::Notify);
        QSignalSpy edited(&editor, &CMultitrackCtrl::ClipEdited);
        Drag(&editor, {X(3 * kSecond), Y(1)}, {X(3 * kSecond) + c.dx, Y(c.toTrack)});
        const ClipInfo* moved = editor.Clip(clip);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->start, c.start) << "dx " << c.dx;
        EXPECT_EQ(moved->stop - moved->start, 2 * kSecond);
        EXPECT_EQ(moved->track, c.track) << "to track " << c.toTrack;
        EXPECT_EQ(moved->mediaStart, 0);
        // A drag that really moved the clip must give exactly one checkpoint notification and one
        // ClipEdited. One that changed nothing must give neither.
        const bool changed = c.start != 2 * kSecond || c.track != 1;
        int checkpoints = 0;
        // Only the first argument of Notify, the notification code, is compared here.
        for (const auto& args : notify)
            checkpoints += args.at(0).toInt() == CMultitrackCtrl::kCheckpoint ? 1 : 0;
        EXPECT_EQ(checkpoints, changed ? 1 : 0);
        EXPECT_EQ(edited.count(), changed ? 1 : 0);
    }
}

TEST_F(MultitrackTest, DraggingMovesTheWholeSelectionTogether) {
    editor.SetSnapping(false);
    const auto a = AddAudio(1, 1 * kSecond, 2 * kSecond);
    const auto b = AddAudio(2, 3 * kSecond, 4 * kSecond);
    Click(&editor, {X(1500 * kSecond / 1000), Y(1)});
    // Ctrl adds the second clip to the selection instead of replacing the first.
    Click(&editor, {X(3500 * kSecond / 1000), Y(2)}, Qt::ControlModifier);
    ASSERT_EQ(editor.SelectedCount(), 2);
    // Down by one track and 1 s later; the lower clip would leave the
    // tracks when going down by five, so all stay.
    Drag(&editor, {X(1500 * kSecond / 1000), Y(1)}, {X(2500 * kSecond / 1000), Y(2)});
    EXPECT_EQ(editor.Clip(a)->start, 2 * kSecond);
    EXPECT_EQ(editor.Clip(a)->track, 2);
    EXPECT_EQ(editor.Clip(b)->start, 4 * kSecond);
    EXPECT_EQ(editor.Clip(b)->track, 3);
    // Four tracks down would put b on track 7, past the last track (6), so neither clip changes
    // track. With the x unchanged, neither changes time either.
    Drag(&editor, {X(2500 * kSecond / 1000), Y(2)}, {X(2500 * kSecond / 1000), Y(6)});
    EXPECT_EQ(editor.Clip(a)->track, 2);
    EXPECT_EQ(editor.Clip(b)->track, 3);
}

TEST_F(MultitrackTest, TrimmingAnEdgeChangesTheMediaTimes) {
    editor.SetSnapping(false);
    struct Case {
        bool startEdge;
        int dx;
        std::int64_t start, stop, mediaStart, mediaStop;
    };
    // The clip: 2 s .. 4 s on the timeline, 1 s .. 3 s of a 3.5 s source.
    const Case cases[] = {
        {true, 50, 2500 * kSecond / 1000, 4 * kSecond, 1500 * kSecond / 1000, 3 * kSecond},
        {true, -50, 1500 * kSecond / 1000, 4 * kSecond, 500 * kSecond / 1000, 3 * kSecond},
        // The source has nothing before its beginning.
        {true, -150, 1 * kSecond, 4 * kSecond, 0, 3 * kSecond},
        // Something of the clip stays.
        {true, 400, 4 * kSecond - kSecond / 100, 4 * kSecond, 3 * kSecond - kSecond / 100,
         3 * kSecond},
        {false, -30, 2 * kSecond, 3700 * kSecond / 1000, 1 * kSecond, 2700 * kSecond / 1000},
        // Nor anything after its end.
        {false, 100, 2 * kSecond, 4500 * kSecond / 1000, 1 * kSecond, 3500 * kSecond / 1000},
    };
    for (const auto& c : cases) {
        editor.ClearClips();
        const auto clip = AddAudio(2, 2 * kSecond, 4 * kSecond, 1 * kSecond, 3500 * kSecond / 1000);
        const QRect r = editor.ClipRect(clip);
        // Pressing one pixel inside an edge picks trimming instead of moving the clip.
        const int x = c.startEdge ? r.left() + 1 : r.right() - 1;
        QSignalSpy notify(&editor, &CMultitrackCtrl::Notify);
        Drag(&editor, {x, Y(2)}, {x + c.dx, Y(2)});
        const ClipInfo* trimmed = editor.Clip(clip);
        EXPECT_EQ(trimmed->start, c.start) << c.startEdge << " " << c.dx;
        EXPECT_EQ(trimmed->stop, c.stop) << c.startEdge << " " << c.dx;
        EXPECT_EQ(trimmed->mediaStart, c.mediaStart) << c.startEdge << " " << c.dx;
        EXPECT_EQ(trimmed->mediaStop, c.mediaStop) << c.startEdge << " " << c.dx;
        ASSERT_GE(notify.count(), 1);
        // However many notifications the trim sends, the last one is the checkpoint.
        EXPECT_EQ(notify.last().at(0).toInt(), CMultitrackCtrl::kCheckpoint);
    }
}

TEST_F(MultitrackTest, DraggedEdgesSnapToTheCursorAndOtherClips) {
    const auto other = AddAudio(3, 6 * kSecond, 7 * kSecond);
    editor.SetCursorTime(5 * kSecond);
    struct Case {
        bool snapping;
        int dx;
        std::int64_t start;
    };
    // The clip spans 2..4 s, so a dx of 95 px puts its stop at 4.95 s, 50 ms from the cursor, and
    // it snaps to 5 s. A dx of 150 leaves the stop at 5.5 s, 0.5 s from both the cursor and the
    // other clip's start, and nothing snaps.
    const Case cases[] = {
        {true, 95, 3 * kSecond},            // stop 4.95 s snaps to the cursor at 5 s
        {false, 95, 2950 * kSecond / 1000}, // without snapping it stays where let go
        {true, 205, 4 * kSecond},           // stop 6.05 s snaps to the other clip's start
        {true, 150, 3500 * kSecond / 1000}, // nothing within reach
    };
    for (const auto& c : cases) {
        editor.SetSnapping(c.snapping);
        const auto clip = AddAudio(1, 2 * kSecond, 4 * kSecond);
        Drag(&editor, {X(3 * kSecond), Y(1)}, {X(3 * kSecond) + c.dx, Y(1)});
        EXPECT_EQ(editor.Clip(clip)->start, c.start) << c.snapping << " " << c.dx;
        // The dragged clip is removed after each case. The clip on track 3 stays as a snap target
        // and is never moved, as the final check confirms.
        editor.RemoveClip(clip);
    }
    EXPECT_EQ(editor.Clip(other)->start, 6 * kSecond);
}

TEST_F(MultitrackTest, SelectingByClickCtrlClickAndBand) {
    const auto a = AddAudio(1, 1 * kSecond, 2 * kSecond);
    const auto b = AddAudio(2, 3 * kSecond, 4 * kSecond);
    const auto c = AddAudio(4, 6 * kSecond, 8 * kSecond);

    // A plain click selects only that clip and makes its track current.
    Click(&editor, {X(1500 * kSecond / 1000), Y(1)});
    ASSERT_EQ(editor.SelectedCount(), 1);
    EXPECT_EQ(editor.SelectedClip(0), a);
    EXPECT_EQ(editor.CurrentTrack(), 1);

    Click(&editor, {X(3500 * kSecond / 1000), Y(2)}, Qt::ControlModifier);
    ASSERT_EQ(editor.SelectedCount(), 2);
    EXPECT_EQ(editor.SelectedClip(1), b);
    Click(&editor, {X(1500 * kSecond / 1000), Y(1)}, Qt::ControlModifier);
    ASSERT_EQ(editor.SelectedCount(), 1);
    EXPECT_EQ(editor.SelectedClip(0), b);
    EXPECT_EQ(editor.SelectedClip(5), 0);

    // A band from empty space over the first two clips.
    Drag(&editor, {X(500 * kSecond / 1000), Y(1) - 10}, {X(3200 * kSecond / 1000), Y(2)});
    EXPECT_EQ(editor.SelectedCount(), 2);
    EXPECT_TRUE(editor.IsSelected(a));
    EXPECT_TRUE(editor.IsSelected(b));
    EXPECT_FALSE(editor.IsSelected(c));
    // A band with Ctrl adds the third; clicking on empty space clears all.
    Drag(&editor, {X(9 * kSecond), Y(4)}, {X(7 * kSecond), Y(4) + 5}, Qt::ControlModifier);
    EXPECT_EQ(editor.SelectedCount(), 3);
    Click(&editor, {X(9500 * kSecond / 1000), Y(5)});
    EXPECT_EQ(editor.SelectedCount(), 0);
    // Nothing moved by any of this.
    EXPECT_EQ(editor.Clip(a)->start, 1 * kSecond);
    EXPECT_EQ(editor.Clip(b)->start, 3 * kSecond);
}

TEST_F(MultitrackTest, ClickingEmptySpaceMovesTheCursorAndTheCurrentTrack) {
    QSignalSpy notify(&editor, &CMultitrackCtrl::Notify);
    QSignalSpy cursor(&editor, &CMultitrackCtrl::CursorChanged);
    // A click on empty clip area moves the cursor to the time under the mouse and makes that track
    // current. Each result is reported exactly once: CursorChanged with the time, and Notify with
    // kCurrentTrack and the track index.
    Click(&editor, {X(7250 * kSecond / 1000), Y(5)});
    EXPECT_EQ(editor.CursorTime(), 7250 * kSecond / 1000);
    EXPECT_EQ(editor.CurrentTrack(), 5);
    ASSERT_EQ(cursor.count(), 1);
    EXPECT_EQ(cursor.at(0).at(0).toLongLong(), 7250 * kSecond / 1000);
    ASSERT_EQ(notify.count(), 1);
    EXPECT_EQ(notify.at(0).at(0).toInt(), CMultitrackCtrl::kCurrentTrack);
    EXPECT_EQ(notify.at(0).at(1).toInt(), 5);
    // A click on a header makes its track current without moving the cursor.
    Click(&editor, {10, Y(0)});
    EXPECT_EQ(editor.CurrentTrack(), 0);
    EXPECT_EQ(editor.CursorTime(), 7250 * kSecond / 1000);
}

TEST_F(MultitrackTest, ZoomKeepsTheCursorInPlaceAndReportsTheRange) {
    QSignalSpy range(&editor, &CMultitrackCtrl::VisibleRangeChanged);
    editor.SetCursorTime(4 * kSecond);
    // The span halves to 5 s while the cursor keeps its x of header + 400. That x is 0.4 of the
    // width, so the new range is 2..7 s.
    editor.ZoomIn();
    EXPECT_EQ(editor.VisibleEnd() - editor.VisibleStart(), 5 * kSecond);
    EXPECT_EQ(editor.TimeToX(4 * kSecond), X(4 * kSecond));
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.last().at(0).toLongLong(), editor.VisibleStart());
    EXPECT_EQ(range.last().at(1).toLongLong(), editor.VisibleEnd());
    // The span doubles to 10 s and then to 20 s, and the start is held at 0 instead of going
    // negative.
    editor.ZoomOut();
    editor.ZoomOut();
    EXPECT_EQ(editor.VisibleStart(), 0); // not before the start
    EXPECT_EQ(editor.VisibleEnd(), 20 * kSecond);

    // Ctrl+wheel zooms around the mouse; the wheel alone scrolls.
    editor.SetVisibleRange(0, 10 * kSecond);
    const QPointF at(X(6 * kSecond), Y(1));
    // QWheelEvent arguments here are local and global position, no pixel delta, an angle delta of
    // one notch, no buttons, the modifiers, no scroll phase and not inverted.
    QWheelEvent zoom(at, editor.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&editor, &zoom);
    // With Ctrl the zoom is anchored at the mouse instead of the cursor, so 6 s stays under the
    // same x.
    EXPECT_EQ(editor.VisibleEnd() - editor.VisibleStart(), 5 * kSecond);
    EXPECT_EQ(editor.XToTime(X(6 * kSecond)), 6 * kSecond);
    const std::int64_t before = editor.VisibleStart();
    QWheelEvent scroll(at, editor.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(&editor, &scroll);
    // One notch down without modifiers scrolls 0.5 s later at this 5 s span, and
    // VisibleRangeChanged reports the new start.
    EXPECT_EQ(editor.VisibleStart(), before + kSecond / 2);
    EXPECT_EQ(range.last().at(0).toLongLong(), before + kSecond / 2);

    // Showing an empty timeline whole still shows a little.
    editor.SetVisibleRange(0, editor.TimelineLength());
    EXPECT_GT(editor.VisibleEnd(), editor.VisibleStart());
}

TEST_F(MultitrackTest, MenusOfTrackHeadersAndClipsAskForRecordingEffectsAndTransitions) {
    const auto clip = AddAudio(3, 1 * kSecond, 2 * kSecond);
    QSignalSpy notify(&editor, &CMultitrackCtrl::Notify);
    // The menus are made without a parent, so unique_ptr owns and deletes them.
    std::unique_ptr<QMenu> track(editor.CreateTrackMenu(3, nullptr));
    ASSERT_TRUE(track);
    // An audio track's menu has exactly two actions.
    ASSERT_EQ(track->actions().size(), 2);
    track->actions().at(0)->trigger();
    track->actions().at(1)->trigger();
    std::unique_ptr<QMenu> clipMenu(editor.CreateClipMenu(clip, nullptr));
    ASSERT_TRUE(clipMenu);
    clipMenu->actions().at(0)->trigger();
    ASSERT_EQ(notify.count(), 3);
    // Each action reports a code, the track and either 0 or the clip handle: 100 and 101 come from
    // the track menu, 200 from the clip menu's first action.
    EXPECT_EQ(notify.at(0), (QList<QVariant>{100, 3, qint64(0)}));
    EXPECT_EQ(notify.at(1), (QList<QVariant>{101, 3, qint64(0)}));
    EXPECT_EQ(notify.at(2), (QList<QVariant>{200, 3, qint64(clip)}));
    // The video track records nothing and carries no sound effects.
    EXPECT_EQ(editor.CreateTrackMenu(0, nullptr), nullptr);
}

TEST_F(MultitrackTest, ADroppedFileIsReportedWhereItFell) {
    QSignalSpy dropped(&editor, &CMultitrackCtrl::FileDropped);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/filme/Urlaub.wmv"))});
    const QPointF at(X(3 * kSecond), Y(4));
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    // Without a drag in progress the application passes no drop on, so the
    // event goes to the widget's own handler.
    static_cast<QObject&>(editor).event(&drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), "/filme/Urlaub.wmv");
    // Besides reporting the path, the drop moves the cursor and the current track to where it
    // fell.
    EXPECT_EQ(editor.CursorTime(), 3 * kSecond);
    EXPECT_EQ(editor.CurrentTrack(), 4);
}

TEST_F(MultitrackTest, ReplacingTheTracksIsReportedForTheRack) {
    QSignalSpy notify(&editor, &CMultitrackCtrl::Notify);
    AddAudio(6, 0, kSecond);
    // Replacing the tracks sends exactly one kTracksChanged and keeps the clip. The timeline
    // length stays at that clip's 1 s end.
    editor.SetTracks(StandardTracks(QStringLiteral("Video"), QStringLiteral("Ton %d")));
    ASSERT_EQ(notify.count(), 1);
    EXPECT_EQ(notify.at(0).at(0).toInt(), CMultitrackCtrl::kTracksChanged);
    EXPECT_EQ(editor.Clips().size(), 1u);
    EXPECT_EQ(editor.TimelineLength(), kSecond);
}

TEST_F(MultitrackTest, EscapeDuringADragPutsTheClipBackAndReportsNoEdit) {
    editor.SetSnapping(false);
    const auto clip = AddAudio(2, 2 * kSecond, 4 * kSecond);
    QSignalSpy notify(&editor, &CMultitrackCtrl::Notify);
    SendMouse(&editor, QEvent::MouseButtonPress, {X(3 * kSecond), Y(2)});
    SendMouse(&editor, QEvent::MouseMove, {X(3 * kSecond) + 100, Y(3)});
    // While the button is held the clip follows the mouse: +100 px is +1 s and the move goes one
    // track down.
    EXPECT_EQ(editor.Clip(clip)->start, 3 * kSecond); // follows the mouse while held
    EXPECT_EQ(editor.Clip(clip)->track, 3);
    // Escape restores the clip's start and track from before the press. The release that follows
    // no longer moves anything, and no checkpoint is sent.
    QTest::keyClick(&editor, Qt::Key_Escape);
    SendMouse(&editor, QEvent::MouseButtonRelease, {X(3 * kSecond) + 100, Y(3)});
    EXPECT_EQ(editor.Clip(clip)->start, 2 * kSecond);
    EXPECT_EQ(editor.Clip(clip)->track, 2);
    for (const auto& args : notify)
        EXPECT_NE(args.at(0).toInt(), CMultitrackCtrl::kCheckpoint);
}

TEST_F(MultitrackTest, AClipTakenAwayDuringADragStaysAway) {
    const auto clip = AddAudio(2, 2 * kSecond, 4 * kSecond);
    const auto other = AddAudio(3, 2 * kSecond, 4 * kSecond);
    Click(&editor, {X(3 * kSecond), Y(2)});
    Click(&editor, {X(3 * kSecond), Y(3)}, Qt::ControlModifier);
    QSignalSpy edited(&editor, &CMultitrackCtrl::ClipEdited);
    SendMouse(&editor, QEvent::MouseButtonPress, {X(3 * kSecond), Y(2)});
    SendMouse(&editor, QEvent::MouseMove, {X(3 * kSecond) + 100, Y(2)});
    // The clip is removed while the drag holds it. The rest of the drag moves only the other
    // selected clip, by 200 px (2 s) to 4 s, and ClipEdited names only that clip.
    ASSERT_TRUE(editor.RemoveClip(clip));
    SendMouse(&editor, QEvent::MouseMove, {X(3 * kSecond) + 200, Y(2)});
    SendMouse(&editor, QEvent::MouseButtonRelease, {X(3 * kSecond) + 200, Y(2)});
    ASSERT_EQ(editor.Clips().size(), 1u);
    EXPECT_EQ(editor.Clip(clip), nullptr);
    EXPECT_EQ(editor.Clip(other)->start, 4 * kSecond);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toLongLong(), other);
}

TEST_F(MultitrackTest, ScrollBarsMoveTheVisibleRangeAndTheTracks) {
    QSignalSpy range(&editor, &CMultitrackCtrl::VisibleRangeChanged);
    // A 60 s clip makes the timeline long enough for the horizontal bar to scroll.
    AddAudio(1, 0, 60 * kSecond);
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;
    // The editor is expected to have one bar of each orientation among its children.
    for (auto* bar : editor.findChildren<QScrollBar*>())
        (bar->orientation() == Qt::Horizontal ? horizontal : vertical) = bar;
    ASSERT_TRUE(horizontal && vertical);
    // The bar counts milliseconds, so 20000 moves the start to 20 s and keeps the 10 s span.
    horizontal->setValue(20000); // milliseconds
    EXPECT_EQ(editor.VisibleStart(), 20 * kSecond);
    EXPECT_EQ(editor.VisibleEnd(), 30 * kSecond);
    ASSERT_GE(range.count(), 1);
    EXPECT_EQ(range.last().at(0).toLongLong(), 20 * kSecond);

    // Too low for all tracks: the vertical bar shows and the wheel with
    // Shift moves the tracks up.
    EXPECT_TRUE(vertical->isHidden());
    // The seven tracks need 480 pixels, so at 300 the vertical bar appears and narrows the clip
    // area by its own width.
    editor.resize(editor.width(), 300);
    EXPECT_FALSE(vertical->isHidden());
    EXPECT_EQ(editor.ContentRect().width(), 1000 - vertical->width());
    const QPointF at(X(25 * kSecond), 100);
    QWheelEvent down(at, editor.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::ShiftModifier,
                     Qt::NoScrollPhase, false);
    // Shift with one notch down moves the tracks 30 pixels up. Row 100, which was in track 0
    // (0..119), now falls in track 1 (120..179 before the shift). The time range is left alone.
    QApplication::sendEvent(&editor, &down);
    EXPECT_EQ(editor.TrackRect(0).top(), -30);
    EXPECT_EQ(editor.TrackAt(100), 1);
    EXPECT_EQ(editor.VisibleStart(), 20 * kSecond);
}

TEST_F(MultitrackTest, ClipsShowThePicturesOfTheProvider) {
    std::vector<std::int64_t> asked;
    // The provider records which clip it was asked about and returns a magenta picture of the
    // requested size.
    editor.SetPictureProvider([&asked](const ClipInfo& clip, const QSize& size) {
        asked.push_back(clip.handle);
        QImage picture(size, QImage::Format_ARGB32);
        picture.fill(QColor(255, 0, 255));
        return picture;
    });
    const auto clip = AddAudio(2, 2 * kSecond, 4 * kSecond);
    QImage screen(editor.size(), QImage::Format_ARGB32);
    editor.render(&screen);
    // One render asks the provider exactly once, for the one clip. The picture shows near the
    // clip's bottom but not 10 pixels right of it.
    ASSERT_EQ(asked, std::vector<std::int64_t>{clip});
    const QRect r = editor.ClipRect(clip);
    EXPECT_EQ(screen.pixelColor(r.center().x(), r.bottom() - 3), QColor(255, 0, 255));
    EXPECT_NE(screen.pixelColor(r.right() + 10, r.bottom() - 3), QColor(255, 0, 255));
}

// Columns of a picture that hold anything, as a string of '#' and '.'.
std::string LitColumns(const QImage& picture, int step) {
    std::string out;
    for (int x = 0; x < picture.width(); x += step) {
        bool any = false;
        for (int y = 0; y < picture.height(); ++y)
            any = any || qAlpha(picture.pixel(x, y)) != 0;
        out += any ? '#' : '.';
    }
    return out;
}

TEST(WaveformTest, ShowsThePartOfTheSourceBetweenTheMediaTimes) {
    // One silent second, then one loud second, in blocks of 10 ms.
    SourcePeaks source;
    // 100 blocks of silence followed by 100 of full scale: two seconds at 10 ms per block.
    source.peaks.assign(100, 0.0f);
    source.peaks.resize(200, 1.0f);
    const QColor colour(200, 255, 200);
    struct Case {
        std::int64_t mediaStart, mediaStop;
        const char* columns; // every tenth column of 100
    };
    // Each range is drawn into 100 columns. The range 0.5..1.5 s puts the silence/loud border at
    // column 50. The range 1.5..2.5 s runs past the source's 2 s, so its second half stays empty.
    const Case cases[] = {
        {0, 2 * kSecond, ".....#####"},
        {kSecond / 2, 3 * kSecond / 2, ".....#####"},
        {kSecond, 2 * kSecond, "##########"},
        {0, kSecond, ".........."},
        // Past the source's end there is nothing to show.
        {3 * kSecond / 2, 5 * kSecond / 2, "#####....."},
    };
    for (const auto& c : cases) {
        const QImage picture =
            WaveformPicture(source, c.mediaStart, c.mediaStop, QSize(100, 40), colour);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(LitColumns(picture, 10), c.columns) << c.mediaStart << ".." << c.mediaStop;
    }
    // A full-scale peak fills the height; half scale half of it.
    const QImage full = WaveformPicture(source, kSecond, 2 * kSecond, QSize(100, 40), colour);
    // Full scale reaches both the top row and the bottom row of the 40-row picture.
    EXPECT_NE(qAlpha(full.pixel(50, 0)), 0);
    EXPECT_NE(qAlpha(full.pixel(50, 39)), 0);
    SourcePeaks half;
    half.peaks.assign(100, 0.5f);
    const QImage halfPicture = WaveformPicture(half, 0, kSecond, QSize(100, 40), colour);
    // At half scale, row 5 stays clear while row 12 is lit.
    EXPECT_EQ(qAlpha(halfPicture.pixel(50, 5)), 0);
    EXPECT_NE(qAlpha(halfPicture.pixel(50, 12)), 0);
    // A media range of zero length gives a null image instead of an empty picture.
    EXPECT_TRUE(WaveformPicture(source, kSecond, kSecond, QSize(100, 40), colour).isNull());
}

TEST_F(MultitrackTest, AudioClipsShowTheirWaveFormAndTrimmingMovesIt) {
    SourcePeaks source;
    source.peaks.assign(100, 0.0f);
    source.peaks.resize(200, 1.0f);
    // The lookup maps a clip's file name to its peaks or to null. Only track 2's file "Stück
    // 2.wav" has peaks.
    editor.SetPictureProvider(MakeWaveformProvider(
        [&source](const QString& path) {
            return path.endsWith(QStringLiteral("Stück 2.wav")) ? &source : nullptr;
        },
        QColor(255, 0, 255)));
    editor.SetSnapping(false);
    // Two seconds of clip showing the whole source: silent, then loud.
    const auto clip = AddAudio(2, 2 * kSecond, 4 * kSecond, 0, 2 * kSecond);
    const auto render = [this] {
        QImage screen(editor.size(), QImage::Format_ARGB32);
        editor.render(&screen);
        return screen;
    };
    // Five pixels below the centre, still within the height the full-scale trace covers.
    const int y = editor.ClipRect(clip).center().y() + 5;
    QImage screen = render();
    EXPECT_NE(screen.pixelColor(X(2500 * kSecond / 1000), y), QColor(255, 0, 255));
    EXPECT_EQ(screen.pixelColor(X(3500 * kSecond / 1000), y), QColor(255, 0, 255));
    // Trimming away the silent second: the loud one begins where the clip now starts.
    const int left = editor.ClipRect(clip).left() + 1;
    // Trimming the start by 100 px (1 s) makes mediaStart 1 s. The loud part then begins at the
    // clip's new start of 3 s, so 3.2 s is lit.
    Drag(&editor, {left, Y(2)}, {left + 100, Y(2)});
    ASSERT_EQ(editor.Clip(clip)->mediaStart, kSecond);
    screen = render();
    EXPECT_EQ(screen.pixelColor(X(3200 * kSecond / 1000), y), QColor(255, 0, 255));
    // Clips of other sources stay plain.
    const auto plain = AddAudio(4, 2 * kSecond, 4 * kSecond);
    screen = render();
    EXPECT_NE(screen.pixelColor(editor.ClipRect(plain).center().x(), Y(4) + 5),
              QColor(255, 0, 255));
}

// ---- ruler and rack beside the editor ----

TEST_F(MultitrackTest, TheRulerFollowsTheVisibleRangeAndAClickOnItMovesTheCursor) {
    CTimelineCtrl ruler;
    ruler.resize(editor.width(), 20);
    ruler.SetUnitsPerSecond(kSecond);
    // After connecting, the ruler takes the editor's visible range and maps times to the same x,
    // header offset included.
    ConnectRulerToEditor(&ruler, &editor);
    EXPECT_EQ(ruler.VisibleStart(), 0);
    EXPECT_EQ(ruler.VisibleEnd(), 10 * kSecond);
    // Ruler and editor put the same time at the same x.
    EXPECT_EQ(ruler.TimeToX(3 * kSecond), editor.TimeToX(3 * kSecond));

    // A click on the ruler sets the cursor in both the editor and the ruler.
    SendMouse(&ruler, QEvent::MouseButtonPress, {X(6300 * kSecond / 1000), 10});
    SendMouse(&ruler, QEvent::MouseButtonRelease, {X(6300 * kSecond / 1000), 10});
    EXPECT_EQ(editor.CursorTime(), 6300 * kSecond / 1000);
    EXPECT_EQ(ruler.CursorTime(), 6300 * kSecond / 1000);
    // A click left of the times (above the headers) moves nothing.
    SendMouse(&ruler, QEvent::MouseButtonPress, {20, 10});
    EXPECT_EQ(editor.CursorTime(), 6300 * kSecond / 1000);

    // A zoom in the editor reaches the ruler's range and mapping.
    editor.ZoomIn();
    EXPECT_EQ(ruler.VisibleStart(), editor.VisibleStart());
    EXPECT_EQ(ruler.VisibleEnd(), editor.VisibleEnd());
    EXPECT_EQ(ruler.TimeToX(6300 * kSecond / 1000), editor.TimeToX(6300 * kSecond / 1000));
    // The cursor set in the editor shows on the ruler.
    Click(&editor, {X(kSecond), Y(2)});
    EXPECT_EQ(ruler.CursorTime(), editor.CursorTime());
    // Labelled ticks keep at least 100 pixels apart: 5 s over 1000 pixels.
    EXPECT_EQ(ruler.TickStep(), kSecond / 2);
    // The cursor's marker shows where the cursor is, and only there.
    QImage picture(ruler.size(), QImage::Format_ARGB32);
    ruler.render(&picture);
    const int cx = ruler.TimeToX(ruler.CursorTime());
    // The marker pixel in row 2 is strongly red, while 30 pixels to the right it is not.
    EXPECT_GT(picture.pixelColor(cx, 2).red(), 200);
    EXPECT_LT(picture.pixelColor(cx, 2).green(), 100);
    EXPECT_LT(picture.pixelColor(cx + 30, 2).red(), 200);
}

TEST_F(MultitrackTest, TheRackShowsTheTracksAndFollowsTheCurrentTrack) {
    CRackCtrl rack;
    rack.resize(800, 230);
    // The rack gets one strip per track, with the same names, and follows the current track in
    // both directions.
    ConnectRackToEditor(&rack, &editor);
    ASSERT_EQ(rack.StripCount(), 7);
    EXPECT_EQ(rack.StripName(0), "Videospur");
    EXPECT_EQ(rack.StripName(3), "Audiospur 3");
    EXPECT_EQ(rack.CurrentStrip(), 0);

    Click(&editor, {X(kSecond), Y(3)});
    EXPECT_EQ(rack.CurrentStrip(), 3);
    // Pressing a strip makes that track current in the editor.
    SendMouse(&rack, QEvent::MouseButtonPress, rack.StripRect(5).center());
    EXPECT_EQ(editor.CurrentTrack(), 5);
    EXPECT_EQ(rack.CurrentStrip(), 5);

    // Replacing the tracks rebuilds the strips. With a single track left, strip 0 is current.
    editor.SetTracks({{QStringLiteral("Bild"), 120, TrackKind::Video}});
    EXPECT_EQ(rack.StripCount(), 1);
    EXPECT_EQ(rack.CurrentStrip(), 0);
}

// ---- small controls ----

TEST(SmallControlsTest, ClassIdentifiersAreThoseOfTheControls) {
    const std::pair<zevlo::Guid, const char*> ids[] = {
        {CMultitrackCtrl::kClassId, "{124C6523-1D39-428F-BF84-11C67DC72226}"},
        {CTimelineCtrl::kClassId, "{B2E69094-CDA1-455A-9F0F-F50A22357D4E}"},
        {CRackCtrl::kClassId, "{5A072368-F991-4CDA-B6F3-B9399CE71D24}"},
        {CExSlider::kClassId, "{57C7A180-BF3F-49EC-B80E-8758C9DBB951}"},
        {CLevelMeterCtrl::kClassId, "{6EB8F0F8-3F3D-49DC-B537-C9AF1D9569E1}"},
        {CMediaListCtrl::kClassId, "{A146E3C5-78F3-455B-B19F-5A4A122EE229}"},
    };
    // Each control's kClassId must print as the braced text beside it.
    for (const auto& [id, text] : ids)
        EXPECT_EQ(id.toString(), text);
}

TEST(SmallControlsTest, TheSliderRunsFrom0To1000AndReportsOnlyTheUsersMoves) {
    CExSlider slider;
    QSignalSpy changed(&slider, &CExSlider::Changed);
    // SetPos holds values to 0..1000 and never emits Changed: only key or mouse input does.
    slider.SetPos(250);
    EXPECT_EQ(slider.Pos(), 250);
    slider.SetPos(5000);
    EXPECT_EQ(slider.Pos(), 1000);
    slider.SetPos(-3);
    EXPECT_EQ(slider.Pos(), 0);
    EXPECT_EQ(changed.count(), 0);
    // After SetPos(-3) the slider is at 0, and Page Up steps 100 and reports it.
    QTest::keyClick(&slider, Qt::Key_PageUp);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 100);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(changed.last().at(0).toInt(), 1000);
}

// Lit pixels along the middle row of a horizontal meter.
int LitPixels(CLevelMeterCtrl& meter) {
    QImage picture(meter.size(), QImage::Format_ARGB32);
    meter.render(&picture);
    int lit = 0;
    for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, picture.height() / 2);
        lit += (c.red() + c.green() + c.blue() > 200) ? 1 : 0;
    }
    return lit;
}

TEST(SmallControlsTest, TheLevelMeterShowsDecibelsWithSilenceAtMinus100) {
    CLevelMeterCtrl meter;
    meter.resize(120, 10);
    EXPECT_EQ(meter.Level(), -100.0);
    EXPECT_EQ(LitPixels(meter), 0);
    struct Case {
        double set, level;
        int lit;
    };
    // The 120-pixel bar maps -60..0 dB linearly: -30 dB lights 60 pixels, and -6 dB lights (-6 +
    // 60) / 60 * 120 = 108. Levels below -100 and NaN read back as -100. A level of 3 dB is kept
    // but lights no more than the full 120.
    const Case cases[] = {
        {0.0, 0.0, 120},     {-30.0, -30.0, 60},  {-6.0, -6.0, 108},         {-60.0, -60.0, 0},
        {-100.0, -100.0, 0}, {-250.0, -100.0, 0}, {std::nan(""), -100.0, 0}, {3.0, 3.0, 120},
    };
    for (const auto& c : cases) {
        meter.SetLevel(c.set);
        EXPECT_EQ(meter.Level(), c.level) << c.set;
        EXPECT_EQ(LitPixels(meter), c.lit) << c.set;
    }
    // Near full scale the end of the bar is red.
    meter.SetLevel(0.0);
    QImage picture(meter.size(), QImage::Format_ARGB32);
    meter.render(&picture);
    // Column 118 is two pixels from the bar's right end.
    const QColor end = picture.pixelColor(118, 5);
    EXPECT_GT(end.red(), 200);
    EXPECT_LT(end.green(), 100);
}

TEST(SmallControlsTest, TheMediaListShowsFoldersAndMediaFilesAndReportsWhatIsOpened) {
    const QString home = zevlo::test::TestHome();
    // mkpath creates both Filme and its subfolder Urlaub.
    QDir(home).mkpath(QStringLiteral("Filme/Urlaub"));
    const QString folder = home + QStringLiteral("/Filme");
    // Each file is created empty and closed when its QFile goes out of scope at the end of the
    // iteration.
    for (const char* name : {"b.WAV", "a.wmv", "notiz.txt", "Urlaub/strand.mp4"}) {
        QFile f(folder + "/" + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    CMediaListCtrl list;
    QSignalSpy folders(&list, &CMediaListCtrl::FolderOpened);
    QSignalSpy files(&list, &CMediaListCtrl::FileChosen);
    ASSERT_TRUE(list.ShowFolder(folder));
    // The folder comes first, then the media files; the .txt file is left out, and so is the
    // subfolder's own file. The uppercase .WAV extension still counts as media.
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), "Urlaub");
    EXPECT_EQ(list.item(1)->text(), "a.wmv");
    EXPECT_EQ(list.item(2)->text(), "b.WAV");

    list.setCurrentRow(2);
    // Return on a file emits FileChosen with its full path and stays in the folder.
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.at(0).at(0).toString(), folder + "/b.WAV");

    list.setCurrentRow(0);
    // Return on a folder emits FolderOpened and shows that folder, where PathAt gives full paths.
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders.at(0).at(0).toString(), folder + "/Urlaub");
    EXPECT_EQ(list.CurrentFolder(), folder + "/Urlaub");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.PathAt(0), folder + "/Urlaub/strand.mp4");

    // A folder that does not exist makes ShowFolder fail and leaves the list empty.
    EXPECT_FALSE(list.ShowFolder(home + QStringLiteral("/gibt-es-nicht")));
    EXPECT_EQ(list.count(), 0);
}

} // namespace
