/*
 * Drives the MP4 and M4A target handlers against a fresh filter graph that holds a fake source. It
 * checks two things: which filters end up between the source and the file writer, and the exact
 * sequence of Set, Reset and Commit calls that each settings-capable filter records. The fixture's
 * build helper follows the order the handlers need: AddEncoders first, which hands back the input
 * pins and a CEncoderHalf, then connecting the source's pins, then CompleteGraph on that half. The
 * byClass, log, upstreamOf and pinOf helpers all search the fixture's graph member, so a test that
 * works on another graph reassigns that member first. The last test checks the handler's static
 * bitrate mapping, its option lists and profile selection without building a graph.
 */
#include "encoding/MPEG4TargetHandler.h"
#include "mediagraph/FilterSettings.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/FakeFilters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

using Calls = std::vector<SettingsCall>;
// Shorthand for a recorded Set call, so the expected logs below read as lists of key and value
// pairs.
SettingsCall Set(const Guid& key, Variant v) {
    return {SettingsCall::Set, key, v};
}
// Reset and Commit are compared with their key and value left empty, so only the call kind
// distinguishes them.
const SettingsCall kReset{SettingsCall::Reset, {}, {}};
const SettingsCall kCommit{SettingsCall::Commit, {}, {}};

class Handlers : public ::testing::Test {
protected:
    // Filters are registered and the string table is set before the graph is created, so handlers
    // built in the tests can find their filters and names.
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
        CoCreateInstance(CLSID_FilterGraph, graph);
    }

    // Builds the encoding half behind a fake source with the given types.
    HRESULT build(CTargetHandler& handler, const MediaType& video, bool withAudio = true) {
        // The video type always comes first, so pin 0 of the fake source is video and pin 1 is
        // audio, present only with audio; the Connect calls below rely on this order.
        std::vector<MediaType> types{video};
        if (withAudio)
            types.push_back(test::RawAudio());
        source = std::make_shared<test::FakeSource>(types);
        graph->AddFilter(source, "Source");
        PinPtr vin, ain;
        std::unique_ptr<CEncoderHalf> half;
        // AddEncoders fills vin and ain with the handler's input pins and hands the half it began
        // to the local unique_ptr. The output name takes the handler's own extension, for example
        // out.mp4.
        HRESULT hr = handler.AddEncoders(
            {test::TestHome() + "/out." + handler.GetExtension(), graph, &vin, &ain}, half);
        if (FAILED(hr))
            return hr;
        // The pins are stored as soon as AddEncoders succeeds, so a test can still inspect them if
        // a later connection fails.
        videoIn = vin;
        audioIn = ain;
        hr = graph->Connect(source->pins()[0], vin);
        if (FAILED(hr))
            return hr;
        if (withAudio && FAILED(hr = graph->Connect(source->pins()[1], ain)))
            return hr;
        // CompleteGraph is called only after the source is connected, the same order every test
        // here follows; the half goes out of scope on return.
        return half->CompleteGraph();
    }

    // Returns the first filter of the given class in the current graph, or null when the class is
    // absent.
    FilterPtr byClass(const Guid& clsid) const {
        for (const auto& f : graph->EnumFilters())
            if (f->classId() == clsid)
                return f;
        return nullptr;
    }
    // An empty result means the filter is absent, is not a CFilterSettings, or recorded nothing,
    // so an empty check alone does not tell whether the filter was inserted.
    Calls log(const Guid& clsid) const {
        auto s = std::dynamic_pointer_cast<CFilterSettings>(byClass(clsid));
        return s ? s->settingsLog() : Calls{};
    }
    // The filter whose output feeds the pin.
    Guid upstreamOf(const PinPtr& pin) const {
        // A null pin or an unconnected one yields the null Guid.
        auto peer = pin ? pin->connectedTo() : nullptr;
        return peer ? peer->owner()->classId() : Guid{};
    }
    // Returns null when the filter has no pin of that name.
    PinPtr pinOf(const Guid& clsid, const std::string& name) const {
        for (const auto& p : byClass(clsid)->pins())
            if (p->name() == name)
                return p;
        return nullptr;
    }

    // The graph that every helper searches; tests that loop or keep several graphs assign it
    // again.
    std::shared_ptr<IGraphBuilder> graph;
    std::shared_ptr<test::FakeSource> source;
    PinPtr videoIn, audioIn;
};

} // namespace

TEST_F(Handlers, PspProfileSendsItsSettingsInOrder) {
    CMPEG4TargetHandler handler;
    // Profile 0 is used without any SelectProfile call, with a 640 x 480 source.
    ASSERT_EQ(build(handler, test::RawVideo(640, 480)), S_OK);

    // -2997 goes through the unsigned cast, so the converter records the wrapped 32-bit value; the
    // checks at the end of this test show the converter's output as 30000/1001.
    EXPECT_EQ(
        log(CLSID_FrameRateConverter),
        (Calls{Set(KEY_FrameRate, Variant::UI4(static_cast<std::uint32_t>(-2997))), kCommit}));
    // 640 x 480 is shrunk to the profile's 320 x 240.
    EXPECT_EQ(log(CLSID_VideoResizer), (Calls{Set(KEY_ResizeMethod, Variant::UI4(1)),
                                              Set(KEY_ResizeWidth, Variant::UI4(320)),
                                              Set(KEY_ResizeHeight, Variant::UI4(240)), kCommit}));
    EXPECT_EQ(log(CLSID_MP4Multiplexer), (Calls{kReset, Set(KEY_MuxFragmentMs, Variant::I4(0)),
                                                Set(KEY_MuxFlavour, Variant::I4(2)), kCommit}));
    EXPECT_EQ(log(CLSID_AACEncoder), (Calls{kReset, Set(KEY_Bitrate, Variant::I4(18)), kCommit}));
    // The encoder gets two committed batches: preset and container headers first, then rate
    // control 0 with the bitrate. The profile's 700 arrives here as 700000, the factor of 1000
    // that the settings-order test checks on the half.
    EXPECT_EQ(log(CLSID_AVCEncoder), (Calls{Set(KEY_EncoderPreset, Variant::I4(10)),
                                            Set(KEY_AVCContainerHeaders, Variant::I4(1)), kCommit,
                                            Set(KEY_RateControl, Variant::I4(0)),
                                            Set(KEY_Bitrate, Variant::I4(700000)), kCommit}));

    // source -> frame-rate converter -> resizer -> encoder -> mux -> writer
    EXPECT_EQ(upstreamOf(videoIn), CLSID_VideoResizer);
    EXPECT_EQ(upstreamOf(pinOf(CLSID_VideoResizer, "In")), CLSID_FrameRateConverter);
    EXPECT_EQ(upstreamOf(pinOf(CLSID_FrameRateConverter, "In")), test::CLSID_FakeSource);
    EXPECT_EQ(upstreamOf(pinOf(CLSID_MP4Multiplexer, "Input 0")), CLSID_AVCEncoder);
    EXPECT_EQ(upstreamOf(pinOf(CLSID_MP4Multiplexer, "Input 1")), CLSID_AACEncoder);
    EXPECT_EQ(upstreamOf(pinOf(CLSID_FileWriter, "in")), CLSID_MP4Multiplexer);
    std::string file;
    // The file writer holds the path that build passed to AddEncoders, ending in the handler's
    // extension.
    query<IFileSinkFilter>(byClass(CLSID_FileWriter))->GetCurFile(file);
    EXPECT_EQ(QString::fromStdString(file), test::TestHome() + "/out.mp4");
    // The graph's converter output carries the NTSC rate.
    MediaType mt;
    // The connected type is read after completion, so it shows the resizer's width and the
    // converter's rate.
    ASSERT_EQ(videoIn->connectionMediaType(mt), S_OK);
    EXPECT_EQ(mt.video.frameRate.num, 30000);
    EXPECT_EQ(mt.video.frameRate.den, 1001);
    EXPECT_EQ(mt.video.width, 320);
}

// Profiles 1 to 3 share mux flavour 0, AAC index 19 and encoder preset 0; they differ only in
// resizing and rate control.
TEST_F(Handlers, ProfilesAfterThePspOneSendTheirSettings) {
    struct Case {
        int profile;
        int srcW, srcH;
        int outW, outH; // 0: no resizer
        Calls rate;     // the encoder's rate control
    } cases[] = {
        // The source's size at constant quality: no bitrate is sent.
        {1, 1920, 1080, 0, 0, Calls{Set(KEY_RateControl, Variant::I4(1)), kCommit}},
        // 1920 x 1080 shrunk into 1280 x 720; 1280 x 720 is never enlarged.
        {2, 1920, 1080, 1280, 720,
         Calls{Set(KEY_RateControl, Variant::I4(0)), Set(KEY_Bitrate, Variant::I4(4000000)),
               kCommit}},
        {3, 1280, 720, 0, 0,
         Calls{Set(KEY_RateControl, Variant::I4(0)), Set(KEY_Bitrate, Variant::I4(8000000)),
               kCommit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // A fresh graph for each case, so byClass never finds filters left over from the previous
        // case.
        CoCreateInstance(CLSID_FilterGraph, graph);
        CMPEG4TargetHandler handler;
        handler.SelectProfile(c.profile);
        ASSERT_EQ(build(handler, test::RawVideo(c.srcW, c.srcH)), S_OK);
        // An empty log here also covers a graph with no converter at all, because log returns
        // nothing for an absent filter.
        EXPECT_TRUE(log(CLSID_FrameRateConverter).empty()); // the source's rate
        if (c.outW)
            EXPECT_EQ(
                log(CLSID_VideoResizer),
                (Calls{Set(KEY_ResizeMethod, Variant::UI4(1)),
                       Set(KEY_ResizeWidth, Variant::UI4(static_cast<std::uint32_t>(c.outW))),
                       Set(KEY_ResizeHeight, Variant::UI4(static_cast<std::uint32_t>(c.outH))),
                       kCommit}));
        else
            EXPECT_TRUE(log(CLSID_VideoResizer).empty());
        // Plain MP4, AAC at 160 kbit/s (table index 19), H.264 general purpose (High).
        EXPECT_EQ(log(CLSID_MP4Multiplexer), (Calls{kReset, Set(KEY_MuxFragmentMs, Variant::I4(0)),
                                                    Set(KEY_MuxFlavour, Variant::I4(0)), kCommit}));
        EXPECT_EQ(log(CLSID_AACEncoder),
                  (Calls{kReset, Set(KEY_Bitrate, Variant::I4(19)), kCommit}));
        // The first batch is the same for every profile; only the rate-control batch appended from
        // the case differs, and profile 1 sends no bitrate.
        Calls avc{Set(KEY_EncoderPreset, Variant::I4(0)),
                  Set(KEY_AVCContainerHeaders, Variant::I4(1)), kCommit};
        avc.insert(avc.end(), c.rate.begin(), c.rate.end());
        EXPECT_EQ(log(CLSID_AVCEncoder), avc);
    }
}

// Every case matches capping width and height separately at 320 x 240, without keeping the aspect
// ratio: 1280 x 720 becomes 320 x 240 and 200 x 600 becomes 200 x 240. The resizer is left out
// only when both dimensions are strictly smaller than the box.
TEST_F(Handlers, ShrinkToFitDecidesTheResizer) {
    struct Case {
        int w, h;
        bool resizer;
        int outW, outH;
    } cases[] = {
        {640, 480, true, 320, 240},
        {320, 200, true, 320, 200}, // not smaller in both: the resizer stays
        {300, 200, false, 0, 0},    // smaller in both: nothing to shrink
        {1280, 720, true, 320, 240},
        {200, 600, true, 200, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CoCreateInstance(CLSID_FilterGraph, graph);
        CMPEG4TargetHandler handler;
        ASSERT_EQ(build(handler, test::RawVideo(c.w, c.h)), S_OK);
        if (!c.resizer) {
            EXPECT_EQ(byClass(CLSID_VideoResizer), nullptr);
            // With no resizer, the encoder's video input is fed directly by the frame-rate
            // converter.
            EXPECT_EQ(upstreamOf(videoIn), CLSID_FrameRateConverter);
            continue;
        }
        EXPECT_EQ(log(CLSID_VideoResizer),
                  (Calls{Set(KEY_ResizeMethod, Variant::UI4(1)),
                         Set(KEY_ResizeWidth, Variant::UI4(static_cast<std::uint32_t>(c.outW))),
                         Set(KEY_ResizeHeight, Variant::UI4(static_cast<std::uint32_t>(c.outH))),
                         kCommit}));
    }
}

// A source type whose format is FORMAT_None makes the whole build return E_FAIL rather than
// skipping the resize step.
TEST_F(Handlers, ShrinkToFitNeedsAVideoInfoFormat) {
    CMPEG4TargetHandler handler;
    MediaType odd = test::RawVideo(640, 480);
    odd.formattype = FORMAT_None;
    EXPECT_EQ(build(handler, odd), E_FAIL);
}

// A frame rate of 0 means no converter is inserted at all. The 1920 x 1080 request adds
// KEY_ResizeHD as the fourth of the resizer's five recorded calls, after width and height.
TEST_F(Handlers, FullHdMarksTheResizer) {
    CMPEG4TargetHandler handler;
    handler.videoSettings().scaleMode = 1;
    handler.videoSettings().width = 1920;
    handler.videoSettings().height = 1080;
    handler.videoSettings().frameRate = 0;
    ASSERT_EQ(build(handler, test::RawVideo(1280, 720)), S_OK);
    EXPECT_EQ(byClass(CLSID_FrameRateConverter), nullptr);
    const Calls calls = log(CLSID_VideoResizer);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3], Set(KEY_ResizeHD, Variant::UI4(1)));
}

// M4A uses the raw stream writer as its video encoder, so the video pin ends there and neither a
// converter nor a resizer is built. The multiplexer takes AAC alone on Input 0 and leaves Input 1
// unconnected. Its default of 128 kbit/s maps to AAC index 18.
TEST_F(Handlers, M4aSendsOnlyAudioToTheMultiplexer) {
    CM4ATargetHandler handler;
    EXPECT_EQ(handler.videoSettings().encoderClsid, CLSID_RawStreamWriter);
    EXPECT_EQ(handler.audioSettings().bitrate, 128);
    ASSERT_EQ(build(handler, test::RawVideo(640, 480)), S_OK);
    EXPECT_EQ(videoIn->owner()->classId(), CLSID_RawStreamWriter);
    EXPECT_EQ(byClass(CLSID_FrameRateConverter), nullptr);
    EXPECT_EQ(byClass(CLSID_VideoResizer), nullptr);
    EXPECT_EQ(upstreamOf(pinOf(CLSID_MP4Multiplexer, "Input 0")), CLSID_AACEncoder);
    EXPECT_FALSE(pinOf(CLSID_MP4Multiplexer, "Input 1")->connectedTo());
    EXPECT_EQ(log(CLSID_MP4Multiplexer), (Calls{kReset, Set(KEY_MuxFragmentMs, Variant::I4(0)),
                                                Set(KEY_MuxFlavour, Variant::I4(0)), kCommit}));
    EXPECT_EQ(log(CLSID_AACEncoder), (Calls{kReset, Set(KEY_Bitrate, Variant::I4(18)), kCommit}));
    EXPECT_EQ(handler.GetExtension(), "m4a");
    EXPECT_EQ(handler.GetVideoEncoderCount(), 0);
}

TEST_F(Handlers, EachGraphKeepsTheSettingsItWasBegunWith) {
    // One handler begins two graphs with other settings in between, and the
    // settings change once more before either graph is completed (the format
    // dialog while tasks wait): each graph is completed with the settings of
    // its own AddEncoders, whatever the order of completion.
    CMPEG4TargetHandler handler;
    struct Graph {
        std::shared_ptr<IGraphBuilder> graph;
        std::shared_ptr<test::FakeSource> source;
        std::unique_ptr<CEncoderHalf> half;
        PinPtr videoIn, audioIn;
    } graphs[2];
    // begin runs only AddEncoders; connecting and completing happen later in the loop, after the
    // settings have been changed twice.
    auto begin = [&](Graph& g, const QString& name) {
        CoCreateInstance(CLSID_FilterGraph, g.graph);
        g.source = std::make_shared<test::FakeSource>(
            std::vector<MediaType>{test::RawVideo(640, 480), test::RawAudio()});
        g.graph->AddFilter(g.source, "Source");
        return handler.AddEncoders({test::TestHome() + "/" + name, g.graph, &g.videoIn, &g.audioIn},
                                   g.half);
    };
    ASSERT_EQ(begin(graphs[0], "psp.mp4"), S_OK); // the "Sony PSP" profile
    VideoSettings& video = handler.videoSettings();
    video.encoderClsid = CLSID_MPEG4Encoder;
    video.scaleMode = 1;
    video.width = 480;
    video.height = 360;
    video.frameRate = 2500;
    video.bitrate = 1500;
    handler.audioSettings().bitrate = 64;
    // The second graph begins with the MPEG-4 encoder at 480 x 360, rate 2500, bitrate 1500 and
    // audio 64 kbit/s, which maps to AAC index 14.
    ASSERT_EQ(begin(graphs[1], "gross.mp4"), S_OK);
    // These last edits reach neither graph, since each half completes with the settings captured
    // by its own AddEncoders.
    video.encoderClsid = CLSID_AVCEncoder;
    video.width = 1920;
    video.height = 1080;
    video.frameRate = 3000;
    video.bitrate = 9000;
    handler.audioSettings().bitrate = 320;

    // The later graph is completed first, so a result tied to completion order would show up as
    // swapped settings.
    for (Graph* g : {&graphs[1], &graphs[0]}) {
        ASSERT_EQ(g->graph->Connect(g->source->pins()[0], g->videoIn), S_OK);
        ASSERT_EQ(g->graph->Connect(g->source->pins()[1], g->audioIn), S_OK);
        ASSERT_EQ(g->half->CompleteGraph(), S_OK);
    }

    struct Expected {
        Guid encoder;
        Guid headersKey;
        std::int32_t frameRate;
        std::uint32_t width, height;
        std::int32_t bitrate;
        std::int32_t aacIndex;
        const char* file;
    } expected[] = {
        {CLSID_AVCEncoder, KEY_AVCContainerHeaders, -2997, 320, 240, 700000, 18, "psp.mp4"},
        {CLSID_MPEG4Encoder, KEY_MPEG4ContainerHeaders, 2500, 480, 360, 1500000, 14, "gross.mp4"},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].file);
        const Expected& e = expected[i];
        // Points the fixture's graph at this one so that log, byClass and pinOf search it.
        graph = graphs[i].graph;
        // The half keeps the bitrate as it was set, 700 or 1500; the encoder's log carries it
        // multiplied by 1000.
        EXPECT_EQ(graphs[i].half->settings().video.bitrate * 1000, e.bitrate);
        EXPECT_EQ(log(CLSID_FrameRateConverter),
                  (Calls{Set(KEY_FrameRate, Variant::UI4(static_cast<std::uint32_t>(e.frameRate))),
                         kCommit}));
        EXPECT_EQ(log(CLSID_VideoResizer),
                  (Calls{Set(KEY_ResizeMethod, Variant::UI4(1)),
                         Set(KEY_ResizeWidth, Variant::UI4(e.width)),
                         Set(KEY_ResizeHeight, Variant::UI4(e.height)), kCommit}));
        // The container-header key follows the encoder, so the MPEG-4 graph records
        // KEY_MPEG4ContainerHeaders in place of the AVC key.
        EXPECT_EQ(log(e.encoder),
                  (Calls{Set(KEY_EncoderPreset, Variant::I4(10)), Set(e.headersKey, Variant::I4(1)),
                         kCommit, Set(KEY_RateControl, Variant::I4(0)),
                         Set(KEY_Bitrate, Variant::I4(e.bitrate)), kCommit}));
        EXPECT_EQ(log(CLSID_AACEncoder),
                  (Calls{kReset, Set(KEY_Bitrate, Variant::I4(e.aacIndex)), kCommit}));
        EXPECT_EQ(upstreamOf(pinOf(CLSID_MP4Multiplexer, "Input 0")), e.encoder);
        std::string file;
        query<IFileSinkFilter>(byClass(CLSID_FileWriter))->GetCurFile(file);
        EXPECT_EQ(QString::fromStdString(file), test::TestHome() + "/" + e.file);
    }
    // A completed half holds nothing more to complete.
    EXPECT_EQ(graphs[0].half->CompleteGraph(), E_FAIL);
}

// AacBitrateIndex maps kbit/s to a position in the 28-entry audio bitrate list. Inputs below 7
// give 0, and both 513 and 2000 give the last index 27, so values outside the list clamp to its
// ends.
TEST(HandlerOptions, AacIndexAndLists) {
    struct Case {
        int kbps, index;
    } cases[] = {{100, 17}, {128, 18}, {2000, 27}, {0, 0}, {6, 0}, {7, 1}, {512, 26}, {513, 27}};
    for (const auto& c : cases)
        EXPECT_EQ(CMPEG4TargetHandler::AacBitrateIndex(c.kbps), c.index) << c.kbps;

    // Set here because this test has no fixture SetUp; the German profile and encoder names below
    // come through it.
    StringTable::setCurrent(&resources::FlickportStrings());
    CMPEG4TargetHandler h;
    std::vector<Resolution> sizes;
    h.GetResolutions(sizes);
    ASSERT_EQ(sizes.size(), 10u);
    EXPECT_EQ(sizes.front(), (Resolution{0, 0}));
    EXPECT_EQ(sizes.back(), (Resolution{1920, 1080}));
    std::vector<std::int32_t> rates, bitrates;
    h.GetFrameRates(rates);
    // These are the same values the handlers send to the converter; 0 is the one that inserts no
    // converter, as the Full HD test shows.
    EXPECT_EQ(rates, (std::vector<std::int32_t>{0, 2400, 2500, -2997, 3000}));
    h.GetAudioBitrates(bitrates);
    EXPECT_EQ(bitrates.size(), 28u);
    // New profiles come after "Sony PSP": index 0 keeps its meaning.
    EXPECT_EQ(h.profileNames(), (QStringList{"Sony PSP", "Originalgröße (hohe Qualität)", "HD 720p",
                                             "Full HD 1080p"}));
    QString name;
    Guid clsid;
    h.GetVideoEncoder(1, name, clsid);
    EXPECT_EQ(name, "MPEG-4 Teil 2-Encoder");
    EXPECT_EQ(clsid, CLSID_MPEG4Encoder);
    h.GetVideoEncoder(5, name, clsid); // out of range leaves the outputs alone
    EXPECT_EQ(clsid, CLSID_MPEG4Encoder);

    // Edits of the current settings do not touch the profile: selecting it again restores them.
    h.videoSettings().bitrate = 1500;
    h.SelectProfile(h.profileCount()); // out of range: nothing changes
    EXPECT_EQ(h.videoSettings().bitrate, 1500);
    // Selecting profile 0 copies its stored settings over the edited ones, bringing the bitrate
    // back to 700.
    h.SelectProfile(0);
    EXPECT_EQ(h.videoSettings().bitrate, 700);
    EXPECT_EQ(h.extra(0), 10);
    EXPECT_EQ(h.extra(2), 2);
    EXPECT_EQ(h.extra(3), 0);
}
