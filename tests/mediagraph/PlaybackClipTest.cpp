// Playback of generated clips (frame counter in the picture, a click at each
// whole second of the sound) through a graph built by RenderFile, on the
// test's own sound device: real-time pace, sound in step with the pictures,
// a seek that shows its position next, the end, and pictures at their pace
// without a sound device. A stalled network read ends with the stop.

#include "PlaybackFakes.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/ReferenceClock.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/filters/Renderers.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TestSoundDevice.h"

#include <QFile>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zevlo;
using namespace zevlo::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Sample rate shared by the generated clips, the click search and the check that the sound plays
// at one device second per second of samples.
constexpr int kRate = 48000;

// Generation failure is only an EXPECT, so the path is returned either way and the later steps of
// the test report what went wrong.
std::string MakeClip(const char* name, double seconds) {
    tools::GeneratorOptions opt;
    opt.output = (TestHome() + "/" + name).toStdString();
    opt.width = 320;
    opt.height = 240;
    opt.duration = seconds;
    opt.frameCounter = true;
    opt.clicks = true;
    opt.sampleRate = kRate;
    opt.quiet = true;
    std::string error;
    EXPECT_TRUE(tools::GenerateMedia(opt, error)) << error;
    return opt.output;
}

// Converts any steady-clock duration to fractional seconds for the fits and tolerances below.
double Seconds(SteadyClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Returns the first filter in the graph whose dynamic type is T, or null when there is none, so
// callers must check the result.
template <class T> std::shared_ptr<T> FindFilter(IGraphBuilder& graph) {
    for (const auto& f : graph.EnumFilters())
        if (auto t = std::dynamic_pointer_cast<T>(f))
            return t;
    return nullptr;
}

// Polls GetEvent with a 10 ms wait until the wanted code arrives or the deadline passes; any other
// event read on the way is consumed and lost.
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

// How fast pictures came against their own times: wall seconds per media
// second over the pictures after the first second (a least-squares slope).
double PaceOf(const std::vector<Shown>& shown) {
    // x is media seconds (picture number / 25) and y is wall seconds since the first shown
    // picture. The constant offset of y leaves the slope unchanged, so pictures 25..149 shown
    // exactly on time give a slope of 1.0.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Shown& s : shown) {
        if (s.picture < 25)
            continue;
        const double x = static_cast<double>(s.picture) / 25.0;
        const double y = Seconds(s.wall - shown.front().wall);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // This needs more than 10 points past the first second, otherwise it returns 0.0, which then
    // fails the 1.0 ± 0.05 checks.
    return n > 10 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
}

} // namespace

TEST(PlaybackClip, PlaysInRealTimeWithTheClicksInStepWithThePictures) {
    RegisterInstalledFilters();
    const std::string clip = MakeClip("sync.ts", 6.0);
    struct Case {
        const char* name;
        // Both the pause moment and its length are wall milliseconds; for example, 2500 and 600
        // pause 2.5 s after Run for 0.6 s.
        int pauseAt; // wall ms after Run; 0: no pause
        int pauseFor;
    } cases[] = {{"straight through", 0, 0}, {"with a pause", 2500, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSoundDevice device(TestSoundDevice::Pace::RealTime);
        RecordingOutputs outputs;
        // Picture numbers come from the counter drawn into each generated picture, not from pts,
        // so a wrong picture shows up as a wrong number.
        outputs.log->readCounter = true;
        // Written only by the watch thread until it is joined, then read for the fit of the sound
        // line.
        std::vector<std::pair<SteadyClock::time_point, std::int64_t>> steps; // sound played by when
        AVSampleFormat recorded = AV_SAMPLE_FMT_NONE; // as the device was set up: packed
        // Origin of the fitted sound line and of the picture times compared with it: Run, or the
        // second Run after the pause.
        SteadyClock::time_point resumed;
        {
            auto graph = std::make_shared<CFilterGraph>();
            ASSERT_EQ(graph->RenderFile(clip), S_OK);
            auto sound = FindFilter<CAudioRenderer>(*graph);
            ASSERT_TRUE(sound && FindFilter<CVideoRenderer>(*graph));
            ASSERT_TRUE(sound->hasDevice());
            MediaType mt;
            // The connected format decides how the recording is decoded below; only 2-channel S16
            // or float, planar or packed, is accepted.
            ASSERT_EQ(sound->pins()[0]->connectionMediaType(mt), S_OK);
            ASSERT_EQ(mt.audio.channels, 2);
            recorded = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(mt.audio.sampleFormat));
            ASSERT_TRUE(recorded == AV_SAMPLE_FMT_S16 || recorded == AV_SAMPLE_FMT_FLT);
            // Waiting for Paused lets the graph preroll before the sync source is checked and Run
            // is timed.
            ASSERT_EQ(graph->Pause(), S_OK);
            FilterState state;
            ASSERT_EQ(graph->GetState(5000, state), S_OK);
            EXPECT_EQ(std::dynamic_pointer_cast<CSystemClock>(graph->GetSyncSource()), nullptr)
                << "with a sound device the sound is the clock";

            // The sound played, as the device reports it, over time.
            std::atomic<bool> done{false};
            // Every 1 ms it samples the device's played count and logs only changes, giving (wall
            // time, samples played) steps.
            std::thread watch([&] {
                std::int64_t last = -1;
                while (!done) {
                    const std::int64_t played = sound->playedSamples();
                    if (played != last) {
                        steps.emplace_back(SteadyClock::now(), played);
                        last = played;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            outputs.log->played = [sound] { return sound->playedSamples(); };
            const auto t0 = SteadyClock::now();
            resumed = t0;
            ASSERT_EQ(graph->Run(), S_OK);
            // While paused, at most one more picture may appear, allowing for one that was already
            // on its way at the Pause call.
            if (c.pauseAt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseAt));
                ASSERT_EQ(graph->Pause(), S_OK);
                const std::size_t shownThen = outputs.log->size();
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseFor));
                EXPECT_LE(outputs.log->size(), shownThen + 1) << "pictures went on while paused";
                resumed = SteadyClock::now();
                ASSERT_EQ(graph->Run(), S_OK);
            }
            const bool completed = WaitForEvent(*graph, EC_COMPLETE, 20000);
            const double took = Seconds(SteadyClock::now() - t0);
            // The watch thread is stopped and joined before the ASSERT, because leaving the scope
            // with a joinable std::thread would terminate the process.
            done = true;
            watch.join();
            ASSERT_TRUE(completed) << "no EC_COMPLETE at the end";
            // The expected run time includes the pause: 6.6 s with it gives bounds from 6.27 s to
            // 8.58 s.
            const double length = 6.0 + c.pauseFor / 1000.0;
            EXPECT_GT(took, length * 0.95);
            EXPECT_LT(took, length * 1.3);
            graph->Stop();
        }
        const auto shown = outputs.log->all();
        ASSERT_GT(shown.size(), 100u);
        if (c.pauseAt == 0) {
            EXPECT_NEAR(PaceOf(shown), 1.0, 0.05) << "pictures at 1.0x";
        }
        // 6 s at 25 pictures per second means pictures 0 to 149 must all be reached, in strictly
        // increasing order.
        EXPECT_EQ(shown.front().picture, 0);
        EXPECT_EQ(shown.back().picture, 149);
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_GT(shown[i].picture, shown[i - 1].picture) << "out of order or again";

        // When each sample was heard: a line through the device's reports
        // (since the resume, when there was a pause).
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        // Reports with nothing played yet, or from the first 100 ms after the origin, are left out
        // of the fit; with a pause, so is everything before the resume.
        for (const auto& [when, played] : steps) {
            if (played <= 0 || when < resumed + std::chrono::milliseconds(100))
                continue;
            const double x = static_cast<double>(played), y = Seconds(when - resumed);
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        ASSERT_GT(n, 10);
        // The slope is wall seconds per sample, so at real time slope × 48000 is 1.0. The offset
        // is the line's wall time at sample 0.
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double offset = (sy - slope * sx) / n;
        EXPECT_NEAR(slope * kRate, 1.0, 0.05) << "the sound at 1.0x";

        // The clicks in what the device got, and the picture of each whole
        // second: shown when its click was heard.
        const QByteArray raw = device.recording();
        // Bytes per interleaved 2-channel frame: 4 for S16 and 8 for float.
        const int frameBytes = 2 * av_get_bytes_per_sample(recorded);
        ASSERT_GT(raw.size(), 5 * kRate * frameBytes);
        // Only the first sample of each frame, the first channel, is taken into the mono signal
        // used to find the clicks.
        std::vector<float> mono(static_cast<std::size_t>(raw.size() / frameBytes));
        for (std::size_t i = 0; i < mono.size(); ++i) {
            const char* at = raw.constData() + i * static_cast<std::size_t>(frameBytes);
            if (recorded == AV_SAMPLE_FMT_FLT) {
                std::memcpy(&mono[i], at, 4);
            } else {
                std::int16_t v;
                std::memcpy(&v, at, 2);
                // Scales 16-bit samples to the float range from -1 to 1.
                mono[i] = static_cast<float>(v) / 32768.0f;
            }
        }
        const auto clicks =
            tools::FindClicks(mono.data(), static_cast<std::int64_t>(mono.size()), kRate);
        ASSERT_GE(clicks.size(), 4u);
        int compared = 0;
        for (std::int64_t click : clicks) {
            // Rounds the click's sample index to the nearest whole second; for example, (96100 +
            // 24000) / 48000 gives 2.
            const std::int64_t second = (click + kRate / 2) / kRate;
            // Clicks from before the pause were heard on a different line than the one fitted
            // after the resume.
            if (c.pauseAt > 0 && second < 4)
                continue; // before the pause: another line
            for (const Shown& sh : shown) {
                // Picture second × 25 is the first picture of that second, the one drawn when its
                // click sounds.
                if (sh.picture != second * 25)
                    continue;
                const double heard = offset + slope * static_cast<double>(click);
                const double seen = Seconds(sh.wall - resumed);
                // The picture must appear within 40 ms, one picture's length, of the wall time the
                // fitted line gives for the click's sample.
                EXPECT_NEAR(seen, heard, 0.040) << "the click of second " << second;
                ++compared;
            }
        }
        EXPECT_GE(compared, 2);
    }
}

TEST(PlaybackClip, ASeekShowsItsPositionNextAndNothingFromBefore) {
    RegisterInstalledFilters();
    const std::string clip = MakeClip("seek.ts", 10.0);
    TestSoundDevice device(TestSoundDevice::Pace::RealTime);
    RecordingOutputs outputs;
    outputs.log->readCounter = true;
    auto graph = std::make_shared<CFilterGraph>();
    ASSERT_EQ(graph->RenderFile(clip), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    // Waits for a visible picture so that the seek is made while the graph is running and showing
    // pictures.
    ASSERT_TRUE(WaitUntil([&] { return outputs.log->last() >= 10; }));
    // 7.3 s in 100 ns units.
    REFERENCE_TIME to = 73'000'000;
    ASSERT_EQ(graph->SetPositions(&to, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return outputs.log->last() >= 190; }));
    graph->Stop();

    const auto shown = outputs.log->all();
    std::size_t first = 0;
    // Pictures under 100 count as coming before the seek, since it was issued soon after picture
    // 10.
    while (first < shown.size() && shown[first].picture < 100)
        ++first;
    ASSERT_LT(first, shown.size());
    // 7.3 s lies in picture 182 (7.28 to 7.32 s).
    EXPECT_EQ(shown[first].picture, 182);
    for (std::size_t i = first; i < shown.size(); ++i)
        EXPECT_GE(shown[i].picture, 182) << "a picture from before the position after the seek";
    // Before the seek, a repeat is tolerated but a step backwards is not.
    for (std::size_t i = 1; i < first; ++i)
        EXPECT_GE(shown[i].picture, shown[i - 1].picture) << "pictures out of order";
}

TEST(PlaybackClip, WithoutASoundDeviceThePicturesKeepTheirPace) {
    RegisterInstalledFilters();
    const std::string clip = MakeClip("silent.ts", 4.0);
    // With no device the audio renderer cannot be the clock, so pacing falls to the system clock.
    TestSoundDevice device(TestSoundDevice::Pace::Missing);
    RecordingOutputs outputs;
    outputs.log->readCounter = true;
    auto graph = std::make_shared<CFilterGraph>();
    ASSERT_EQ(graph->RenderFile(clip), S_OK);
    auto sound = FindFilter<CAudioRenderer>(*graph);
    ASSERT_TRUE(sound);
    EXPECT_FALSE(sound->hasDevice());
    const auto t0 = SteadyClock::now();
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_NE(std::dynamic_pointer_cast<CSystemClock>(graph->GetSyncSource()), nullptr)
        << "without a device the graph takes the system clock";
    ASSERT_TRUE(WaitForEvent(*graph, EC_COMPLETE, 15000));
    const double took = Seconds(SteadyClock::now() - t0);
    EXPECT_GT(took, 4.0 * 0.95);
    EXPECT_LT(took, 4.0 * 1.3);
    graph->Stop();
    const auto shown = outputs.log->all();
    EXPECT_NEAR(PaceOf(shown), 1.0, 0.05);
    // 4 s at 25 per second ends with picture 99.
    EXPECT_EQ(shown.back().picture, 99);
}

namespace {

// Serves the first `stallAfter` bytes of a body, then keeps the connection
// open and silent until it is told to quit.
class StallingServer {
public:
    // The serving thread is started last, after the listening socket and port exist.
    StallingServer(QByteArray body, qint64 stallAfter)
        : body_(std::move(body)), stallAfter_(stallAfter) {
        fd_ = test::ListenOnLoopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down the listening socket wakes an accept4 that never got a client, so serve
    // returns and the join cannot hang.
    ~StallingServer() {
        quit_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/clip"; }
    // Set once the partial body has gone out; the test reads it to confirm the stall has been
    // reached.
    std::atomic<bool> stalled{false};

private:
    void serve() {
        // Only one connection is ever served.
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;
        char buf[4096];
        std::string request;
        // Reads until the blank line that ends the request headers, or until the peer closes or an
        // error occurs.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // Content-Length announces the whole body while only part of it is sent, so the client
        // keeps waiting for the rest.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/MP2T\r\nContent-Length: " +
                                 std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
        ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        ::send(c, body_.constData(), static_cast<std::size_t>(stallAfter_), MSG_NOSIGNAL);
        stalled = true;
        // Holds the connection open and silent until the destructor sets quit_.
        while (!quit_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(c);
    }

    QByteArray body_;
    qint64 stallAfter_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace

TEST(PlaybackClip, AStalledNetworkReadEndsWithTheStop) {
    RegisterInstalledFilters();
    const std::string clip = MakeClip("stall.ts", 8.0);
    QFile f(QString::fromStdString(clip));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A third of an 8 s clip is about 2.7 s of media.
    StallingServer server(bytes, bytes.size() / 3);
    TestSoundDevice device(TestSoundDevice::Pace::Missing);
    RecordingOutputs outputs;
    outputs.log->readCounter = true;

    auto graph = std::make_shared<CFilterGraph>();
    // Built by hand so that the network source feeds the demultiplexer directly; each
    // demultiplexer output is then rendered with whatever the graph finds.
    FilterPtr reader, demux;
    ASSERT_EQ(CoCreateInstance(CLSID_NetworkSource, reader), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Demultiplexer, demux), S_OK);
    ASSERT_EQ(query<IFileSourceFilter>(reader)->Load(server.url(), nullptr), S_OK);
    graph->AddFilter(reader, "Network Source");
    graph->AddFilter(demux, "Demultiplexer");
    ASSERT_EQ(graph->ConnectDirect(reader->pins()[0], demux->pins()[0], nullptr), S_OK);
    for (const auto& p : demux->pins()) {
        if (p->direction() == PinDirection::Output) {
            // SUCCEEDED also accepts partial-success results, such as a stream that could not be
            // rendered.
            ASSERT_TRUE(SUCCEEDED(graph->Render(p)));
        }
    }
    ASSERT_EQ(graph->Run(), S_OK);
    // A third of the clip came; two seconds of it have played, so with at
    // most a second queued the read waits for the network.
    ASSERT_TRUE(WaitUntil([&] { return outputs.log->last() >= 50; }, 10000));
    ASSERT_TRUE(server.stalled.load());
    // Gives the reader time to block on the socket once the queued media is used up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto t0 = SteadyClock::now();
    EXPECT_EQ(graph->Stop(), S_OK);
    // Stop must not wait for the stalled read; the server stays open until the test returns.
    EXPECT_LT(Seconds(SteadyClock::now() - t0), 0.2);
}
