// Film strips on video clips in Cutbay's editor, offscreen: pictures of the
// clip's source across the clip, decoded in the background.

#include "CutbayFixtures.h"
#include "editlib/EditFixtures.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/MainFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;

constexpr std::int64_t kSecond = kUnitsPerSecond;

// Averages each colour channel over every pixel of r, its right and bottom edges included, with
// integer division. For example, one pixel of (220,30,30) and one of (30,30,220) give
// (125,30,125).
test::Rgb MeanColour(const QImage& image, const QRect& r) {
    test::Rgb sum;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            sum.r += c.red();
            sum.g += c.green();
            sum.b += c.blue();
            ++n;
        }
    // An empty rectangle leaves n at 0, and the sum is returned untouched instead of dividing by
    // zero.
    if (n)
        sum = {sum.r / n, sum.g / n, sum.b / n};
    return sum;
}

// One channel must be above 150 and the other two below 90, which the pictures' (220,30,30) and
// (30,30,220) pass. A mean taken across both colours, such as (125,30,125), passes neither test.
bool Reddish(const test::Rgb& c) {
    return c.r > 150 && c.g < 90 && c.b < 90;
}
bool Bluish(const test::Rgb& c) {
    return c.b > 150 && c.r < 90 && c.g < 90;
}

// A movie of two seconds: red for the first, blue for the second.
QString RedThenBlue() {
    const auto red = test::ColorPicture("rot.png", 320, 240, 220, 30, 30);
    const auto blue = test::ColorPicture("blau.png", 320, 240, 30, 30, 220);
    const auto timeline = test::NewTimeline();
    const auto& track = timeline->groups().front()->tracks().front();
    // The red picture fills the first second and the blue one the second.
    test::AddClip(track, red, 0, 1);
    test::AddClip(track, blue, 1, 2);
    auto handler = test::Mp4KeepingTheFormat();
    const QString out = test::TestHome() + "/farben.mp4";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    const auto r = test::Render(timeline, *handler, out);
    EXPECT_TRUE(r.completed) << r.error;
    return out;
}

TEST(Filmstrip, AMovieClipShowsItsPicturesAcrossItsWidthOnceDecodedInTheBackground) {
    test::CutbayFixture fixture;
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    CMainFrame frame(doc);
    frame.resize(1280, 900);
    frame.show();
    CVideoView* view = frame.View();
    CMultitrackCtrl* editor = view->Editor();

    auto clip = doc.ImportVideoClip(RedThenBlue());
    ASSERT_TRUE(clip);
    std::shared_ptr<ITimelineTrack> track;
    doc.GetTimeline()->GetTrack(0, track);
    std::uint64_t h = 0;
    ASSERT_EQ(track->InsertClip(0, clip, h), S_OK);
    view->Refresh();
    // A range of 2.5 s lets the 2-second clip span four fifths of the editor's width, which is
    // what the width check below relies on.
    editor->SetVisibleRange(0, 2 * kSecond + kSecond / 2);

    const QRect r = editor->ClipRect(static_cast<std::int64_t>(h));
    ASSERT_GT(r.width(), 400);
    // Below the clip's name, the first and the last quarter of the clip.
    const QRect first(r.left() + 4, r.top() + 20, r.width() / 4 - 8, r.height() - 24);
    const QRect last(r.right() - r.width() / 4 + 4, r.top() + 20, r.width() / 4 - 8,
                     r.height() - 24);

    // Drawing does not wait for the pictures: the first paint comes
    // without them.
    const QImage at_once = editor->grab().toImage();
    // The grab comes before any event is processed, so no background result can have been
    // delivered yet.
    EXPECT_FALSE(Reddish(MeanColour(at_once, first)));
    EXPECT_FALSE(Bluish(MeanColour(at_once, last)));

    QElapsedTimer waited;
    waited.start();
    test::Rgb left, right;
    // qWait runs the event loop, which is how decoded pictures reach the editor. The loop gives up
    // after 20 s and leaves the last means to the checks below.
    while (waited.elapsed() < 20000) {
        QTest::qWait(50);
        const QImage picture = editor->grab().toImage();
        left = MeanColour(picture, first);
        right = MeanColour(picture, last);
        if (Reddish(left) && Bluish(right))
            break;
    }
    EXPECT_TRUE(Reddish(left)) << left.r << " " << left.g << " " << left.b;
    EXPECT_TRUE(Bluish(right)) << right.r << " " << right.g << " " << right.b;

    // Trimmed to its second half, the clip shows only blue.
    track->SetClipTimes(h, 0, kSecond);
    track->SetClipMediaTimes(h, kSecond, 2 * kSecond);
    view->Refresh();
    // The clip is now half as long, so its rectangle is read again after the refresh.
    const QRect trimmed = editor->ClipRect(static_cast<std::int64_t>(h));
    const QRect inside(trimmed.left() + 4, trimmed.top() + 20, trimmed.width() - 8,
                       trimmed.height() - 24);
    test::Rgb all;
    waited.restart();
    while (waited.elapsed() < 20000) {
        QTest::qWait(50);
        all = MeanColour(editor->grab().toImage(), inside);
        if (Bluish(all))
            break;
    }
    EXPECT_TRUE(Bluish(all)) << all.r << " " << all.g << " " << all.b;
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join("\n").toStdString();
}

TEST(Filmstrip, AClipWhoseFileCannotBeReadStaysPlainAndIsAskedForOnce) {
    CClipFilmstrips strips;
    int arrived = 0;
    QObject::connect(&strips, &CClipFilmstrips::PicturesArrived, [&] { ++arrived; });
    ClipInfo clip;
    clip.kind = TrackKind::Video;
    clip.fileName = test::TestHome() + "/fehlt.wmv";
    clip.mediaStop = 4 * kSecond;
    // Nothing is decoded yet, so the strip comes back null while the request goes to the
    // background.
    EXPECT_TRUE(strips.Strip(clip, QSize(400, 40)).isNull());
    QElapsedTimer waited;
    waited.start();
    // The file is missing, yet PictureCount still rises above 0, so a failed attempt is kept as an
    // entry.
    while (strips.PictureCount() == 0 && waited.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_GT(strips.PictureCount(), 0u);
    // This lets late results settle before the counts are taken as the baseline.
    QTest::qWait(100);
    const auto known = strips.PictureCount();
    const int reports = arrived;
    EXPECT_TRUE(strips.Strip(clip, QSize(400, 40)).isNull());
    QTest::qWait(100);
    // An unchanged count and no new PicturesArrived mean the second Strip call queued nothing for
    // the same clip and size.
    EXPECT_EQ(strips.PictureCount(), known) << "asked again for what cannot be had";
    EXPECT_EQ(arrived, reports);
}

} // namespace
} // namespace zevlo::cutbay
