// The mixer rack in Cutbay's window, offscreen: a sound track's level set
// with its slider reaches the document, the rendered sound and the project
// file, and one drag is one undoable step; the strip's buttons start the
// track's effects and record flows.

#include "CutbayFixtures.h"
#include "EditorWindowFixture.h"
#include "editlib/EditFixtures.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/MainFrame.h"
#include "cutbay/controls/ExSlider.h"
#include "encoding/WMVTargetHandler.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;

// Takes doc, view, frame and fixture from test::EditorWindow; each test works on the rack of the
// activated editor view.
class RackTest : public ::testing::Test, public test::EditorWindow {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before the rack is read if the window could not be
        // activated.
        ASSERT_TRUE(Activate());
        rack = view->Rack();
    }

    // Returns the track's stored level. Starting at 1.0 means an unset or unreadable property
    // reads as unity gain.
    float Level(int track) {
        float level = 1.0f;
        Track(track)->GetProperty(PROP_TrackLevel, &level, sizeof level);
        return level;
    }

    // Root mean square of the first channel of the project's sound,
    // rendered into a Wave file.
    double RenderedRms(const char* name, edit::TimelinePtr model = nullptr) {
        CWaveTargetHandler wav;
        wav.SelectProfile(0);
        const QString out = test::TestHome() + "/" + name;
        // A model passed in was built earlier, which lets a test render a preview prepared before
        // a change.
        if (!model)
            model = doc.GetTimeline()->BuildModel();
        const test::RenderResult r = test::Render(model, wav, out);
        EXPECT_TRUE(r.completed) << r.error;
        const auto sound = test::DecodeSound(out);
        // Sums squares over the first channel only, stepping by the channel count and skipping
        // rate / 10 frames at each end. At 48000 Hz stereo that skips 9600 samples from each edge.
        double sum = 0;
        std::size_t n = 0;
        // Skip the edges, where the source may start or end mid-period.
        for (std::size_t i = static_cast<std::size_t>(sound.rate / 10) * sound.channels;
             i + static_cast<std::size_t>(sound.rate / 10) * sound.channels < sound.samples.size();
             i += static_cast<std::size_t>(sound.channels)) {
            sum += static_cast<double>(sound.samples[i]) * sound.samples[i];
            ++n;
        }
        // A sound of 0.2 s or less leaves n at zero and returns 0 rather than dividing by zero.
        return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    }

    // Rebuilds the slider's style option as QSlider does, so subControlRect returns the handle
    // rectangle the widget paints and hit-tests. Setting upsideDown for a vertical slider puts the
    // maximum at the top.
    static QPoint HandleCenter(CExSlider* slider) {
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.subControls = QStyle::SC_All;
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        opt.singleStep = slider->singleStep();
        opt.pageStep = slider->pageStep();
        opt.upsideDown = slider->orientation() == Qt::Vertical;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
            .center();
    }

    // Sent synchronously with sendEvent, so the slider has handled the event when this returns.
    // The changing button is always the left one; `buttons` is the held state, which is empty on
    // release.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Drags the slider's handle down by `pixels`, a few pixels at a time.
    static void DragDown(CExSlider* slider, int pixels) {
        // For 45 pixels this sends moves at 3, 6, … 45 and releases at 45, all relative to the
        // handle's starting centre.
        const QPoint from = HandleCenter(slider);
        Mouse(slider, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int dy = 3; dy <= pixels; dy += 3)
            Mouse(slider, QEvent::MouseMove, from + QPoint(0, dy), Qt::LeftButton);
        Mouse(slider, QEvent::MouseButtonRelease, from + QPoint(0, pixels), Qt::NoButton);
    }

    CRackCtrl* rack = nullptr;
};

TEST_F(RackTest, ASliderDragLowersTheTracksRenderedSoundByItsDecibelsAsOneUndoableStep) {
    const int rate = 48000;
    const auto tone = test::WaveFile("ton.wav", 1.5, rate, 2, [&](std::int64_t i, int) {
        return 0.5 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate);
    });
    auto clip = doc.ImportAudioClip(QString::fromStdString(tone));
    ASSERT_TRUE(clip);
    std::uint64_t h = 0;
    ASSERT_EQ(Track(2)->InsertClip(0, clip, h), S_OK);
    view->Refresh();

    CExSlider* slider = rack->LevelSlider(2);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    ASSERT_GT(slider->height(), 80);
    EXPECT_EQ(slider->Pos(), CRackCtrl::kUnityPos);
    EXPECT_EQ(rack->LevelLabel(2)->text(), QStringLiteral("0,0 dB"));
    const double before = RenderedRms("vorher.wav");
    // A 0.5 amplitude sine has an RMS of 0.5 / √2 ≈ 0.354, so the untouched render must be above
    // 0.3.
    ASSERT_GT(before, 0.3);

    // As a preview set up before the drag: it hears the new level too.
    const auto earlier = doc.GetTimeline()->BuildModel();
    // A drag sends many move events, yet the undo depth must grow by exactly one across all of
    // them.
    const std::size_t depth = doc.UndoDepth();
    DragDown(slider, 45);
    EXPECT_EQ(rack->CurrentStrip(), 2) << "the held strip's track becomes current";
    const float level = Level(2);
    ASSERT_LT(level, 0.9f) << "the drag did not lower the track's level";
    ASSERT_GT(level, 0.0f);
    // The stored level, the editor's copy of the track, the label text and the slider position
    // must all agree.
    EXPECT_FLOAT_EQ(level, CRackCtrl::PosToLevel(slider->Pos()));
    EXPECT_FLOAT_EQ(view->Editor()->Track(2).level, level);
    EXPECT_EQ(rack->LevelLabel(2)->text(), CRackCtrl::LevelText(level));
    EXPECT_TRUE(rack->LevelLabel(2)->text().endsWith(QStringLiteral(" dB")));
    EXPECT_EQ(doc.UndoDepth(), depth + 1) << "one drag, one step";
    EXPECT_FLOAT_EQ(Level(3), 1.0f) << "another track changed";

    const double after = RenderedRms("nachher.wav");
    // A level of 0.5, for example, gives 20 · log10(0.5) ≈ -6.02 dB, and the RMS ratio of the two
    // renders must match it within 0.1 dB.
    const double expectedDb = 20 * std::log10(static_cast<double>(level));
    EXPECT_NEAR(20 * std::log10(after / before), expectedDb, 0.1);
    EXPECT_NEAR(20 * std::log10(RenderedRms("vorbereitet.wav", earlier) / before), expectedDb, 0.1)
        << "a render set up before the change missed it";

    // Saved with the project.
    const QString project = test::TestHome() + "/pegel.vid";
    ASSERT_TRUE(doc.OnSaveDocument(project));
    {
        // The reopened document is a separate CVideoDoc, so the level can only come from the saved
        // file.
        CVideoDoc reopened;
        ASSERT_TRUE(reopened.OnOpenDocument(project));
        std::shared_ptr<ITimelineTrack> t;
        reopened.GetTimeline()->GetTrack(2, t);
        float kept = 0;
        ASSERT_EQ(t->GetProperty(PROP_TrackLevel, &kept, sizeof kept), S_OK);
        EXPECT_FLOAT_EQ(kept, level);
    }

    // Ctrl+Z in the window: the whole drag goes back at once, and the
    // slider shows it.
    QTest::keyClick(frame.get(), Qt::Key_Z, Qt::ControlModifier);
    // Runs pending events, so any queued update of the slider and label is applied before the
    // checks.
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(Level(2), 1.0f);
    EXPECT_EQ(rack->LevelSlider(2)->Pos(), CRackCtrl::kUnityPos);
    EXPECT_EQ(rack->LevelLabel(2)->text(), QStringLiteral("0,0 dB"));
    // After the undo, the render must be back within 1 % of the original RMS.
    EXPECT_NEAR(RenderedRms("zurueck.wav"), before, before * 0.01);
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join("\n").toStdString();
}

TEST(RackScale, PositionsAndLevelsMapBothWaysAndShowAsDecibels) {
    struct Case {
        int pos;
        QString text;
    };
    // Position 0 is silence and shows as minus infinity, and kUnityPos is 0 dB. 100 positions
    // below unity is -6 dB, and kMaximum is +6 dB. The label uses a decimal comma.
    const Case cases[] = {{0, QStringLiteral("-\u221E dB")},
                          {CRackCtrl::kUnityPos, QStringLiteral("0,0 dB")},
                          {CRackCtrl::kUnityPos - 100, QStringLiteral("-6,0 dB")},
                          {CExSlider::kMaximum, QStringLiteral("6,0 dB")}};
    for (const Case& c : cases) {
        const float level = CRackCtrl::PosToLevel(c.pos);
        EXPECT_EQ(CRackCtrl::LevelText(level), c.text) << c.pos;
        // Each listed position must come back unchanged from its level, so the scale maps both
        // ways without drift.
        EXPECT_EQ(CRackCtrl::LevelToPos(level), c.pos) << c.pos;
    }
    // Levels far above the top clamp to kMaximum.
    EXPECT_EQ(CRackCtrl::LevelToPos(100.0f), CExSlider::kMaximum);
    EXPECT_EQ(CRackCtrl::LevelToPos(1e-9f), 1); // quiet, but not silence
    // A NaN level maps to position 0, the silence end of the scale.
    EXPECT_EQ(CRackCtrl::LevelToPos(std::nanf("")), 0);
}

TEST_F(RackTest, TheStripsButtonsStartTheEffectsAndRecordFlowsOfTheirTrack) {
    std::vector<int> effects, records;
    // The actions record the track number each click reports.
    view->SetEffectsAction([&](int track) { effects.push_back(track); });
    view->SetRecordAction([&](int track) { records.push_back(track); });

    // Strip 0 is the video track and has no record button. Strips 1 to 6 must each have both
    // buttons, with the record button inside the strip's own rectangle.
    ASSERT_EQ(rack->StripCount(), 7);
    EXPECT_EQ(rack->RecordButton(0), nullptr) << "the video track has no record button";
    for (int i = 1; i < rack->StripCount(); ++i) {
        ASSERT_NE(rack->EffectsButton(i), nullptr) << i;
        ASSERT_NE(rack->RecordButton(i), nullptr) << i;
        EXPECT_EQ(rack->EffectsButton(i)->text(), QStringLiteral("Effekte"));
        EXPECT_EQ(rack->RecordButton(i)->text(), QStringLiteral("Aufnahme"));
        EXPECT_TRUE(rack->RecordButton(i)->isVisible());
        EXPECT_TRUE(rack->StripRect(i).contains(rack->RecordButton(i)->geometry()));
    }
    QTest::mouseClick(rack->EffectsButton(4), Qt::LeftButton);
    QTest::mouseClick(rack->RecordButton(5), Qt::LeftButton);
    // Clicks are reported in the order made, so the record list holds 5 and then 1.
    QTest::mouseClick(rack->RecordButton(1), Qt::LeftButton);
    EXPECT_EQ(effects, std::vector<int>({4}));
    EXPECT_EQ(records, std::vector<int>({5, 1}));
}

} // namespace
} // namespace zevlo::cutbay
