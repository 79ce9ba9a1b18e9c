// Cutbay's preview in a real window on an X server: the whole project played
// in real time, its sound through ALSA into a file, its pictures on the
// screen in the view's video rectangle; pause and stop from the Video menu.

#include "CutbayFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestSoundDevice.h"

#include "cutbay/app/MainFrame.h"
#include "mediagraph/ui/VideoSurface.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;
using test::MakeMedia;

constexpr std::int64_t kSecond = kUnitsPerSecond;
// The preview's sound as the view sets it up: 32 kHz, two channels of
// 16-bit samples.
constexpr int kPlayedRate = 32000;
constexpr int kPlayedFrameBytes = 2 * 2;

// A still of what the X server shows in the view's video rectangle.
struct Still {
    double atSeconds = 0; // since play was pressed
    int picture = -1;     // the frame counter read off the screen
    int brightness = 0;   // mean of red, green and blue
    QImage image;
};

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "runs on an X server (xvfb-run)";
        InstallVideoSurface();
        ASSERT_TRUE(doc.OnNewDocument());
        frame = std::make_unique<CMainFrame>(doc);
        frame->resize(1280, 800);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        view = frame->View();
        editor = view->Editor();
    }
    void TearDown() override {
        frame.reset();
        SetVideoOutputFactory(nullptr);
    }

    void Insert(int track, const std::shared_ptr<ITimelineClip>& clip) {
        ASSERT_TRUE(clip);
        std::shared_ptr<ITimelineTrack> t;
        doc.GetTimeline()->GetTrack(track, t);
        std::uint64_t h = 0;
        ASSERT_EQ(t->InsertClip(0, clip, h), S_OK);
        view->Refresh();
    }

    // A movie whose pictures carry their number, and music, both this long.
    void MakeProject(double seconds) {
        tools::GeneratorOptions o;
        o.duration = seconds;
        o.frameCounter = true;
        Insert(0, doc.ImportVideoClip(MakeMedia(QStringLiteral("zaehler.wmv"), o)));
        tools::GeneratorOptions m;
        m.duration = seconds;
        m.clicks = true;
        Insert(1, doc.ImportAudioClip(MakeMedia(QStringLiteral("musik.wav"), m)));
    }

    void Run(int command) {
        frame->UpdateCommands();
        ASSERT_TRUE(frame->Command(command)->isEnabled()) << command;
        frame->Command(command)->trigger();
    }

    Still Grab(const QElapsedTimer& since) {
        QApplication::processEvents();
        Still s;
        s.atSeconds = static_cast<double>(since.elapsed()) / 1000.0;
        const QRect r = view->VideoRect();
        const QPoint at = view->mapTo(frame.get(), r.topLeft());
        s.image = frame->screen()
                      ->grabWindow(frame->winId(), at.x(), at.y(), r.width(), r.height())
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32);
        if (s.image.isNull())
            return s;
        long long sum = 0;
        for (int y = 0; y < s.image.height(); y += 4)
            for (int x = 0; x < s.image.width(); x += 4) {
                const QRgb p = s.image.pixel(x, y);
                sum += (qRed(p) + qGreen(p) + qBlue(p)) / 3;
            }
        s.brightness =
            static_cast<int>(sum / (((s.image.height() + 3) / 4) * ((s.image.width() + 3) / 4)));
        // The picture fills the rectangle's height (it is a little wider
        // than 4:3), so its counter strip is the rectangle's top.
        const QImage& img = s.image;
        s.picture = tools::ReadFrameCounter([&img](int x, int y) { return qGray(img.pixel(x, y)); },
                                            img.width(), img.height());
        return s;
    }

    static double RecordedSeconds(const test::TestSoundDevice& sound) {
        return static_cast<double>(QFileInfo(sound.recordingPath()).size()) /
               (kPlayedRate * kPlayedFrameBytes);
    }

    test::CutbayFixture fixture;
    CVideoDoc doc;
    std::unique_ptr<CMainFrame> frame;
    CVideoView* view = nullptr;
    CMultitrackCtrl* editor = nullptr;
};

// "Alles abspielen" on a 30-second project: the sound reaches the device
// whole and at a card's pace, the pictures appear on the screen in order and
// in time, and the cursor runs along.
TEST_F(PlaybackTest, PlayAllPlaysTheProjectInRealTimeWithSoundAndPictures) {
    constexpr double kLength = 30.0;
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::RealTime);
    MakeProject(kLength);
    ASSERT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();
    editor->SetCursorTime(12 * kSecond); // play all starts at 0 wherever the cursor is

    QElapsedTimer wall;
    wall.start();
    Run(32861);
    ASSERT_TRUE(view->IsPlaying());
    EXPECT_EQ(editor->CursorTime(), 0) << "the cursor jumps to where playing begins";

    std::vector<Still> stills;
    std::vector<std::int64_t> cursor;
    QElapsedTimer nextStill;
    nextStill.start();
    while (view->IsPlaying() && wall.elapsed() < 60000) {
        QTest::qWait(50);
        cursor.push_back(editor->CursorTime());
        if (nextStill.elapsed() >= 2500) {
            nextStill.restart();
            stills.push_back(Grab(wall));
        }
    }
    const double played = static_cast<double>(wall.elapsed()) / 1000.0;
    ASSERT_FALSE(view->IsPlaying()) << "still playing after a minute";

    // Real time: neither raced through nor dragged out.
    EXPECT_GT(played, kLength - 0.5);
    EXPECT_LT(played, kLength + 4.0);

    // The device is let go when the player stops, and its last buffer
    // reaches the file then: complete within moments, not lost.
    QElapsedTimer settle;
    settle.start();
    while (std::abs(RecordedSeconds(sound) - kLength) > 0.1 && settle.elapsed() < 3000)
        QTest::qWait(50);
    EXPECT_NEAR(RecordedSeconds(sound), kLength, 0.1);
    const QByteArray raw = sound.recording();
    // Sound all through, not silence: every second holds its click.
    std::vector<float> mono(static_cast<std::size_t>(raw.size() / kPlayedFrameBytes));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        std::int16_t left = 0;
        std::memcpy(&left, raw.constData() + i * kPlayedFrameBytes, 2);
        mono[i] = static_cast<float>(left) / 32768.0f;
    }
    const auto clicks =
        tools::FindClicks(mono.data(), static_cast<std::int64_t>(mono.size()), kPlayedRate);
    EXPECT_GE(clicks.size(), static_cast<std::size_t>(kLength) - 1);

    // Pictures on the screen, changing, in order, and about where the clock
    // says (25 pictures a second from the start).
    ASSERT_GE(stills.size(), 8u);
    int read = 0;
    for (std::size_t i = 0; i < stills.size(); ++i) {
        const Still& s = stills[i];
        SCOPED_TRACE("still at " + std::to_string(s.atSeconds) + " s");
        EXPECT_GT(s.brightness, 20) << "a dark video rectangle";
        if (s.picture < 0)
            continue;
        ++read;
        EXPECT_NEAR(s.picture / 25.0, s.atSeconds, 1.0);
        if (i > 0 && stills[i - 1].picture >= 0) {
            EXPECT_GT(s.picture, stills[i - 1].picture);
        }
        if (i > 0) {
            EXPECT_NE(s.image, stills[i - 1].image) << "the picture stands still";
        }
    }
    EXPECT_GE(read, static_cast<int>(stills.size()) * 3 / 4) << "counters unreadable";

    // The cursor followed from 0 to the end and never went back.
    ASSERT_FALSE(cursor.empty());
    EXPECT_LT(cursor.front(), 2 * kSecond);
    for (std::size_t i = 1; i < cursor.size(); ++i)
        ASSERT_GE(cursor[i], cursor[i - 1]) << "at " << i;
    EXPECT_GT(editor->CursorTime(), static_cast<std::int64_t>((kLength - 0.5) * kSecond));
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();
}

// Video › Anhalten holds the picture, the cursor and the sound; choosing it
// again goes on from there; Stop returns at once, paused or playing.
TEST_F(PlaybackTest, PauseHoldsEverythingAndGoesOnFromThereStopReturnsAtOnce) {
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::RealTime);
    MakeProject(10.0);
    Run(32861);
    ASSERT_TRUE(view->IsPlaying());
    QTest::qWait(2000);

    Run(32846);
    EXPECT_TRUE(view->IsPlaying()) << "a paused preview still holds its player";
    // What was queued before the pause may still reach the file; then
    // nothing more while paused.
    QTest::qWait(400);
    const std::int64_t heldAt = editor->CursorTime();
    const qint64 heldBytes = QFileInfo(sound.recordingPath()).size();
    EXPECT_GT(heldAt, kSecond);
    EXPECT_LT(heldAt, 3 * kSecond);
    QElapsedTimer t;
    t.start();
    QTest::qWait(1500);
    EXPECT_EQ(editor->CursorTime(), heldAt);
    EXPECT_EQ(QFileInfo(sound.recordingPath()).size(), heldBytes) << "sound written in a pause";

    // Again: on from where it was held.
    Run(32846);
    QTest::qWait(1000);
    const std::int64_t resumedAt = editor->CursorTime();
    EXPECT_GT(resumedAt, heldAt + kSecond / 2);
    EXPECT_LT(resumedAt, heldAt + 2 * kSecond);
    EXPECT_GT(QFileInfo(sound.recordingPath()).size(), heldBytes);

    // Paused again, "Abspielen" plays on from the cursor where it was held.
    Run(32846);
    QTest::qWait(300);
    const std::int64_t heldAgain = editor->CursorTime();
    Run(32847);
    ASSERT_TRUE(view->IsPlaying());
    QTest::qWait(700);
    EXPECT_GT(editor->CursorTime(), heldAgain + kSecond / 4);
    EXPECT_LT(editor->CursorTime(), heldAgain + 3 * kSecond / 2);

    // Stop while playing and while paused: back at once, nothing played on.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        if (!view->IsPlaying()) {
            Run(32847);
            QTest::qWait(500);
        }
        if (paused)
            Run(32846);
        QElapsedTimer stopping;
        stopping.start();
        Run(32848);
        EXPECT_LT(stopping.elapsed(), 500);
        EXPECT_FALSE(view->IsPlaying());
        const std::int64_t stoppedAt = editor->CursorTime();
        QTest::qWait(300);
        EXPECT_EQ(editor->CursorTime(), stoppedAt);
    }
    // The sound that was played is no more than the time spent playing.
    EXPECT_LT(RecordedSeconds(sound), 6.0);
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();
}

} // namespace
} // namespace zevlo::cutbay
