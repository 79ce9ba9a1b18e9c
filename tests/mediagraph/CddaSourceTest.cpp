/*
 * Tests the CD audio source filter by connecting it to a PCM sink in a filter graph and reading
 * tracks from a fake drive that serves a generated CD image. Chain builds the graph, and each test
 * runs it and then polls the sink until the end of the stream or a deadline. The first test
 * compares the bytes received with the track's raw bytes, reading from the start and from a seek
 * point. The second slows the sink, stops partway through and checks that Stop returns quickly.
 * Both check that the drive's held count is back at 0.
 */
#include "mediagraph/filters/CddaSource.h"
#include "mediagraph/FilterGraph.h"
#include "support/CdFixtures.h"

#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <gtest/gtest.h>

using namespace zevlo;
using tools::CdImageTrack;

namespace {

// Keeps the PCM it gets (and may take its time over each piece).
class PcmSink final : public CBaseFilter {
public:
    PcmSink() : CBaseFilter("{FA4E0000-0000-4000-8000-0000000000C1}"_guid, "PCM Sink") {
        addPin(PinDirection::Input, "In");
    }
    // Only audio with signed 16-bit samples is accepted, so connecting fails for any other format
    // the source might offer.
    HRESULT checkInputType(const CPin*, const MediaType& mt) const override {
        return mt.isAudio() && mt.audio.sampleFormat == AV_SAMPLE_FMT_S16 ? S_OK
                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT onReceive(CPin*, const SamplePtr& s) override {
        // The lock guards bytes and firstStart, which the test thread reads once ended is seen.
        std::lock_guard lock(mutex);
        // firstStart keeps only the first sample's start time. It stays -1 until a sample arrives.
        if (firstStart < 0)
            firstStart = s->start;
        // This takes 4 bytes per sample frame from the first plane only, which is two 16-bit
        // channels interleaved.
        bytes.append(reinterpret_cast<const char*>(s->frame->data[0]), s->frame->nb_samples * 4);
        ++pieces;
        // The 20 ms pause per piece keeps the reading going long enough for the stop test to catch
        // it partway through.
        if (slow)
            QThread::msleep(20);
        return S_OK;
    }
    HRESULT onEndOfStream(CPin*) override {
        ended = true;
        notifyComplete();
        return S_OK;
    }
    std::mutex mutex;
    QByteArray bytes;
    REFERENCE_TIME firstStart = -1;
    std::atomic<int> pieces{0};
    std::atomic<bool> ended{false};
    bool slow = false;
};

// build stops at the first failing step and returns its HRESULT. Drive and track are set after
// both filters are in the graph, and the pins are connected only once a track is chosen.
struct Chain {
    std::shared_ptr<CFilterGraph> graph = std::make_shared<CFilterGraph>();
    std::shared_ptr<CCddaSource> source = std::make_shared<CCddaSource>();
    std::shared_ptr<PcmSink> sink = std::make_shared<PcmSink>();
    HRESULT build(const std::string& drive, int track) {
        graph->AddFilter(source, "CDDA Source");
        graph->AddFilter(sink, "Sink");
        HRESULT hr = source->SetDrive(drive);
        if (SUCCEEDED(hr))
            hr = source->SetTrack(static_cast<std::uint16_t>(track));
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(source->pins()[0], sink->pins()[0], nullptr);
        return hr;
    }
    IMediaControl& control() { return *query<IMediaControl>(graph); }
};

// The first value of each entry is the track's length in sectors, as the duration check on track 1
// shows (130 sectors at 75 per second).
const std::vector<CdImageTrack> kTracks = {{75, 440}, {130, 1000}, {40, 2000}};

} // namespace

TEST(CddaSource, ReadsATrackExactlyFromWhereItIsToldToItsEnd) {
    test::FakeCdDrives drives;
    const QString image = test::MakeCdImage("cd.cue", kTracks);
    auto drive = drives.Add("/dev/sr-test0", image);
    const QByteArray track = test::TrackBytes(image, kTracks, 1);

    struct Case {
        // Times are in 100 ns units, so 10,000,000 is one second, or 75 sectors at 75 sectors per
        // second.
        REFERENCE_TIME from; // -1: from the start
        std::int32_t skipSectors;
    } cases[] = {{-1, 0}, {10'000'000, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipSectors);
        Chain chain;
        ASSERT_EQ(chain.build("/dev/sr-test0", 1), S_OK);
        auto seeking = query<IMediaSeeking>(chain.source->pins()[0]);
        ASSERT_NE(seeking, nullptr);
        REFERENCE_TIME duration = 0;
        ASSERT_EQ(seeking->GetDuration(duration), S_OK);
        // Track 1 has 130 sectors: 1,300,000,000 / 75 = 17,333,333 units, about 1.73 s.
        EXPECT_EQ(duration, 130 * 10'000'000LL / 75);
        if (c.from >= 0) {
            REFERENCE_TIME from = c.from;
            ASSERT_EQ(seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, nullptr, 0),
                      S_OK);
        }
        ASSERT_EQ(chain.control().Run(), S_OK);
        // Waits for at most 10 s, checking every 5 ms.
        QDeadlineTimer deadline(10000);
        while (!chain.sink->ended && !deadline.hasExpired())
            QThread::msleep(5);
        ASSERT_TRUE(chain.sink->ended);
        REFERENCE_TIME pos = 0;
        seeking->GetCurrentPosition(pos);
        EXPECT_EQ(pos, duration);
        // The first sample starts at the seek position, or at 0 when no seek was made.
        EXPECT_EQ(chain.sink->firstStart, c.from >= 0 ? c.from : 0);
        // A CD audio sector holds 2352 bytes, so a 1 s seek skips 75 * 2352 bytes of the track.
        EXPECT_TRUE(chain.sink->bytes == track.mid(c.skipSectors * 2352));
        // Read to the end: the tray is free although the graph still runs.
        EXPECT_EQ(drive->held(), 0);
        chain.control().Stop();
    }
    // A track the disc does not have, and a drive without a disc.
    Chain missing;
    EXPECT_TRUE(FAILED(missing.build("/dev/sr-test0", 3)));
    // With no disc, even track 0 fails. The failed builds must leave the drive unheld.
    drive->inserted = false;
    Chain empty;
    EXPECT_TRUE(FAILED(empty.build("/dev/sr-test0", 0)));
    EXPECT_EQ(drive->held(), 0);
}

TEST(CddaSource, StopEndsTheReadingAtOnceAndFreesTheTray) {
    test::FakeCdDrives drives;
    auto drive = drives.Add("/dev/sr-test0",
                            test::MakeCdImage("lang.cue", {{tools::SecondsToSectors(120), 0}}));
    Chain chain;
    chain.sink->slow = true;
    ASSERT_EQ(chain.build("/dev/sr-test0", 0), S_OK);
    ASSERT_EQ(chain.control().Run(), S_OK);
    QDeadlineTimer deadline(10000);
    // Three pieces received means the reading is under way and the drive is held.
    while (chain.sink->pieces < 3 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(drive->held(), 1);
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(chain.control().Stop(), S_OK);
    // Stop must be quick although the sink sleeps 20 ms for every piece.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    // A stop does not deliver an end of stream.
    EXPECT_FALSE(chain.sink->ended);
    // Stopped, not destroyed: the tray is free all the same.
    EXPECT_EQ(drive->held(), 0);
}
