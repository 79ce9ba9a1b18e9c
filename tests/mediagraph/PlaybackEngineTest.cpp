// Playback in the engine with a fake source and a clock moved by hand:
// preroll while paused, presentation at the clock's time, a pause that holds
// the position, seeking while running, late pictures, the end, and stopping
// from every state without waiting for anyone.

#include "GraphFakes.h"
#include "PlaybackFakes.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/filters/Renderers.h"

#include <gtest/gtest.h>

using namespace zevlo;
using namespace zevlo::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr REFERENCE_TIME kMs = 10'000;

struct Player {
    RecordingOutputs outputs;
    std::shared_ptr<CFilterGraph> graph = std::make_shared<CFilterGraph>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<TimedSource> source;
    std::shared_ptr<CVideoRenderer> renderer = std::make_shared<CVideoRenderer>();

    explicit Player(int count, int keyInterval = 1)
        : source(std::make_shared<TimedSource>(count, keyInterval)) {
        graph->AddFilter(source, "source");
        graph->AddFilter(renderer, "renderer");
        EXPECT_EQ(graph->ConnectDirect(source->pins()[0], renderer->pins()[0], nullptr), S_OK);
        EXPECT_EQ(graph->SetSyncSource(clock), S_OK);
    }
    ~Player() { graph->Stop(); }

    // Paused with the first picture shown.
    void cue() {
        ASSERT_EQ(graph->Pause(), S_OK);
        FilterState state;
        ASSERT_EQ(graph->GetState(5000, state), S_OK);
        ASSERT_EQ(state, FilterState::Paused);
    }
    // Runs and moves the clock to `ms` of stream time (the graph starts
    // stream time 10 ms after the clock's time at Run).
    void runTo(int ms) {
        const REFERENCE_TIME at = clock->now();
        ASSERT_EQ(graph->Run(), S_OK);
        clock->set(at + 10 * kMs + ms * kMs);
    }
    // Moves the clock on in steps of 20 ms of stream time up to `ms`,
    // letting each picture due show before the next step.
    void stepTo(int fromMs, int ms) {
        for (int t = fromMs + 20; t <= ms; t += 20) {
            clock->advance(20 * kMs);
            const std::int64_t due = t / 40;
            ASSERT_TRUE(WaitUntil([&] { return outputs.log->last() >= due; })) << t << " ms";
        }
    }
    std::vector<std::int64_t> pictures() const {
        std::vector<std::int64_t> r;
        for (const Shown& s : outputs.log->all())
            r.push_back(s.picture);
        return r;
    }
    std::int64_t position() const {
        REFERENCE_TIME pos = -1;
        graph->GetCurrentPosition(pos);
        return pos;
    }
};

std::vector<std::int64_t> Range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> r;
    for (std::int64_t i = from; i <= to; ++i)
        r.push_back(i);
    return r;
}

bool WaitForEvent(IMediaEvent& events, long wanted, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        if (events.GetEvent(code, p1, p2, 10) == S_OK && code == wanted)
            return true;
    }
    return false;
}

} // namespace

TEST(Playback, PrerollsWhilePausedAndAPauseHoldsThePosition) {
    Player p(100);
    p.source->holdFirst();
    ASSERT_EQ(p.graph->Pause(), S_OK);
    FilterState state;
    EXPECT_EQ(p.graph->GetState(100, state), VFW_S_STATE_INTERMEDIATE)
        << "paused before the renderer has its first picture";
    p.source->release();
    ASSERT_EQ(p.graph->GetState(5000, state), S_OK);
    EXPECT_EQ(state, FilterState::Paused);
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->size() == 1; }));
    EXPECT_EQ(p.pictures(), Range(0, 0)) << "the first picture shows while paused";
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(p.outputs.log->size(), 1u) << "nothing more while paused";

    // Running: pictures up to the clock's time, no further.
    p.runTo(0);
    p.stepTo(0, 500); // picture 12 covers 480..520 ms
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 12; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(p.pictures(), Range(0, 12));
    EXPECT_NEAR(static_cast<double>(p.position()), 500.0 * kMs, 1.0 * kMs);

    // Paused, the position holds however far the clock goes.
    ASSERT_EQ(p.graph->Pause(), S_OK);
    ASSERT_EQ(p.graph->GetState(1000, state), S_OK);
    const REFERENCE_TIME held = p.position();
    p.clock->advance(5000 * kMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(p.position(), held);
    EXPECT_EQ(p.pictures(), Range(0, 12)) << "no picture while paused";

    // And goes on from there: nothing skipped, nothing dropped.
    p.runTo(0);
    p.stepTo(500, 700); // picture 17 covers 680..720 ms
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 17; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.pictures(), Range(0, 17));
    EXPECT_EQ(p.renderer->dropped(), 0);
}

TEST(Playback, ASeekWhileRunningFlushesAndShowsTheExactPositionFirst) {
    // Key frames every 25 pictures: the source starts at 175 for 7.3 s, and
    // the pictures before 7.3 s are decoded only to reach it.
    Player p(250, 25);
    p.cue();
    p.runTo(1010);
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 25; }));
    const std::size_t before = p.outputs.log->size();
    // The renderer now waits for picture 26's time with it in hand.

    REFERENCE_TIME to = 7300 * kMs;
    ASSERT_EQ(p.graph->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    // 7.3 s shows at once (picture 182 covers 7.28 to 7.32 s), then 183.
    p.clock->advance(10 * kMs + 30 * kMs);
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 183; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto all = p.pictures();
    EXPECT_EQ(
        std::vector<std::int64_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        Range(182, 183))
        << "nothing in flight from the old position, nothing before the new one";
    EXPECT_NEAR(static_cast<double>(p.position()), 7330.0 * kMs, 1.0 * kMs);

    // A seek while paused shows the new position while still paused.
    ASSERT_EQ(p.graph->Pause(), S_OK);
    to = 2000 * kMs;
    ASSERT_EQ(p.graph->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    FilterState state;
    ASSERT_EQ(p.graph->GetState(5000, state), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 50; }));
    EXPECT_EQ(p.position(), to);
}

TEST(Playback, LatePicturesAreDroppedAndTheEndComesWhenTheLastHasPlayed) {
    Player p(50); // 2 s
    p.cue();
    // The clock leaps a second ahead: pictures 1 to 24 are over before
    // they could show; 25 (1.00 to 1.04 s) is due.
    p.runTo(1020);
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 25; }));
    EXPECT_EQ(p.pictures(), (std::vector<std::int64_t>{0, 25}));
    EXPECT_EQ(p.renderer->dropped(), 24);

    // All pushed, the last picture showing, but its time not over: no end.
    p.clock->advance(960 * kMs); // 1.98 s: picture 49 shows
    ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 49; }));
    EXPECT_FALSE(WaitForEvent(*p.graph, EC_COMPLETE, 150));
    p.clock->advance(30 * kMs); // 2.01 s
    EXPECT_TRUE(WaitForEvent(*p.graph, EC_COMPLETE, 2000));
}

TEST(Playback, StopReturnsAtOnceFromEveryState) {
    struct Case {
        const char* name;
        std::function<void(Player&)> into;
    } cases[] = {
        {"stopped", [](Player&) {}},
        {"paused, the renderer holding its first picture", [](Player& p) { p.cue(); }},
        {"running, the renderer waiting for the clock",
         [](Player& p) {
             p.cue();
             p.runTo(100);
             ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 2; }));
         }},
        {"running, the renderer playing out its last picture",
         [](Player& p) {
             p.cue();
             p.runTo(300); // picture 7 of 8 is the last; its end is 320 ms
             ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 7; }));
         }},
        {"paused after running",
         [](Player& p) {
             p.cue();
             p.runTo(100);
             ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == 2; }));
             ASSERT_EQ(p.graph->Pause(), S_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player p(8);
        c.into(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto t0 = SteadyClock::now();
        EXPECT_EQ(p.graph->Stop(), S_OK);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t0).count();
        EXPECT_LT(ms, 200);
        FilterState state;
        EXPECT_EQ(p.graph->GetState(0, state), S_OK);
        EXPECT_EQ(state, FilterState::Stopped);
        // Stopped for good: nothing shows any more.
        const std::size_t shown = p.outputs.log->size();
        p.clock->advance(10'000 * kMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(p.outputs.log->size(), shown);
    }
}

TEST(Playback, StopWhenReadyCuesTheFirstPictureThenStops) {
    Player p(20);
    EXPECT_EQ(p.graph->StopWhenReady(), S_OK);
    FilterState state;
    EXPECT_EQ(p.graph->GetState(0, state), S_OK);
    EXPECT_EQ(state, FilterState::Stopped);
    EXPECT_EQ(p.pictures(), Range(0, 0)) << "the first picture is shown before the stop";
}

TEST(Playback, ARunningGraphPausesForASeekFromAnotherThreadWithoutLosingTheClock) {
    // Seeks in a row while the clock runs: each lands, the graph keeps
    // running and the pictures after each seek start at its position.
    Player p(500);
    p.cue();
    p.runTo(0);
    for (int to : {3000, 1000, 15000, 500}) {
        SCOPED_TRACE(to);
        REFERENCE_TIME pos = to * kMs;
        const std::size_t before = p.outputs.log->size();
        ASSERT_EQ(p.graph->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
        p.clock->advance(10 * kMs + 50 * kMs); // two pictures on
        ASSERT_TRUE(WaitUntil([&] { return p.outputs.log->last() == to / 40 + 1; }));
        const auto all = p.pictures();
        ASSERT_GT(all.size(), before);
        EXPECT_EQ(all[before], to / 40);
        FilterState state;
        p.graph->GetState(0, state);
        EXPECT_EQ(state, FilterState::Running);
    }
}

namespace {

class OneOutput final : public CBaseFilter {
public:
    OneOutput() : CBaseFilter("{FA4E0000-0000-4000-8000-0000000000C2}"_guid, "One Output") {
        out = addPin(PinDirection::Output, "Out");
    }
    std::vector<MediaType> outputTypes(const CPin*) const override { return {FakeType("AAAA")}; }
    CPin* out;
};

// Takes one sample and keeps the streaming thread until stopped.
class StuckSink final : public CBaseFilter {
public:
    StuckSink() : CBaseFilter("{FA4E0000-0000-4000-8000-0000000000C3}"_guid, "Stuck Sink") {
        addPin(PinDirection::Input, "In");
    }
    HRESULT onReceive(CPin*, const SamplePtr&) override {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return isStopping(); });
        return S_FALSE;
    }

protected:
    void onStopping() override {
        std::lock_guard lock(m_);
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
};

} // namespace

TEST(Playback, AnOutputQueueHoldsAboutASecondWhenBoundedByDuration) {
    struct Case {
        REFERENCE_TIME maxDuration;
        int accepted; // pushes that return while the chain behind is stuck
    } cases[] = {
        {0, 1 + 48},          // by count only: one in flight, 48 queued
        {10'000'000, 1 + 11}, // 100 ms samples: a second spans 11 of them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDuration);
        auto graph = std::make_shared<CFilterGraph>();
        auto source = std::make_shared<OneOutput>();
        auto sink = std::make_shared<StuckSink>();
        graph->AddFilter(source, "source");
        graph->AddFilter(sink, "sink");
        ASSERT_EQ(graph->ConnectDirect(source->pins()[0], sink->pins()[0], nullptr), S_OK);
        ASSERT_EQ(graph->Pause(), S_OK);
        std::atomic<int> pushed{0};
        {
            COutputQueue queue(source->out, 48, {}, c.maxDuration);
            std::thread producer([&] {
                for (int i = 0; i < 100; ++i) {
                    auto s = std::make_shared<MediaSample>();
                    s->start = i * 1'000'000LL;
                    s->stop = s->start + 1'000'000;
                    if (!queue.push(s))
                        return;
                    ++pushed;
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(pushed.load(), c.accepted);
            graph->Stop(); // the sink lets go, the queue's thread ends
            queue.abort();
            producer.join();
        }
    }
}
