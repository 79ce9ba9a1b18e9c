#pragma once
// Fakes for playback tests: a clock the test moves by hand, a source of
// timed pictures that starts pushing while paused and seeks by flushing, and
// a picture output that records what it was given and when.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/PlaybackOutputs.h"
#include "mediagraph/ReferenceClock.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QDeadlineTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zevlo::test {

// Polls until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A clock that stands until the test sets it.
class FakeClock final : public CBaseReferenceClock {
public:
    ~FakeClock() override { shutdown(); }
    REFERENCE_TIME now() const override { return time_.load(); }
    void set(REFERENCE_TIME t) {
        time_ = t;
        timeChanged();
    }
    void advance(REFERENCE_TIME dt) { set(time_.load() + dt); }

private:
    std::atomic<REFERENCE_TIME> time_{100'000'000};
};

constexpr REFERENCE_TIME kFrame = 400'000; // 40 ms, 25 per second

// One uncompressed picture output; picture n lasts [n, n + 1) * 40 ms and
// carries n as its frame's pts. Pushing starts when the filter pauses, from
// the position set, at the key frame before it (every keyInterval frames),
// after a new segment for the position itself. A seek while active flushes.
class TimedSource final : public CBaseFilter {
public:
    explicit TimedSource(int count, int keyInterval = 1)
        : CBaseFilter("{FA4E0000-0000-4000-8000-0000000000C1}"_guid, "Timed Source"), count_(count),
          keyInterval_(keyInterval), seeking_(std::make_shared<Seeking>(this)) {
        addPin(PinDirection::Output, "Out", true);
    }
    ~TimedSource() override { stopThread(); }

    std::vector<MediaType> outputTypes(const CPin*) const override {
        MediaType mt;
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_I420;
        mt.formattype = FORMAT_VideoInfo;
        mt.video.width = 64;
        mt.video.height = 48;
        mt.video.avgTimePerFrame = kFrame;
        return {mt};
    }
    std::shared_ptr<IMediaSeeking> seekingFor(const CPin*) const override { return seeking_; }

    // The first picture waits until release().
    void holdFirst() {
        std::lock_guard lock(m_);
        hold_ = true;
    }
    void release() {
        {
            std::lock_guard lock(m_);
            hold_ = false;
        }
        cv_.notify_all();
    }
    std::atomic<int> delivered{0};

protected:
    HRESULT onStart() override {
        startThread();
        return S_OK;
    }
    void onStopping() override { release(); }
    void onStop() override { stopThread(); }

private:
    class Seeking final : public IMediaSeeking {
    public:
        explicit Seeking(TimedSource* s) : s_(s) {}
        HRESULT GetCapabilities(std::uint32_t& caps) const override {
            caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos |
                   AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
            return S_OK;
        }
        HRESULT GetDuration(REFERENCE_TIME& d) const override {
            d = s_->count_ * kFrame;
            return S_OK;
        }
        HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override {
            pos = s_->position_.load();
            return S_OK;
        }
        HRESULT GetStopPosition(REFERENCE_TIME& pos) const override { return GetDuration(pos); }
        HRESULT SetPositions(REFERENCE_TIME* cur, std::uint32_t, REFERENCE_TIME*,
                             std::uint32_t) override {
            if (cur)
                s_->seek(*cur);
            return S_OK;
        }

    private:
        TimedSource* s_;
    };

    void seek(REFERENCE_TIME to) {
        if (state() == FilterState::Stopped) {
            position_ = to;
            return;
        }
        pin(0)->deliverBeginFlush();
        stopThread();
        pin(0)->deliverEndFlush();
        position_ = to;
        startThread();
    }
    void startThread() {
        quit_ = false;
        thread_ = std::thread([this] { push(); });
    }
    void stopThread() {
        quit_ = true;
        release();
        if (thread_.joinable())
            thread_.join();
    }
    void push() {
        const REFERENCE_TIME from = position_.load();
        pin(0)->deliverNewSegment(from, count_ * kFrame, 1.0);
        const int wanted = static_cast<int>(from / kFrame);
        for (int n = wanted - wanted % keyInterval_; n < count_ && !quit_; ++n) {
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return !hold_ || quit_; });
            }
            ff::FramePtr frame = ff::MakeFrame();
            frame->pts = n;
            auto s = MakeFrameSample(std::move(frame));
            s->start = n * kFrame;
            s->stop = s->start + kFrame;
            s->syncPoint = n % keyInterval_ == 0;
            const HRESULT hr = pin(0)->deliver(s);
            if (FAILED(hr))
                return;
            ++delivered;
        }
        if (!quit_)
            pin(0)->deliverEndOfStream();
    }

    const int count_;
    const int keyInterval_;
    std::shared_ptr<Seeking> seeking_;
    std::atomic<REFERENCE_TIME> position_{0};
    std::mutex m_;
    std::condition_variable cv_;
    bool hold_ = false;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// What a picture output was given: the picture (its pts, or the frame
// counter burned into a generated clip's picture) and when.
struct Shown {
    std::int64_t picture;
    std::chrono::steady_clock::time_point wall;
    std::int64_t played; // the sound played by then, when the test tells
};

class ShownLog {
public:
    void add(std::int64_t picture, std::int64_t soundPlayed) {
        std::lock_guard lock(m_);
        shown_.push_back({picture, std::chrono::steady_clock::now(), soundPlayed});
    }
    std::vector<Shown> all() const {
        std::lock_guard lock(m_);
        return shown_;
    }
    std::size_t size() const {
        std::lock_guard lock(m_);
        return shown_.size();
    }
    std::int64_t last() const {
        std::lock_guard lock(m_);
        return shown_.empty() ? -1 : shown_.back().picture;
    }
    // Read from the picture instead of its pts: the generated clips' counter.
    bool readCounter = false;
    // Asked at each picture: how much sound has been played.
    std::function<std::int64_t()> played;

private:
    mutable std::mutex m_;
    std::vector<Shown> shown_;
};

class RecordingVideoOutput final : public IVideoOutput {
public:
    explicit RecordingVideoOutput(std::shared_ptr<ShownLog> log) : log_(std::move(log)) {}
    void Present(const AVFrame* frame) override {
        std::int64_t picture = frame->pts;
        if (log_->readCounter)
            picture = frame->data[0] ? tools::ReadFrameCounter(frame->data[0], frame->linesize[0],
                                                               frame->width, frame->height)
                                     : -1;
        log_->add(picture, log_->played ? log_->played() : 0);
    }
    void Clear() override {}
    void SetOwner(QWidget*) override {}
    void SetWindowPosition(int, int, int, int) override {}
    void SetVisible(bool) override {}
    void BringToFront() override {}
    QWidget* Widget() const override { return nullptr; }

private:
    std::shared_ptr<ShownLog> log_;
};

// Video renderers made while it lives present to the log.
class RecordingOutputs {
public:
    RecordingOutputs() : log(std::make_shared<ShownLog>()) {
        auto l = log;
        SetVideoOutputFactory([l] { return std::make_unique<RecordingVideoOutput>(l); });
    }
    ~RecordingOutputs() { SetVideoOutputFactory({}); }
    std::shared_ptr<ShownLog> log;
};

} // namespace zevlo::test
