// The filter graph with fake filters: connecting, intelligent connect,
// states, completion over several sinks, errors and their reasons, seeking
// and who keeps whom alive.

#include "GraphFakes.h"
#include "mediagraph/DecoderPreferences.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/GraphEditing.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace zevlo;
using namespace zevlo::test;

namespace {

// Builds the graph inside a shared_ptr so a test can hold a weak_ptr to it and compare it with the
// pointer a filter's graph() returns.
std::shared_ptr<CFilterGraph> NewGraph() {
    return std::make_shared<CFilterGraph>();
}

// Gives nullptr for an index past the end of the filter's pin list instead of reading out of
// range, so a missing pin turns into a failed comparison rather than a crash.
PinPtr PinOf(const FilterPtr& f, std::size_t index) {
    auto all = f->pins();
    return index < all.size() ? all[index] : nullptr;
}

// Keeps the event code and only the first parameter, which carries the failure code of
// EC_ERRORABORT; the second parameter is read and dropped.
struct Event {
    long code;
    std::intptr_t p1;
};

// The events that arrive within the time, in order.
std::vector<Event> EventsWithin(IMediaEvent& events, int ms) {
    // Polls with a 20 ms wait per call until the deadline passes, so the call always takes about
    // ms milliseconds even when no event comes; the tests use it to show that an event did not
    // arrive in that window.
    std::vector<Event> got;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        // Calls that do not return S_OK (nothing within 20 ms) add nothing; only delivered events
        // are kept.
        if (events.GetEvent(code, p1, p2, 20) == S_OK)
            got.push_back({code, p1});
    }
    return got;
}

// Waits for the first event with this code; nothing when it does not come.
std::optional<Event> WaitFor(IMediaEvent& events, long wanted, int ms = 5000) {
    // Events with other codes that arrive first are taken from the queue and thrown away, so a
    // later EventsWithin sees only what follows the wanted event.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        if (events.GetEvent(code, p1, p2, 20) == S_OK && code == wanted)
            return Event{code, p1};
    }
    return std::nullopt;
}

// Class ids for the fake converters; only their identity matters, as they are compared with
// classId() of the filters found in a connected chain.
const Guid kConvA = "{FA4E0000-0000-4000-8000-0000000000B1}"_guid;
const Guid kConvB = "{FA4E0000-0000-4000-8000-0000000000B2}"_guid;
const Guid kConvC = "{FA4E0000-0000-4000-8000-0000000000B3}"_guid;

// Makes a transform-category registration whose factory builds a PassThrough that accepts subtype
// in and offers out, carrying clsid so the walk in the intelligent-connect test can tell which
// class was inserted; the lambda copies the two string pointers, so they must outlive it (string
// literals here).
ClassInfo Converter(const Guid& clsid, const char* in, const char* out, std::uint32_t merit) {
    return {clsid, "Converter", CATEGORY_Transform, merit, [=] {
                return std::static_pointer_cast<IUnknown>(
                    std::make_shared<PassThrough>(clsid, in, out));
            }};
}

} // namespace

// A refused direct connection must leave the graph and both pins unchanged; an accepted one must
// give both ends the same media type.
TEST(Graph, DirectConnectionAgreesOnATypeOrAddsNothing) {
    auto graph = NewGraph();
    auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")});
    auto good = std::make_shared<CountingSink>("AAAA");
    auto wrong = std::make_shared<CountingSink>("BBBB");
    ASSERT_EQ(graph->AddFilter(source, "source"), S_OK);
    ASSERT_EQ(graph->AddFilter(good, "good"), S_OK);
    ASSERT_EQ(graph->AddFilter(wrong, "wrong"), S_OK);

    // The wrong sink takes only BBBB, so no type is agreed; the checks after it prove no filter
    // was added and the source pin stayed free.
    EXPECT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(wrong, 0), nullptr),
              VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(graph->EnumFilters().size(), 3u);
    EXPECT_EQ(PinOf(source, 0)->connectedTo(), nullptr);

    // Direct connection goes through no other filter, so the agreed subtype must be the source's
    // own AAAA on both ends.
    ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(good, 0), nullptr), S_OK);
    MediaType a, b;
    ASSERT_EQ(PinOf(source, 0)->connectionMediaType(a), S_OK);
    ASSERT_EQ(PinOf(good, 0)->connectionMediaType(b), S_OK);
    EXPECT_EQ(a.subtype, Guid::fromFourCC("AAAA"));
    EXPECT_EQ(b.subtype, a.subtype);
    EXPECT_EQ(PinOf(good, 0)->connectedTo(), PinOf(source, 0));
    // One connection per pin.
    EXPECT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(wrong, 0), nullptr),
              VFW_E_ALREADY_CONNECTED);
    // Each end is disconnected on its own call; the check after it shows the sink's pin is free
    // again.
    EXPECT_EQ(graph->Disconnect(PinOf(good, 0)), S_OK);
    EXPECT_EQ(graph->Disconnect(PinOf(source, 0)), S_OK);
    EXPECT_EQ(PinOf(good, 0)->connectedTo(), nullptr);
}

// Each case registers its own converters and an optional preference, connects an AAAA source to a
// BBBB sink intelligently, then checks which classes ended up between them.
TEST(Graph, IntelligentConnectPrefersThePreferenceThenMeritAndFailsCleanly) {
    struct Case {
        const char* name;
        std::vector<ClassInfo> converters;
        std::optional<Guid> preferred; // for subtype AAAA
        std::vector<Guid> chain;       // classes inserted in order; empty: no connection
    };
    // Merit alone picks B over A in the first case; with A set as the AAAA preference, A wins
    // although B has the higher merit; MERIT_DO_NOT_USE keeps a registered class out of
    // intelligent connect entirely.
    const std::vector<Case> cases = {
        {"higher merit wins",
         {Converter(kConvA, "AAAA", "BBBB", MERIT_NORMAL),
          Converter(kConvB, "AAAA", "BBBB", MERIT_PREFERRED)},
         std::nullopt,
         {kConvB}},
        {"the preference beats merit",
         {Converter(kConvA, "AAAA", "BBBB", MERIT_NORMAL),
          Converter(kConvB, "AAAA", "BBBB", MERIT_PREFERRED)},
         kConvA,
         {kConvA}},
        {"a chain of two",
         {Converter(kConvA, "AAAA", "CCCC", MERIT_NORMAL),
          Converter(kConvC, "CCCC", "BBBB", MERIT_NORMAL)},
         std::nullopt,
         {kConvA, kConvC}},
        {"a filter only added by name is never inserted",
         {Converter(kConvA, "AAAA", "BBBB", MERIT_DO_NOT_USE)},
         std::nullopt,
         {}},
        {"no filter that converts",
         {Converter(kConvA, "AAAA", "CCCC", MERIT_NORMAL)},
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The overrides are held per iteration so each case's registrations belong only to that
        // case's scope.
        std::vector<std::unique_ptr<ScopedClassOverride>> registered;
        for (const auto& info : c.converters)
            registered.push_back(std::make_unique<ScopedClassOverride>(info));
        CDecoderPreferences prefs;
        // Stored preferences are cleared before the case sets its own and again right after
        // Connect, so no preference carries into the next case or another test.
        CDecoderPreferences::ClearAll();
        // The preference is keyed by the source's subtype AAAA, the type that needs converting.
        if (c.preferred)
            prefs.SetPreferredClsid(Guid::fromFourCC("AAAA"), &*c.preferred);

        auto graph = NewGraph();
        auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")});
        auto sink = std::make_shared<CountingSink>("BBBB");
        graph->AddFilter(source, "source");
        graph->AddFilter(sink, "sink");
        // Connect, unlike ConnectDirect, may insert registered filters between the two pins.
        const HRESULT hr = graph->Connect(PinOf(source, 0), PinOf(sink, 0));
        CDecoderPreferences::ClearAll();

        const auto filters = graph->EnumFilters();
        // A failed intelligent connect must report VFW_E_CANNOT_CONNECT, leave only the two
        // filters added by the test and keep the source pin free.
        if (c.chain.empty()) {
            EXPECT_EQ(hr, VFW_E_CANNOT_CONNECT);
            EXPECT_EQ(filters.size(), 2u) << "tried filters stay behind";
            EXPECT_EQ(PinOf(source, 0)->connectedTo(), nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        // Walk the chain from the source to the sink.
        std::vector<Guid> walked;
        // Starts at the filter behind the source's output and follows each converter's pin 1, its
        // output, until the sink is reached; for the chain of two this yields {kConvA, kConvC} and
        // a graph of four filters.
        PinPtr at = PinOf(source, 0)->connectedTo();
        while (at && at->owner() != sink) {
            walked.push_back(at->owner()->classId());
            at = PinOf(at->owner(), 1)->connectedTo();
        }
        EXPECT_EQ(walked, c.chain);
        EXPECT_EQ(filters.size(), 2u + c.chain.size());
    }
}

// Pause and Run must reach every filter on a connected chain but not an unconnected one, and a
// filter that fails to start must leave the whole graph stopped with a reason.
TEST(Graph, StatesReachEveryConnectedFilterAndAFailedStartStopsAll) {
    auto graph = NewGraph();
    auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")}, 1);
    auto sink = std::make_shared<CountingSink>("AAAA");
    auto idle = std::make_shared<CountingSink>("AAAA");
    graph->AddFilter(source, "source");
    graph->AddFilter(sink, "sink");
    graph->AddFilter(idle, "idle");
    ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), S_OK);

    FilterState state;
    ASSERT_EQ(graph->Pause(), S_OK);
    // A timeout of 0 asks for the state without waiting; the return value is not checked here.
    graph->GetState(0, state);
    EXPECT_EQ(state, FilterState::Paused);
    EXPECT_EQ(source->state(), FilterState::Paused);
    EXPECT_EQ(sink->state(), FilterState::Paused);
    EXPECT_EQ(source->runs, 0) << "a paused source does not push";

    ASSERT_EQ(graph->Run(), S_OK);
    graph->GetState(0, state);
    EXPECT_EQ(state, FilterState::Running);
    EXPECT_EQ(source->state(), FilterState::Running);
    EXPECT_EQ(sink->state(), FilterState::Running);
    // The idle sink was added but never connected, so state changes do not reach it.
    EXPECT_EQ(idle->state(), FilterState::Stopped) << "an unconnected filter stays idle";
    // Filters cannot join or be connected while the graph runs.
    EXPECT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(idle, 0), nullptr), VFW_E_NOT_STOPPED);

    ASSERT_EQ(graph->Stop(), S_OK);
    graph->GetState(0, state);
    EXPECT_EQ(state, FilterState::Stopped);
    EXPECT_EQ(source->state(), FilterState::Stopped);
    EXPECT_EQ(sink->state(), FilterState::Stopped);

    // A filter that cannot start: the run fails, nothing is left running,
    // and the graph says why.
    source->failStart = VFW_E_CODEC_NOT_FOUND;
    // Run returns the failing filter's own code rather than a generic one.
    EXPECT_EQ(graph->Run(), VFW_E_CODEC_NOT_FOUND);
    graph->GetState(0, state);
    EXPECT_EQ(state, FilterState::Stopped);
    EXPECT_EQ(sink->state(), FilterState::Stopped);
    std::string why;
    EXPECT_EQ(graph->GetErrorText(why), S_OK);
    // The reason is the name given to AddFilter, a colon, then the filter's text.
    EXPECT_EQ(why, "source: cannot start");

    // A graph without anything at the end of a chain never completes.
    auto lonely = NewGraph();
    auto alone = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")});
    lonely->AddFilter(alone, "alone");
    EXPECT_EQ(lonely->Run(), VFW_E_NOT_CONNECTED);
}

// One source with three AAAA output pins feeds three sinks; EC_COMPLETE must come exactly once,
// and only after the last sink has ended.
TEST(Graph, CompletesOnceWhenEverySinkHasEnded) {
    auto graph = NewGraph();
    auto source = std::make_shared<PushSource>(
        std::vector<MediaType>{FakeType("AAAA"), FakeType("AAAA"), FakeType("AAAA")}, 3);
    std::vector<std::shared_ptr<CountingSink>> sinks;
    graph->AddFilter(source, "source");
    for (int i = 0; i < 3; ++i) {
        sinks.push_back(std::make_shared<CountingSink>("AAAA"));
        graph->AddFilter(sinks.back(), "sink " + std::to_string(i));
        // Pin i of the source goes to sink i, so each sink gets its own stream.
        ASSERT_EQ(graph->ConnectDirect(PinOf(source, static_cast<std::size_t>(i)),
                                       PinOf(sinks.back(), 0), nullptr),
                  S_OK);
    }
    // The held sink receives its samples but does not end until release(), which keeps the graph
    // waiting on it.
    sinks[2]->hold = true; // the last one ends only when let go
    ASSERT_EQ(graph->Run(), S_OK);

    // Two of three sinks ended: no completion yet.
    QDeadlineTimer deadline(5000);
    // Polls every 5 ms for up to 5 s until the two free sinks report their end.
    while (!(sinks[0]->ended && sinks[1]->ended) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(sinks[0]->ended && sinks[1]->ended);
    // A 200 ms window in which no EC_COMPLETE may arrive while sink 2 is still held.
    for (const Event& e : EventsWithin(*graph, 200))
        EXPECT_NE(e.code, EC_COMPLETE) << "completed before every sink ended";
    // Stop when ready waits for the streams still under way.
    EXPECT_EQ(graph->StopWhenReady(), S_FALSE);

    sinks[2]->release();
    // WaitFor consumes the completion event, so the window after it checks that no second one
    // follows.
    ASSERT_TRUE(WaitFor(*graph, EC_COMPLETE)) << "no completion after the last sink ended";
    for (const Event& e : EventsWithin(*graph, 200))
        EXPECT_NE(e.code, EC_COMPLETE) << "completed twice";
    // Each sink got all three samples of its own stream.
    for (const auto& s : sinks)
        EXPECT_EQ(s->received, 3);
    // With every stream ended, StopWhenReady now answers S_OK and the graph is stopped.
    EXPECT_EQ(graph->StopWhenReady(), S_OK);
    FilterState state;
    graph->GetState(0, state);
    EXPECT_EQ(state, FilterState::Stopped);
}

// A sink failing mid-stream must raise EC_ERRORABORT carrying its code, keep the graph from
// completing, and have its reason reported instead of the source's.
TEST(Graph, AStreamingErrorAbortsWithTheFirstReason) {
    struct Case {
        const char* name;
        HRESULT failWith;
        const char* reason; // what GetErrorText answers
    };
    // An errno-based code is reported with the system's message for it, a graph code by its
    // symbolic name; both are prefixed with the filter name.
    const Case cases[] = {
        {"a full disk, in the system's words", HResultFromErrno(ENOSPC),
         "sink: No space left on device"},
        {"a code of the graph, by its name", VFW_E_INVALID_FILE_FORMAT,
         "sink: VFW_E_INVALID_FILE_FORMAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = NewGraph();
        auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")}, 10);
        auto sink = std::make_shared<CountingSink>("AAAA");
        // The sink takes two samples and then fails with failWith, which is why received is 2 and
        // ended stays false.
        sink->failAfter = 2;
        sink->failWith = c.failWith;
        graph->AddFilter(source, "source");
        graph->AddFilter(sink, "sink");
        ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), S_OK);
        std::string why;
        // Before any run there is no reason: S_FALSE and an empty string.
        EXPECT_EQ(graph->GetErrorText(why), S_FALSE);
        EXPECT_TRUE(why.empty());

        ASSERT_EQ(graph->Run(), S_OK);
        const auto abort = WaitFor(*graph, EC_ERRORABORT);
        ASSERT_TRUE(abort) << "the failure was not reported";
        // The first event parameter carries the HRESULT the sink failed with.
        EXPECT_EQ(abort->p1, c.failWith);
        // The sink's reason, not the source's that saw the failure second.
        EXPECT_EQ(graph->GetErrorText(why), S_OK);
        EXPECT_EQ(why, c.reason);
        for (const Event& e : EventsWithin(*graph, 150))
            EXPECT_NE(e.code, EC_COMPLETE) << "a failed graph completed";
        EXPECT_FALSE(sink->ended);
        EXPECT_EQ(sink->received, 2);
        graph->Stop();

        // A new run starts without the old reason.
        sink->failAfter = -1;
        // failAfter of -1 turns the failure off; after a clean run GetErrorText gives S_FALSE
        // again, so starting a run drops the previous reason.
        ASSERT_EQ(graph->Run(), S_OK);
        ASSERT_TRUE(WaitFor(*graph, EC_COMPLETE));
        EXPECT_EQ(graph->GetErrorText(why), S_FALSE);
        graph->Stop();
    }
}

TEST(Graph, SeekingIsForwardedUpstreamToTheSource) {
    // Registering an AAAA to BBBB converter makes Connect insert it, so the sink is not connected
    // to the source directly.
    ScopedClassOverride conv(Converter(kConvA, "AAAA", "BBBB", MERIT_NORMAL));
    auto graph = NewGraph();
    auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")});
    auto sink = std::make_shared<CountingSink>("BBBB");
    // REFERENCE_TIME counts 100 ns units, so this duration is 12.3 s; 20'000'000 and 60'000'000
    // below are 2 s and 6 s.
    source->seeking().duration = 123'000'000;
    graph->AddFilter(source, "source");
    graph->AddFilter(sink, "sink");
    ASSERT_EQ(graph->Connect(PinOf(source, 0), PinOf(sink, 0)), S_OK);

    // The converter's output pin answers for the source behind it.
    PinPtr converterOut = PinOf(sink, 0)->connectedTo();
    ASSERT_TRUE(converterOut);
    ASSERT_NE(converterOut->owner(), source);
    // Seeking is asked of the converter's output pin, which has no position of its own; the values
    // must come from and go to the source.
    auto seeking = query<IMediaSeeking>(converterOut);
    ASSERT_TRUE(seeking);
    REFERENCE_TIME d = 0, pos = 0;
    EXPECT_EQ(seeking->GetDuration(d), S_OK);
    EXPECT_EQ(d, 123'000'000);
    REFERENCE_TIME start = 20'000'000, stop = 60'000'000;
    EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                    AM_SEEKING_AbsolutePositioning),
              S_OK);
    EXPECT_EQ(source->seeking().current, 20'000'000);
    EXPECT_EQ(source->seeking().stop, 60'000'000);

    // And so does the graph.
    start = 30'000'000;
    // A null stop pointer with flags 0 changes only the start; the source's current position
    // follows.
    EXPECT_EQ(graph->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    EXPECT_EQ(source->seeking().current, 30'000'000);
    EXPECT_EQ(graph->GetCurrentPosition(pos), S_OK);
    EXPECT_EQ(pos, 30'000'000);
    EXPECT_EQ(graph->GetDuration(d), S_OK);
    EXPECT_EQ(d, 123'000'000);
}

// Inserting a filter before the sink's input must put it between feed and sink, directly or with a
// converter, and a failed insertion leaves both the feed output and the sink input unconnected.
TEST(Graph, AFilterGoesBeforeAPinDirectlyOrIntelligentlyAndAFailureLeavesBothEndsFree) {
    // source (AAAA) -> feed (AAAA to the sink's type) -> sink; the filter
    // inserted before the sink takes the sink's type and gives its own. A
    // sink of BBBB then needs the registered CCCC to BBBB converter.
    ScopedClassOverride conv(Converter(kConvB, "CCCC", "BBBB", MERIT_NORMAL));
    struct Case {
        const char *name, *sinkType, *insertedGives;
        bool direct, works;
        std::size_t filters; // in the graph afterwards
    };
    // Direct with DDDD: the inserted filter fits both ends, four filters. Intelligent with BBBB:
    // the inserted filter gives CCCC, so the registered CCCC to BBBB converter joins, five
    // filters. Direct with BBBB: nothing fits without the converter, so it fails with four filters
    // left.
    const Case cases[] = {
        {"direct", "DDDD", "DDDD", true, true, 4},
        {"intelligent, through a converter", "BBBB", "CCCC", false, true, 5},
        {"direct, where only a converter fits", "BBBB", "CCCC", true, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto graph = NewGraph();
        auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")});
        // feed and inserted are built directly rather than from the registry; only kConvB is
        // registered, so only it can be added by intelligent connect.
        auto feed = std::make_shared<PassThrough>(kConvA, "AAAA", c.sinkType);
        auto sink = std::make_shared<CountingSink>(c.sinkType);
        auto inserted = std::make_shared<PassThrough>(kConvC, c.sinkType, c.insertedGives);
        graph->AddFilter(source, "source");
        graph->AddFilter(feed, "feed");
        graph->AddFilter(sink, "sink");
        // The sink's pin is not connected yet, so there is nothing to insert before: the call
        // fails and adds no filter.
        EXPECT_EQ(InsertFilterBefore(graph, inserted, PinOf(sink, 0), "inserted", c.direct),
                  VFW_E_NOT_CONNECTED);
        EXPECT_EQ(graph->EnumFilters().size(), 3u);
        ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(feed, 0), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(PinOf(feed, 1), PinOf(sink, 0), nullptr), S_OK);

        const HRESULT hr =
            InsertFilterBefore(graph, inserted, PinOf(sink, 0), "inserted", c.direct);
        EXPECT_EQ(graph->EnumFilters().size(), c.filters);
        // The old link from feed to sink is not restored after a failure; both ends stay free
        // while the inserted filter remains in the graph.
        if (!c.works) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_EQ(PinOf(feed, 1)->connectedTo(), nullptr);
            EXPECT_EQ(PinOf(sink, 0)->connectedTo(), nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(PinOf(inserted, 0)->connectedTo(), PinOf(feed, 1));
        PinPtr intoSink = PinOf(sink, 0)->connectedTo();
        ASSERT_TRUE(intoSink);
        // Directly, the inserted output feeds the sink; otherwise a converter sits between them,
        // its input pin 0 taking the inserted filter's output.
        if (c.direct)
            EXPECT_EQ(intoSink, PinOf(inserted, 1));
        else
            EXPECT_EQ(PinOf(intoSink->owner(), 0)->connectedTo(), PinOf(inserted, 1));
        // The samples now flow through it.
        ASSERT_EQ(graph->Run(), S_OK);
        ASSERT_TRUE(WaitFor(*graph, EC_COMPLETE));
        graph->Stop();
        EXPECT_EQ(sink->received, 5);
    }
}

// Ownership runs from pin to filter, and from graph to filter, never from filter to graph.
TEST(Graph, APinKeepsItsFilterAliveAndAFilterDoesNotKeepItsGraph) {
    PinPtr pin;
    std::weak_ptr<IBaseFilter> filterAlive;
    std::weak_ptr<CFilterGraph> graphAlive;
    {
        auto graph = NewGraph();
        auto source = std::make_shared<PushSource>(std::vector<MediaType>{FakeType("AAAA")});
        auto sink = std::make_shared<CountingSink>("AAAA");
        graph->AddFilter(source, "source");
        graph->AddFilter(sink, "sink");
        ASSERT_EQ(graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr), S_OK);
        pin = PinOf(sink, 0);
        filterAlive = sink;
        graphAlive = graph;
        // While the graph lives, the filter's graph() points to the same object the test created.
        EXPECT_EQ(sink->graph(), std::static_pointer_cast<IFilterGraph>(graph));
    }
    // The graph is gone although its filter lives on in the pin.
    EXPECT_TRUE(graphAlive.expired());
    ASSERT_FALSE(filterAlive.expired());
    FilterPtr owner = pin->owner();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->name(), "sink");
    // Once the graph is gone the filter reports no graph and its pin no peer.
    EXPECT_EQ(owner->graph(), nullptr);
    EXPECT_EQ(pin->connectedTo(), nullptr) << "the graph breaks its connections when it goes";
    // The pin and the owner pointer taken from it were the last strong references; once both are
    // reset the filter expires.
    owner.reset();
    pin.reset();
    EXPECT_TRUE(filterAlive.expired()) << "nothing else keeps the filter";
}
