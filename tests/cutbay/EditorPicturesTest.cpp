// What Cutbay's window draws of a project, offscreen: the wave form of a
// sound clip from its decoded sound, and the stretch where two movies on a
// track cross over.

#include "CutbayFixtures.h"
#include "EditorWindowFixture.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/ClipPeaks.h"
#include "cutbay/app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;
using test::MakeMedia;

constexpr std::int64_t kSecond = kUnitsPerSecond;

// Pixels of a row of a picture that are lit like the wave form (pale green).
int WavePixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 220 && c.red() > 190 && c.blue() > 190)
                ++n;
        }
    return n;
}

TEST(ClipPeaks, EachBlockHoldsTheLoudestSampleOfAnyChannel) {
    // 100 Hz stereo, blocks of 10 ms = one frame each; the left channel
    // quiet, the right one at half scale from frame 3 on, a full-scale
    // negative sample in frame 7.
    std::vector<std::int16_t> s(2 * 10, 0);
    for (int f = 0; f < 10; ++f) {
        s[static_cast<std::size_t>(2 * f)] = 100;
        if (f >= 3)
            s[static_cast<std::size_t>(2 * f + 1)] = 16384;
    }
    s[2 * 7] = -32768;
    const SourcePeaks p = PeaksOfSamples(s, 100, 2);
    ASSERT_EQ(p.peaks.size(), 10u);
    EXPECT_NEAR(p.peaks[0], 100.0 / 32767, 1e-6);
    EXPECT_NEAR(p.peaks[3], 0.5, 1e-3);
    EXPECT_FLOAT_EQ(p.peaks[7], 1.0f);
    EXPECT_EQ(p.blockLength, kSecond / 100);
    // Blocks that do not divide the rate keep to their times: 44.1 kHz in
    // 10 ms blocks is 441 frames each, one second is 100 blocks.
    const std::vector<std::int16_t> second(44100, 1000);
    EXPECT_EQ(PeaksOfSamples(second, 44100, 1).peaks.size(), 100u);
    EXPECT_TRUE(PeaksOfSamples(second, 0, 1).peaks.empty());
}

class EditorPicturesTest : public ::testing::Test, public test::EditorWindow {
protected:
    std::uint64_t Insert(int track, const std::shared_ptr<ITimelineClip>& clip, std::int64_t at) {
        return InsertClip(track, clip, at);
    }

    QImage Picture() {
        QApplication::processEvents();
        return editor->grab().toImage();
    }
};

// A sound clip shows its sound: the clicks every second stand out of the
// quiet tone between them, at their times; a silent clip shows no wave.
TEST_F(EditorPicturesTest, SoundClipsShowTheirWaveForm) {
    tools::GeneratorOptions o;
    o.duration = 4.0;
    o.clicks = true;
    const auto loud = Insert(1, doc.ImportAudioClip(MakeMedia(QStringLiteral("klick.wav"), o)), 0);
    editor->SetVisibleRange(0, 5 * kSecond);
    const QImage picture = Picture();
    const QRect r = editor->ClipRect(static_cast<std::int64_t>(loud));
    ASSERT_FALSE(r.isEmpty());
    // A column at a click reaches much further from the middle than one
    // between the clicks.
    const auto columnHeight = [&](std::int64_t t) {
        const int x = editor->TimeToX(t);
        int best = 0;
        for (int dx = -1; dx <= 2; ++dx)
            best = std::max(best,
                            WavePixels(picture, QRect(x + dx, r.top() + 14, 1, r.height() - 15)));
        return best;
    };
    for (int second = 1; second <= 3; ++second) {
        SCOPED_TRACE(second);
        EXPECT_GT(columnHeight(second * kSecond), 2 * columnHeight(second * kSecond + kSecond / 2));
        EXPECT_GT(columnHeight(second * kSecond), (r.height() - 15) / 2);
    }

    // Trimmed to start half a second in: the clicks move with the media.
    std::shared_ptr<ITimelineTrack> t;
    doc.GetTimeline()->GetTrack(1, t);
    t->SetClipTimes(loud, 0, 3 * kSecond);
    t->SetClipMediaTimes(loud, kSecond / 2, 3 * kSecond + kSecond / 2);
    view->Refresh();
    const QImage trimmed = Picture();
    const int x = editor->TimeToX(kSecond / 2);
    EXPECT_GT(WavePixels(trimmed, QRect(x - 1, r.top() + 14, 4, r.height() - 15)),
              (r.height() - 15) / 2);

    // Silence: nothing lit.
    tools::GeneratorOptions quiet;
    quiet.duration = 2.0;
    quiet.toneHz = 0;
    const auto still =
        Insert(2, doc.ImportAudioClip(MakeMedia(QStringLiteral("still.wav"), quiet)), 0);
    const QRect s = editor->ClipRect(static_cast<std::int64_t>(still));
    EXPECT_LT(WavePixels(Picture(), s.adjusted(1, 14, -1, -1)), s.width() * 3);
}

// Two movies on the video track, the second starting a second before the
// first ends: that second is marked across both; moved apart, the mark goes.
TEST_F(EditorPicturesTest, TheCrossingOfTwoMoviesIsMarkedWhereTheyOverlap) {
    tools::GeneratorOptions o;
    o.duration = 3.0;
    const auto first = Insert(0, doc.ImportVideoClip(MakeMedia(QStringLiteral("a.wmv"), o)), 0);
    const auto second =
        Insert(0, doc.ImportVideoClip(MakeMedia(QStringLiteral("b.wmv"), o)), 2 * kSecond);
    editor->SetVisibleRange(0, 6 * kSecond);
    ASSERT_EQ(editor->Clips().size(), 2u);
    const auto crossings = editor->CrossingRects();
    ASSERT_EQ(crossings.size(), 1u);
    const QRect c = crossings[0];
    ASSERT_NE(editor->Clip(static_cast<std::int64_t>(first)), nullptr);
    const std::int64_t firstEnd = editor->Clip(static_cast<std::int64_t>(first))->stop;
    EXPECT_NEAR(c.left(), editor->TimeToX(2 * kSecond), 1);
    EXPECT_NEAR(c.right(), editor->TimeToX(firstEnd), 1);
    EXPECT_EQ(c.top(), editor->ClipRect(static_cast<std::int64_t>(second)).top());

    // Drawn: inside the crossing the colour differs from both clips' own.
    const QImage picture = Picture();
    const QPoint inside(c.center().x(), c.top() + c.height() / 4);
    const QPoint firstOnly(editor->TimeToX(kSecond), inside.y());
    const QPoint secondOnly(editor->TimeToX(4 * kSecond), inside.y());
    EXPECT_NE(picture.pixelColor(inside), picture.pixelColor(firstOnly));
    EXPECT_NE(picture.pixelColor(inside), picture.pixelColor(secondOnly));
    EXPECT_EQ(picture.pixelColor(firstOnly), picture.pixelColor(secondOnly));

    // Moved so that they only touch: no crossing.
    std::shared_ptr<ITimelineTrack> t;
    doc.GetTimeline()->GetTrack(0, t);
    t->SetClipTimes(second, firstEnd, firstEnd + 3 * kSecond);
    view->Refresh();
    EXPECT_TRUE(editor->CrossingRects().empty());
}

// The ruler's times stand over the same times in the editor, whether the
// editor's tracks fit (no vertical scroll bar) or not.
TEST_F(EditorPicturesTest, TheRulersTimesStandOverTheEditorsWithOrWithoutItsScrollBar) {
    editor->SetVisibleRange(0, 10 * kSecond);
    CTimelineCtrl* ruler = view->Ruler();
    bool sawBar = false, sawNoBar = false;
    for (const int height : {1200, 700}) {
        SCOPED_TRACE(height);
        frame->resize(1280, height);
        QApplication::processEvents();
        const bool bar = editor->ContentRect().right() < editor->width() - 5;
        (bar ? sawBar : sawNoBar) = true;
        for (const std::int64_t t : {kSecond, 5 * kSecond, 9 * kSecond}) {
            EXPECT_EQ(ruler->mapTo(view, QPoint(ruler->TimeToX(t), 0)).x(),
                      editor->mapTo(view, QPoint(editor->TimeToX(t), 0)).x());
            const int x = editor->TimeToX(t);
            EXPECT_NEAR(static_cast<double>(ruler->XToTime(x)), static_cast<double>(t),
                        static_cast<double>(kSecond) / 50);
        }
    }
    EXPECT_TRUE(sawBar);
    EXPECT_TRUE(sawNoBar);
}

// At the window's usual size both toolbars show every command as a picture
// (none pushed into the overflow menu), with its text as the tip.
TEST_F(EditorPicturesTest, BothToolbarsShowAllTheirCommandsAsPictures) {
    frame->resize(1024, 768);
    QApplication::processEvents();
    const auto bars = frame->findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 2);
    int commands = 0;
    for (QToolBar* bar : bars) {
        SCOPED_TRACE(bar->objectName().toStdString());
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            ++commands;
            SCOPED_TRACE(a->text().toStdString());
            EXPECT_FALSE(a->icon().isNull());
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible()) << "in the overflow menu";
            EXPECT_LE(button->width(), 40);
            EXPECT_FALSE(a->toolTip().isEmpty());
            EXPECT_FALSE(a->toolTip().contains(QLatin1Char('&')));
        }
    }
    EXPECT_EQ(commands, 17);
    EXPECT_EQ(frame->Command(32847)->toolTip(), QStringLiteral("Abspielen"));
    // The pictures differ from one another.
    const QImage play = frame->Command(32847)->icon().pixmap(24).toImage();
    const QImage stop = frame->Command(32848)->icon().pixmap(24).toImage();
    EXPECT_NE(play, stop);
}

} // namespace
} // namespace zevlo::cutbay
