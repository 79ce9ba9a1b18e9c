// A project's track effects reach the rendered sound, also after the
// project went through its file.

#include "CutbayFixtures.h"
#include "editlib/EditFixtures.h"
#include "editlib/EditingLibrary.h"
#include "editlib/effects/AudioEffects.h"
#include "editlib/effects/EffectChain.h"
#include "encoding/WMVTargetHandler.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;

// Returns the timeline track at `index` through GetTrack's out parameter; GetTrack's result code
// is not looked at, so a failed lookup yields an empty pointer.
std::shared_ptr<ITimelineTrack> Track(CVideoDoc& doc, int index) {
    std::shared_ptr<ITimelineTrack> t;
    doc.GetTimeline()->GetTrack(index, t);
    return t;
}

// Renders the document's current timeline model with the first Wave profile into the test home
// under `name`, then decodes it. A failed render is only an EXPECT, so the file is still decoded
// and the caller's checks report what came out.
test::DecodedSound RenderSound(CVideoDoc& doc, const char* name) {
    CWaveTargetHandler wav;
    wav.SelectProfile(0);
    const QString out = test::TestHome() + "/" + name;
    const test::RenderResult r = test::Render(doc.GetTimeline()->BuildModel(), wav, out);
    EXPECT_TRUE(r.completed) << r.error;
    return test::DecodeSound(out);
}

TEST(ProjectEffects, AnEchoOnATrackIsHeardInTheRenderedProjectAndAfterReloadingIt) {
    test::CutbayFixture fixture;
    RegisterAudioEffects();
    const int rate = 48000; // the project's sound rate: no resampling blurs the click
    // Each channel is silent except for one sample of 0.8 at index rate / 2 = 24000, which is 0.5
    // s into the file.
    const auto click = test::WaveFile(
        "klick.wav", 2, rate, 2, [&](std::int64_t i, int) { return i == rate / 2 ? 0.8 : 0.0; });

    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    auto clip = doc.ImportAudioClip(QString::fromStdString(click));
    ASSERT_TRUE(clip);
    std::uint64_t handle = 0;
    ASSERT_EQ(Track(doc, 2)->InsertClip(0, clip, handle), S_OK);

    std::shared_ptr<IAudioEffect> echo;
    ASSERT_EQ(CoCreateInstance(CLSID_EchoEffect, echo), S_OK);
    // With a 250 ms delay, no feedback and Wet at 50, the checks below expect one repeat at half
    // the click's height: 0.8 at 0.5 s and 0.4 at 0.75 s.
    echo->SetParameter(CEchoEffect::Delay, 250);
    echo->SetParameter(CEchoEffect::Feedback, 0);
    echo->SetParameter(CEchoEffect::Wet, 50);
    const auto blob = SaveEffectChain({{CLSID_EchoEffect, echo, 0}});
    ASSERT_EQ(Track(doc, 2)->SetProperty(PROP_TrackEffects, blob.data(),
                                         static_cast<std::uint32_t>(blob.size())),
              S_OK);

    // Reads the first channel at `sec` seconds from interleaved stereo samples, two per frame. For
    // example, 0.75 s is frame 36000 and index 72000. `at` throws if the render is shorter.
    auto at = [&](const test::DecodedSound& s, double sec) {
        return s.samples.at(static_cast<std::size_t>(std::lround(sec * rate)) * 2);
    };
    const auto rendered = RenderSound(doc, "projekt.wav");
    ASSERT_EQ(rendered.rate, rate);
    EXPECT_NEAR(at(rendered, 0.5), 0.8, 0.002);
    EXPECT_NEAR(at(rendered, 0.75), 0.4, 0.002) << "no echo in the rendered project";

    const QString project = test::TestHome() + "/echo.vid";
    // Saving and reopening must keep the track's effect blob, or the second render has no repeat
    // at 0.75 s.
    ASSERT_TRUE(doc.OnSaveDocument(project));
    CVideoDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(project));
    const auto again = RenderSound(reopened, "wieder.wav");
    ASSERT_EQ(again.rate, rate);
    EXPECT_NEAR(at(again, 0.5), 0.8, 0.002);
    EXPECT_NEAR(at(again, 0.75), 0.4, 0.002) << "the echo was lost in the project file";
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join("\n").toStdString();
}

} // namespace
} // namespace zevlo::cutbay
