// A project put together the way a user does it in Cutbay's window (import
// command, a trim in the editor, music on an audio track) and exported: the
// files hold the timeline's length, pictures and sound, and the music is
// heard where it plays alone.

#include "CutbayFixtures.h"
#include "EditorWindowFixture.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/ExportMovieDlg.h"
#include "cutbay/app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpression>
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
constexpr int kRate = 44100;

// The file's sound mixed to one channel at kRate, as 16-bit samples, with
// the time of the first one.
struct DecodedSound {
    std::vector<std::int16_t> samples;
    double start = 0;
};
DecodedSound Decode(const QString& path) {
    DecodedSound sound;
    const auto run =
        test::RunTool(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                       QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-ac"),
                       QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate),
                       QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")},
                      60000);
    if (!run.ok())
        return sound;
    sound.samples.resize(static_cast<std::size_t>(run.out.size()) / 2);
    std::memcpy(sound.samples.data(), run.out.constData(), sound.samples.size() * 2);
    return sound;
}

// The strength of one frequency in a stretch (Goertzel), relative to the
// stretch's whole energy: near 1 for a pure tone of that frequency.
double ToneShare(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count,
                 double hz) {
    const double w = 2.0 * M_PI * hz / kRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = from; i < from + count && i < s.size(); ++i) {
        const double x = s[i];
        energy += x * x;
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return energy > 0 ? 2.0 * power / (static_cast<double>(count) * energy) : 0.0;
}

// The frequency from the rising zero crossings of a stretch.
double CrossingFrequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    long first = -1, last = -1, crossings = 0;
    for (std::size_t i = from + 1; i < from + count && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0)
                first = static_cast<long>(i);
            else
                ++crossings;
            last = static_cast<long>(i);
        }
    }
    return crossings > 0
               ? static_cast<double>(crossings) * kRate / static_cast<double>(last - first)
               : 0.0;
}

class ExportEndToEndTest : public ::testing::Test, public test::EditorWindow {
protected:
    void SetUp() override {
        editor->SetSnapping(false);
        editor->SetVisibleRange(0, 5 * kSecond);
        view->SetImportChooser([this](const QString&) { return next; });
    }

    // The import command with the chooser giving path, into the current
    // track at the cursor.
    void Import(const QString& path, int track, std::int64_t at) {
        editor->SetCurrentTrack(track);
        editor->SetCursorTime(at);
        next = path;
        frame->UpdateCommands();
        ASSERT_TRUE(frame->Command(32843)->isEnabled());
        frame->Command(32843)->trigger();
    }

    std::vector<ClipInfo> ClipsOn(int track) const {
        std::vector<ClipInfo> out;
        for (const auto& c : editor->Clips())
            if (c.track == track)
                out.push_back(c);
        return out;
    }

    QString next;
};

TEST_F(ExportEndToEndTest, TwoMoviesOneTrimmedAndMusicComeOutWhole) {
    // The movies carry a high tone of their own (the video track takes only
    // their pictures); the music is 440 Hz.
    tools::GeneratorOptions o;
    o.duration = 2.0;
    o.toneHz = 1500.0;
    const QString first = MakeMedia(QStringLiteral("erster.mp4"), o);
    o.duration = 1.0;
    const QString second = MakeMedia(QStringLiteral("zweiter.mp4"), o);
    tools::GeneratorOptions m;
    m.duration = 4.0;
    m.toneHz = 440.0;
    const QString music = MakeMedia(QStringLiteral("musik.wav"), m);

    Import(first, 0, 0);
    ASSERT_EQ(ClipsOn(0).size(), 1u);
    const ClipInfo a = ClipsOn(0)[0];

    // The first movie's end dragged back to 1.2 s, as the mouse does it.
    QTest::qWait(0);
    const QRect r = editor->ClipRect(a.handle);
    ASSERT_TRUE(r.isValid());
    const QPoint grip(r.right() - 1, r.center().y());
    const int to = editor->TimeToX(12 * kSecond / 10);
    QTest::mousePress(editor, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(to, grip.y()),
                     editor->mapToGlobal(QPointF(to, grip.y())), Qt::LeftButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(editor, &move);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(to, grip.y()));
    std::shared_ptr<ITimelineTrack> video;
    doc.GetTimeline()->GetTrack(0, video);
    REFERENCE_TIME start = 0, firstEnd = 0;
    ASSERT_EQ(video->GetClipTimes(static_cast<std::uint64_t>(a.handle), start, firstEnd), S_OK);
    EXPECT_EQ(start, 0);
    // The document holds the editor's trim, a few pixels from where the
    // mouse let go (the grip is inside the clip's edge).
    ASSERT_NE(editor->Clip(a.handle), nullptr);
    EXPECT_EQ(firstEnd, editor->Clip(a.handle)->stop);
    const std::int64_t pixel = editor->XToTime(1) - editor->XToTime(0);
    ASSERT_NEAR(static_cast<double>(firstEnd), 1.2 * kSecond, 3.0 * static_cast<double>(pixel));

    Import(second, 0, firstEnd);
    ASSERT_EQ(ClipsOn(0).size(), 2u);
    Import(music, 2, 0);
    ASSERT_EQ(ClipsOn(2).size(), 1u);
    REFERENCE_TIME secondEnd = 0;
    for (const auto& c : ClipsOn(0))
        secondEnd = std::max<REFERENCE_TIME>(secondEnd, c.stop);
    const double pictures = static_cast<double>(secondEnd) / kSecond;
    const double length = static_cast<double>(editor->TimelineLength()) / kSecond;
    ASSERT_NEAR(length, 4.0, 0.05);
    ASSERT_LT(pictures, 3.0);

    CExportMovieModel model(view->PlayerPointer());
    const QStringList types = model.FileTypes();
    for (const QString& ext : {QStringLiteral("mp4"), QStringLiteral("wmv")}) {
        SCOPED_TRACE(ext.toStdString());
        const int handler = static_cast<int>(types.indexOf(
            QRegularExpression(QStringLiteral(".*\\*\\.") + ext + QStringLiteral("\\)"))));
        ASSERT_GE(handler, 0);
        const QString out = test::TestHome() + QStringLiteral("/ganz.") + ext;
        ASSERT_TRUE(view->ExportTo(out, handler, 0, 320, 240, 25));

        const auto probed = test::Probe(out);
        ASSERT_TRUE(probed);
        ASSERT_NE(probed->stream(QStringLiteral("video")), nullptr);
        ASSERT_NE(probed->stream(QStringLiteral("audio")), nullptr);
        EXPECT_NEAR(probed->startTime + probed->duration, length, 0.041);
        const auto measured = test::MeasureLengths(out);
        ASSERT_TRUE(measured);
        EXPECT_NEAR(measured->videoSeconds, length, 0.041);
        EXPECT_NEAR(measured->audioSeconds, length, 0.05);

        // Where the movies are over only the music plays: 440 Hz, and
        // nothing of the movies' tone.
        const auto sound = Decode(out);
        ASSERT_GT(sound.samples.size(), static_cast<std::size_t>(length * kRate * 0.9));
        const auto from = static_cast<std::size_t>((pictures + 0.2) * kRate);
        const auto count = static_cast<std::size_t>((length - pictures - 0.4) * kRate);
        EXPECT_NEAR(CrossingFrequency(sound.samples, from, count), 440.0, 5.0);
        EXPECT_GT(ToneShare(sound.samples, from, count, 440.0), 0.8);
        EXPECT_LT(ToneShare(sound.samples, from, count, 1500.0), 0.01);
        // The music plays under the pictures too, across the cut between
        // the two movies.
        const auto during =
            static_cast<std::size_t>((static_cast<double>(firstEnd) / kSecond - 0.3) * kRate);
        EXPECT_NEAR(CrossingFrequency(sound.samples, during, 3 * kRate / 5), 440.0, 5.0);
        EXPECT_GT(ToneShare(sound.samples, during, 3 * kRate / 5, 440.0), 0.8);
    }
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join('\n').toStdString();
}

} // namespace
} // namespace zevlo::cutbay
