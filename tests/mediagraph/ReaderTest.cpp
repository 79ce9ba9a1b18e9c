// Bytes through the reader pin: a reader of the test's own, serving bytes
// from memory, feeds the demultiplexer and a file converts through it; the
// installed file reader's pull interface; FFmpeg's reason when the bytes
// are no media; a stop that ends a read which would never return.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>

using namespace zevlo;

namespace {

// Class id the in-memory reader hands to CBaseFilter; the tests build this filter directly with
// make_shared and add it to the graph, never through CoCreateInstance.
const Guid CLSID_MemoryReader = "{FA4E0000-0000-4000-8000-0000000000C1}"_guid;

// A reader that knows nothing of files: its pin serves a byte array. Not
// seekable, it reports an estimated length and refuses reads behind the
// furthest point read (a stream that only goes forward). With blockAt set,
// a read at or past that offset waits until a flush.
class MemoryReader final : public CBaseFilter {
public:
    // The pin is also the pull interface the demultiplexer reads through. All of its state lives
    // on the owning MemoryReader under that reader's mutex, so the test thread can change blockAt
    // or flushing while a streaming thread is inside SyncRead.
    class Pin final : public CPin, public IAsyncReader {
    public:
        Pin(MemoryReader* owner) : CPin(owner, PinDirection::Output, "Output"), reader_(owner) {}
        // Total and available are both the full byte count. Only the return code tells a seekable
        // stream (S_OK) from a forward-only one (VFW_S_ESTIMATED).
        HRESULT Length(std::int64_t& total, std::int64_t& available) override {
            total = available = static_cast<std::int64_t>(reader_->bytes.size());
            return reader_->seekable ? S_OK : VFW_S_ESTIMATED;
        }
        // Every call counts in reads, may block, and then copies at most length bytes. A full read
        // gives S_OK and a short one at the end gives S_FALSE: with 300 bytes, position 250 and
        // length 100 copy 50 bytes and return S_FALSE.
        HRESULT SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                         std::int32_t& actual) override {
            actual = 0;
            std::unique_lock lock(reader_->mutex);
            ++reader_->reads;
            // A read whose end passes blockAt sets blocked and wakes waitUntilBlocked. It then
            // sleeps until flushing turns true, which only BeginFlush or the test itself sets.
            if (reader_->blockAt >= 0 && position + length > reader_->blockAt) {
                reader_->blocked = true;
                reader_->cv.notify_all();
                reader_->cv.wait(lock, [&] { return reader_->flushing; });
            }
            // This is checked after any wait and also for a read that arrives during a flush.
            // Nothing is copied and actual stays 0.
            if (reader_->flushing)
                return VFW_E_WRONG_STATE;
            // A forward-only stream may still reread up to 1 MiB (1 << 20 bytes) behind the
            // furthest point. With furthest at 3,000,000, any position below 1,951,424 fails.
            if (!reader_->seekable && position < reader_->furthest - (1 << 20))
                return E_FAIL; // far behind: a forward-only stream has forgotten it
            const auto size = static_cast<std::int64_t>(reader_->bytes.size());
            // Past the end, size - position is negative, so n is clamped to 0: size 1000 and
            // position 1200 copy nothing and return S_FALSE.
            const std::int64_t n =
                std::max<std::int64_t>(0, std::min<std::int64_t>(length, size - position));
            if (n > 0)
                std::memcpy(buffer, reader_->bytes.data() + position, static_cast<std::size_t>(n));
            actual = static_cast<std::int32_t>(n);
            // furthest only grows. The conversion test compares it with the byte count to show
            // that the demultiplexer read the whole file.
            reader_->furthest = std::max(reader_->furthest, position + n);
            return actual == length ? S_OK : S_FALSE;
        }
        std::int32_t Alignment() const override { return 1; }
        // Queuing only stores the request, and does so even during a flush. The read itself
        // happens later in WaitForNext.
        HRESULT QueueRead(const Request& r) override {
            std::lock_guard lock(reader_->mutex);
            queued_.push_back(r);
            return S_OK;
        }
        // The timeout is ignored. Requests come out in FIFO order, and E_ABORT means none is
        // queued. The lock scope closes before SyncRead because SyncRead takes the same
        // non-recursive mutex. The read's own result goes into done.result, and only
        // VFW_E_WRONG_STATE is passed on as the return value.
        HRESULT WaitForNext(long, Request& done) override {
            {
                std::lock_guard lock(reader_->mutex);
                if (queued_.empty())
                    return E_ABORT;
                done = queued_.front();
                queued_.erase(queued_.begin());
            }
            done.result = SyncRead(done.position, done.length, done.buffer, done.actual);
            return done.result == VFW_E_WRONG_STATE ? VFW_E_WRONG_STATE : S_OK;
        }
        // Setting flushing and notifying wakes a read waiting at blockAt, which then returns
        // VFW_E_WRONG_STATE. flushes counts the calls so the stop test can see that Stop flushed
        // the reader.
        HRESULT BeginFlush() override {
            std::lock_guard lock(reader_->mutex);
            reader_->flushing = true;
            ++reader_->flushes;
            reader_->cv.notify_all();
            return S_OK;
        }
        // Reads copy again after this; blocked is left as it was.
        HRESULT EndFlush() override {
            std::lock_guard lock(reader_->mutex);
            reader_->flushing = false;
            return S_OK;
        }

    private:
        MemoryReader* reader_;
        std::vector<Request> queued_;
    };

    // Takes the bytes by value and moves them in. The single pin is pins()[0].
    explicit MemoryReader(std::vector<std::uint8_t> data)
        : CBaseFilter(CLSID_MemoryReader, "Memory Reader"), bytes(std::move(data)) {
        addPin(std::make_unique<Pin>(this));
    }
    // Only the byte-stream type is offered, which is what the demultiplexer's input connects with.
    std::vector<MediaType> outputTypes(const CPin*) const override {
        return {MediaType::byteStream()};
    }
    // Returns true once any read has hit blockAt, or false after ms milliseconds.
    bool waitUntilBlocked(int ms) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return blocked; });
    }

    std::vector<std::uint8_t> bytes;
    bool seekable = true;
    // -1 turns blocking off; any value of 0 or more makes reads ending past it wait for a flush.
    std::int64_t blockAt = -1;
    std::mutex mutex;
    std::condition_variable cv;
    bool flushing = false;
    bool blocked = false;
    int flushes = 0;
    int reads = 0;
    // Highest end offset any read has reached; a later run does not reset it.
    std::int64_t furthest = 0;
};

class Reader : public ::testing::Test {
protected:
    // Registers the installed filters before each test so that CoCreateInstance can find the
    // demultiplexer, encoders and writers.
    void SetUp() override { RegisterInstalledFilters(); }

    // Writes a 2 s, 320x240 clip into the test home. A generator failure is only an EXPECT, so the
    // path is still returned. readAll then yields no bytes, which the callers catch.
    QString makeClip(const char* file, const char* vcodec, const char* acodec) {
        tools::GeneratorOptions opt;
        opt.output = (test::TestHome() + "/" + file).toStdString();
        opt.vcodec = vcodec;
        opt.acodec = acodec;
        opt.width = 320;
        opt.height = 240;
        opt.duration = 2;
        opt.quiet = true;
        std::string error;
        EXPECT_TRUE(tools::GenerateMedia(opt, error)) << error;
        return QString::fromStdString(opt.output);
    }
    // An unreadable file gives an empty vector rather than an error.
    static std::vector<std::uint8_t> readAll(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return {b.begin(), b.end()};
    }
    // Picks the first pin in the given direction. A null major type accepts any such pin;
    // otherwise the pin must list a media type of that major type. Returns nullptr when none
    // matches.
    static PinPtr pinOf(const FilterPtr& f, PinDirection dir, const Guid& major) {
        for (const auto& p : f->pins()) {
            if (p->direction() != dir)
                continue;
            if (major.isNull())
                return p;
            for (const auto& mt : p->mediaTypes())
                if (mt.majortype == major)
                    return p;
        }
        return nullptr;
    }
    // A failed creation is only an EXPECT, so the returned pointer can be empty.
    static FilterPtr create(const Guid& clsid) {
        FilterPtr f;
        EXPECT_EQ(CoCreateInstance(clsid, f), S_OK);
        return f;
    }
};

// Waits for the graph's completion; an abort fails with the graph's reason.
::testing::AssertionResult RunsToCompletion(CFilterGraph& graph, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        if (graph.GetEvent(code, p1, p2, 50) != S_OK)
            continue;
        if (code == EC_ERRORABORT) {
            std::string why;
            graph.GetErrorText(why);
            return ::testing::AssertionFailure() << "aborted: " << why;
        }
        if (code == EC_COMPLETE)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no completion within " << ms << " ms";
}

} // namespace

TEST_F(Reader, AFileConvertsThroughAReaderOfItsOwn) {
    struct Case {
        const char* file;
        const char* vcodec;
        const char* acodec;
        bool seekable;
    };
    // The transport stream case turns seekable off, so the demultiplexer must get through it while
    // keeping within the reader's 1 MiB rewind window.
    const Case cases[] = {
        {"in.avi", "mpeg4", "ac3", true},
        {"in.mp4", "h264", "aac", true},
        {"in.ts", "mpeg2", "mp2", false}, // read strictly forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto memory = std::make_shared<MemoryReader>(readAll(makeClip(c.file, c.vcodec, c.acodec)));
        ASSERT_FALSE(memory->bytes.empty());
        memory->seekable = c.seekable;
        const QString out = test::TestHome() + "/out-" + c.file + ".mp4";

        auto graph = std::make_shared<CFilterGraph>();
        auto demux = create(CLSID_Demultiplexer);
        auto video = create(CLSID_AVCEncoder);
        auto audio = create(CLSID_AACEncoder);
        auto mux = create(CLSID_MP4Multiplexer);
        auto writer = create(CLSID_FileWriter);
        // The output name is set before the writer joins the graph and is connected.
        ASSERT_EQ(query<IFileSinkFilter>(writer)->SetFileName(out.toStdString(), nullptr), S_OK);
        for (const auto& f : {FilterPtr(memory), demux, video, audio, mux, writer})
            ASSERT_TRUE(SUCCEEDED(graph->AddFilter(f, f->name())));
        ASSERT_EQ(
            graph->ConnectDirect(memory->pins()[0], pinOf(demux, PinDirection::Input, {}), nullptr),
            S_OK);
        // Decoders come in by intelligent connect.
        ASSERT_EQ(
            graph->Connect(pinOf(demux, PinDirection::Output, MEDIATYPE_Video), video->pins()[0]),
            S_OK);
        ASSERT_EQ(
            graph->Connect(pinOf(demux, PinDirection::Output, MEDIATYPE_Audio), audio->pins()[0]),
            S_OK);
        // Each encoder's output is pin 1. They feed the multiplexer's inputs 0 and 1, and its pin
        // 2 is the output to the writer.
        ASSERT_EQ(graph->ConnectDirect(video->pins()[1], mux->pins()[0], nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(audio->pins()[1], mux->pins()[1], nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(mux->pins()[2], writer->pins()[0], nullptr), S_OK);
        ASSERT_EQ(graph->SetSyncSource(nullptr), S_OK);
        ASSERT_EQ(graph->Run(), S_OK);

        ASSERT_TRUE(RunsToCompletion(*graph, 60000));
        graph->Stop();
        // Checked after Stop, so no streaming thread is still advancing furthest.
        EXPECT_EQ(memory->furthest, static_cast<std::int64_t>(memory->bytes.size()))
            << "the demultiplexer did not read to the end";

        const auto probed = test::Probe(out, true);
        ASSERT_TRUE(probed);
        const auto* v = probed->stream("video");
        const auto* a = probed->stream("audio");
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->codec, "h264");
        EXPECT_EQ(v->width, 320);
        EXPECT_EQ(v->height, 240);
        // Fifty frames for the 2 s clip means every source frame at 25 per second reached the
        // output.
        EXPECT_EQ(v->framesRead, 50);
        EXPECT_EQ(a->codec, "aac");
        EXPECT_NEAR(probed->duration, 2.0, 0.15);
    }
}

TEST_F(Reader, TheFileReadersPinReadsAtOffsetsAndQueues) {
    const QString path = test::TestHome() + "/bytes.bin";
    // Each byte depends on its position, so a read from a wrong offset would not compare equal.
    std::vector<std::uint8_t> data(300'000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    }
    auto reader = create(CLSID_AsyncReader);
    // A missing file must fail with E_FILE_NOT_FOUND and still leave the reader able to load the
    // real file next.
    EXPECT_EQ(query<IFileSourceFilter>(reader)->Load((path + ".missing").toStdString(), nullptr),
              E_FILE_NOT_FOUND);
    ASSERT_EQ(query<IFileSourceFilter>(reader)->Load(path.toStdString(), nullptr), S_OK);
    auto pull = query<IAsyncReader>(reader->pins()[0]);
    ASSERT_TRUE(pull) << "the reader's pin offers no pull interface";

    std::int64_t total = 0, available = 0;
    EXPECT_EQ(pull->Length(total, available), S_OK);
    EXPECT_EQ(total, 300'000);
    EXPECT_EQ(available, 300'000);

    std::vector<std::uint8_t> buf(1000);
    std::int32_t got = 0;
    EXPECT_EQ(pull->SyncRead(123'456, 1000, buf.data(), got), S_OK);
    EXPECT_EQ(got, 1000);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + 123'456));
    // 299,500 + 1000 runs 500 bytes past the 300,000-byte end, so only 500 bytes come back, with
    // S_FALSE.
    EXPECT_EQ(pull->SyncRead(299'500, 1000, buf.data(), got), S_FALSE) << "past the end";
    EXPECT_EQ(got, 500);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 500, data.begin() + 299'500));

    // Queued reads come back with their own bytes.
    std::vector<std::vector<std::uint8_t>> bufs(4, std::vector<std::uint8_t>(4096));
    // Four requests at offsets 0, 50,000, 100,000 and 150,000, 4096 bytes each, carry their index
    // in user.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(pull->QueueRead({i * 50'000, 4096, bufs[static_cast<std::size_t>(i)].data(), i}),
                  S_OK);
    std::vector<bool> seen(4, false);
    // Completions may come back in any order, so each is identified by user and checked against
    // the bytes at its own position.
    for (int i = 0; i < 4; ++i) {
        IAsyncReader::Request done;
        ASSERT_EQ(pull->WaitForNext(5000, done), S_OK);
        ASSERT_GE(done.user, 0);
        ASSERT_LT(done.user, 4);
        seen[static_cast<std::size_t>(done.user)] = true;
        EXPECT_EQ(done.actual, 4096);
        EXPECT_TRUE(std::equal(done.buffer, done.buffer + 4096, data.begin() + done.position));
    }
    EXPECT_EQ(seen, std::vector<bool>(4, true));
    IAsyncReader::Request none;
    // With the queue empty, WaitForNext returns E_ABORT instead of blocking.
    EXPECT_EQ(pull->WaitForNext(10, none), E_ABORT);

    // While flushing nothing is read.
    EXPECT_EQ(pull->BeginFlush(), S_OK);
    EXPECT_EQ(pull->SyncRead(0, 10, buf.data(), got), VFW_E_WRONG_STATE);
    EXPECT_EQ(pull->QueueRead({0, 10, buf.data(), 9}), VFW_E_WRONG_STATE);
    EXPECT_EQ(pull->EndFlush(), S_OK);
    EXPECT_EQ(pull->SyncRead(0, 10, buf.data(), got), S_OK);
}

TEST_F(Reader, BytesThatAreNoMediaFailWithFFmpegsReason) {
    std::vector<std::uint8_t> junk(200'000);
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    auto memory = std::make_shared<MemoryReader>(junk);
    auto graph = std::make_shared<CFilterGraph>();
    auto demux = create(CLSID_Demultiplexer);
    graph->AddFilter(memory, "Memory Reader");
    graph->AddFilter(demux, "Demultiplexer");
    // The demultiplexer fails while connecting. The graph keeps FFmpeg's message prefixed with the
    // name the filter was added under.
    EXPECT_TRUE(FAILED(
        graph->ConnectDirect(memory->pins()[0], pinOf(demux, PinDirection::Input, {}), nullptr)));
    std::string why;
    EXPECT_EQ(graph->GetErrorText(why), S_OK);
    EXPECT_EQ(why, "Demultiplexer: Invalid data found when processing input");

    // The graph's own source says the same for a file.
    const QString path = test::TestHome() + "/junk.avi";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(junk.data()), static_cast<qint64>(junk.size()));
    }
    auto other = std::make_shared<CFilterGraph>();
    FilterPtr source;
    // Here the prefix is the name passed to AddSourceFilter, and a source that failed to load must
    // not remain in the graph.
    EXPECT_TRUE(FAILED(other->AddSourceFilter(path.toStdString(), "Quelle", source)));
    EXPECT_TRUE(other->EnumFilters().empty()) << "a source that could not load stays behind";
    EXPECT_EQ(other->GetErrorText(why), S_OK);
    EXPECT_EQ(why, "Quelle: Invalid data found when processing input");
}

TEST_F(Reader, StoppingEndsAReadThatWaitsForever) {
    auto memory = std::make_shared<MemoryReader>(readAll(makeClip("in.ts", "mpeg2", "mp2")));
    auto graph = std::make_shared<CFilterGraph>();
    auto demux = create(CLSID_Demultiplexer);
    auto writer = create(CLSID_RawStreamWriter);
    // The writer is told which type to accept before the demultiplexer's video pin connects to it
    // directly.
    query<IAcceptedMediaType>(writer)->SetAcceptedType(GUID_NULL, GUID_NULL);
    graph->AddFilter(memory, "Memory Reader");
    graph->AddFilter(demux, "Demultiplexer");
    graph->AddFilter(writer, "Writer");
    ASSERT_EQ(
        graph->ConnectDirect(memory->pins()[0], pinOf(demux, PinDirection::Input, {}), nullptr),
        S_OK);
    ASSERT_EQ(graph->ConnectDirect(pinOf(demux, PinDirection::Output, MEDIATYPE_Video),
                                   writer->pins()[0], nullptr),
              S_OK);
    {
        // From now on reads beyond half the file wait until a flush: a
        // network that hangs.
        std::lock_guard lock(memory->mutex);
        memory->blockAt = static_cast<std::int64_t>(memory->bytes.size() / 2);
    }
    ASSERT_EQ(graph->Run(), S_OK);
    // Stop is only attempted once a read is really stuck in SyncRead.
    ASSERT_TRUE(memory->waitUntilBlocked(10000)) << "the read never reached the hanging part";

    // Stop runs on another thread so that a hanging Stop costs 5 s instead of hanging the test.
    auto stopped = std::async(std::launch::async, [&] { return graph->Stop(); });
    const bool ended = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        std::lock_guard lock(memory->mutex);
        EXPECT_GE(memory->flushes, 1) << "the stop did not flush the reader";
        // If Stop returned, the reader must have had EndFlush after its BeginFlush. Otherwise the
        // test frees the stuck read itself so that the stopping thread can finish.
        if (ended) {
            EXPECT_FALSE(memory->flushing) << "the reader was left flushing";
        } else {
            memory->flushing = true; // lets the stuck read go so that the test ends
            memory->cv.notify_all();
        }
    }
    EXPECT_TRUE(ended) << "the stop waited for a read that never returns";
    // Waits for the async Stop in both cases, so the task is done before the graph and the reader
    // go out of scope.
    stopped.wait();

    // A stop is no failure: nothing is reported.
    long code = 0;
    std::intptr_t p1 = 0, p2 = 0;
    // E_ABORT within 100 ms means the queue is empty: neither an abort nor a completion was posted
    // for the stop.
    EXPECT_EQ(graph->GetEvent(code, p1, p2, 100), E_ABORT) << "an event after a stop: " << code;

    // The next run reads again, from the start to the end.
    {
        std::lock_guard lock(memory->mutex);
        // seekable is still true, so restarting at offset 0 is not refused by the rewind check
        // even though furthest kept its old value.
        memory->blockAt = -1;
    }
    ASSERT_EQ(graph->Run(), S_OK);
    EXPECT_TRUE(RunsToCompletion(*graph, 20000));
    graph->Stop();
}
