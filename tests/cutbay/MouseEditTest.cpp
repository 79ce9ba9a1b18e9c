// Edits by mouse in Cutbay's window, offscreen: clips dragged in time and
// onto other tracks, their edges trimmed, a split at a cursor put by a click
// on the ruler; each one lands in the document's timeline and Ctrl+Z in the
// window brings back exactly what was there.

#include "CutbayFixtures.h"
#include "EditorWindowFixture.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;
using test::MakeMedia;

constexpr std::int64_t kSecond = kUnitsPerSecond;

struct Placed {
    int track = -1;
    std::int64_t start = 0, stop = 0, mediaStart = 0, mediaStop = 0;
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "track " << p.track << " [" << p.start << "," << p.stop << " media "
              << p.mediaStart << "," << p.mediaStop << "]";
}

class MouseEditTest : public ::testing::Test, public test::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(Activate());
        editor->SetSnapping(false);
    }

    // Every clip of the document, track by track in timeline order.
    std::vector<Placed> Everything() {
        std::vector<Placed> out;
        int count = 0;
        doc.GetTimeline()->GetTrackCount(count);
        for (int i = 0; i < count; ++i) {
            const auto t = Track(i);
            std::uint64_t h = 0;
            t->GetFirstClip(h);
            while (h) {
                Placed p;
                p.track = i;
                t->GetClipTimes(h, p.start, p.stop);
                t->GetClipMediaTimes(h, p.mediaStart, p.mediaStop);
                out.push_back(p);
                t->GetNextClip(h);
            }
        }
        return out;
    }

    // A 4-second sound on a track, showing its seconds 1 to 3 from 2 s on.
    std::int64_t PlaceSound(int track) {
        tools::GeneratorOptions o;
        o.duration = 4.0;
        auto clip = doc.ImportAudioClip(MakeMedia(QStringLiteral("ton.wav"), o));
        EXPECT_TRUE(clip);
        std::uint64_t h = 0;
        EXPECT_EQ(Track(track)->InsertClip(2 * kSecond, clip, h), S_OK);
        Track(track)->SetClipTimes(h, 2 * kSecond, 4 * kSecond);
        Track(track)->SetClipMediaTimes(h, kSecond, 3 * kSecond);
        view->Refresh();
        editor->SetVisibleRange(0, 10 * kSecond);
        return static_cast<std::int64_t>(h);
    }

    // Pixels on the editor for a time span.
    int Pixels(std::int64_t span) const {
        return editor->TimeToX(2 * kSecond + span) - editor->TimeToX(2 * kSecond);
    }
    // Time of one pixel: what a drag can be off by.
    double OnePixel() const {
        return static_cast<double>(editor->XToTime(editor->TimeToX(0) + 10) - editor->XToTime(0)) /
               10.0;
    }

    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(editor, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(editor, from + (to - from) * i / 4);
        QTest::mouseRelease(editor, Qt::LeftButton, {}, to);
        QTest::qWait(20); // the editor's model is rebuilt once the edit is in
    }

    void Undo() {
        QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
    }
};

TEST_F(MouseEditTest, DragsAndTrimsLandInTheDocumentAndCtrlZBringsThemBack) {
    const Placed before{2, 2 * kSecond, 4 * kSecond, kSecond, 3 * kSecond};
    struct Case {
        const char* what;
        // Where the drag starts on the clip's rectangle (-1 left edge, 0
        // middle, 1 right edge), how far in time and by how many tracks.
        int grip;
        std::int64_t by;
        int tracks;
        Placed want; // times are wanted to within a pixel; clamped ones exactly
    };
    const Case cases[] = {
        {"later on its track",
         0,
         3 * kSecond / 2,
         0,
         {2, 7 * kSecond / 2, 11 * kSecond / 2, kSecond, 3 * kSecond}},
        {"earlier than 0 stops at 0",
         0,
         -3 * kSecond,
         0,
         {2, 0, 2 * kSecond, kSecond, 3 * kSecond}},
        {"later onto another sound track",
         0,
         kSecond,
         2,
         {4, 3 * kSecond, 5 * kSecond, kSecond, 3 * kSecond}},
        {"onto the video track stays on its own",
         0,
         kSecond,
         -2,
         {2, 3 * kSecond, 5 * kSecond, kSecond, 3 * kSecond}},
        {"left edge inwards",
         -1,
         kSecond / 2,
         0,
         {2, 5 * kSecond / 2, 4 * kSecond, 3 * kSecond / 2, 3 * kSecond}},
        {"left edge out to the source's beginning",
         -1,
         -3 * kSecond / 2,
         0,
         {2, kSecond, 4 * kSecond, 0, 3 * kSecond}},
        {"right edge inwards", 1, -kSecond, 0, {2, 2 * kSecond, 3 * kSecond, kSecond, 2 * kSecond}},
        {"right edge out to the source's end",
         1,
         3 * kSecond,
         0,
         {2, 2 * kSecond, 5 * kSecond, kSecond, 4 * kSecond}},
    };
    PlaceSound(2);
    ASSERT_EQ(Everything(), std::vector<Placed>{before});
    const double pixel = OnePixel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t depth = doc.UndoDepth();
        const auto clips = editor->Clips();
        ASSERT_EQ(clips.size(), 1u);
        const QRect r = editor->ClipRect(clips[0].handle);
        ASSERT_FALSE(r.isEmpty());
        const int y = r.center().y();
        const QPoint from = c.grip < 0   ? QPoint(r.left() + 1, y)
                            : c.grip > 0 ? QPoint(r.right() - 1, y)
                                         : r.center();
        const int dy =
            editor->TrackRect(2 + c.tracks).center().y() - editor->TrackRect(2).center().y();
        Drag(from, from + QPoint(Pixels(c.by), dy));

        const auto now = Everything();
        ASSERT_EQ(now.size(), 1u);
        const Placed& got = now[0];
        EXPECT_EQ(got.track, c.want.track);
        EXPECT_NEAR(static_cast<double>(got.start), static_cast<double>(c.want.start), pixel);
        EXPECT_NEAR(static_cast<double>(got.stop), static_cast<double>(c.want.stop), pixel);
        EXPECT_NEAR(static_cast<double>(got.mediaStart), static_cast<double>(c.want.mediaStart),
                    pixel);
        EXPECT_NEAR(static_cast<double>(got.mediaStop), static_cast<double>(c.want.mediaStop),
                    pixel);
        // What is heard at each moment stays: a move keeps length and
        // media, an edge moves its timeline and media time together and
        // leaves the other edge alone.
        if (c.grip == 0) {
            EXPECT_EQ(got.stop - got.start, before.stop - before.start);
            EXPECT_EQ(got.mediaStart, before.mediaStart);
            EXPECT_EQ(got.mediaStop, before.mediaStop);
        } else if (c.grip < 0) {
            EXPECT_EQ(got.start - got.mediaStart, before.start - before.mediaStart);
            EXPECT_EQ(got.stop, before.stop);
            EXPECT_EQ(got.mediaStop, before.mediaStop);
        } else {
            EXPECT_EQ(got.stop - got.mediaStop, before.stop - before.mediaStop);
            EXPECT_EQ(got.start, before.start);
            EXPECT_EQ(got.mediaStart, before.mediaStart);
        }
        EXPECT_GE(got.start, 0);
        EXPECT_GE(got.mediaStart, 0);
        EXPECT_LE(got.mediaStop, 4 * kSecond);
        // The editor shows what the document holds.
        ASSERT_EQ(editor->Clips().size(), 1u);
        EXPECT_EQ(editor->Clips()[0].track, got.track);
        EXPECT_EQ(editor->Clips()[0].start, got.start);
        EXPECT_EQ(doc.UndoDepth(), depth + 1);

        Undo();
        EXPECT_EQ(Everything(), std::vector<Placed>{before});
        ASSERT_EQ(editor->Clips().size(), 1u);
        EXPECT_EQ(editor->Clips()[0].track, before.track);
        EXPECT_EQ(editor->Clips()[0].start, before.start);
        EXPECT_EQ(doc.UndoDepth(), depth);
    }
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();
}

// A click on a track's header makes it current, a click on the ruler puts
// the cursor, "Teilen" cuts the clip there; Ctrl+Z makes it one clip again.
TEST_F(MouseEditTest, SplitAtACursorClickedOnTheRulerAndUndoneByCtrlZ) {
    PlaceSound(3);
    const Placed before{3, 2 * kSecond, 4 * kSecond, kSecond, 3 * kSecond};
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(10, editor->TrackRect(3).center().y()));
    EXPECT_EQ(editor->CurrentTrack(), 3);

    CTimelineCtrl* ruler = view->Ruler();
    // The ruler's times stand over the editor's.
    EXPECT_EQ(ruler->mapTo(view, QPoint(ruler->TimeToX(3 * kSecond), 0)).x(),
              editor->mapTo(view, QPoint(editor->TimeToX(3 * kSecond), 0)).x());
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->TimeToX(3 * kSecond), 10));
    const std::int64_t at = editor->CursorTime();
    EXPECT_NEAR(static_cast<double>(at), 3.0 * kSecond, 2 * OnePixel());
    EXPECT_EQ(ruler->CursorTime(), at);

    const std::size_t depth = doc.UndoDepth();
    frame->UpdateCommands();
    ASSERT_TRUE(frame->Command(32884)->isEnabled());
    frame->Command(32884)->trigger();
    const std::int64_t cut = at - 2 * kSecond; // into the clip
    EXPECT_EQ(Everything(),
              (std::vector<Placed>{{3, 2 * kSecond, at, kSecond, kSecond + cut},
                                   {3, at, 4 * kSecond, kSecond + cut, 3 * kSecond}}));
    EXPECT_EQ(editor->Clips().size(), 2u);
    EXPECT_EQ(doc.UndoDepth(), depth + 1);

    Undo();
    EXPECT_EQ(Everything(), std::vector<Placed>{before});
    EXPECT_EQ(editor->Clips().size(), 1u);

    // A click on the ruler outside the clip: nothing to split.
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(ruler->TimeToX(7 * kSecond), 10));
    EXPECT_NEAR(static_cast<double>(editor->CursorTime()), 7.0 * kSecond, 2 * OnePixel());
    frame->UpdateCommands();
    EXPECT_FALSE(frame->Command(32884)->isEnabled());
}

} // namespace
} // namespace zevlo::cutbay
