#pragma once
// Filters for the engine's own tests: a source that pushes numbered samples
// on its own thread and answers seeking, a pass-through converter between
// two made-up subtypes, and a sink that counts what it gets. Each can be
// told to fail so that errors and their reasons can be followed.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/FilterGraph.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace zevlo::test {

inline MediaType FakeType(const char* fourcc) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = Guid::fromFourCC(fourcc);
    mt.formattype = FORMAT_VideoInfo;
    mt.video.width = 64;
    mt.video.height = 48;
    return mt;
}

// Seeking as a source knows it: a fixed duration and the positions it was
// last given.
class RecordingSeeking final : public IMediaSeeking {
public:
    HRESULT GetCapabilities(std::uint32_t& caps) const override {
        caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos |
               AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    HRESULT GetDuration(REFERENCE_TIME& d) const override {
        d = duration;
        return S_OK;
    }
    HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override {
        pos = current;
        return S_OK;
    }
    HRESULT GetStopPosition(REFERENCE_TIME& pos) const override {
        pos = stop;
        return S_OK;
    }
    HRESULT SetPositions(REFERENCE_TIME* cur, std::uint32_t, REFERENCE_TIME* st,
                         std::uint32_t) override {
        if (cur)
            current = *cur;
        if (st)
            stop = *st;
        return S_OK;
    }
    REFERENCE_TIME duration = 50'000'000;
    std::atomic<REFERENCE_TIME> current{0};
    std::atomic<REFERENCE_TIME> stop{50'000'000};
};

// One output pin per type; pushes `count` samples on each when it runs,
// then the end of the stream. A failed delivery is reported once.
class PushSource final : public CBaseFilter {
public:
    explicit PushSource(std::vector<MediaType> types, int count = 5)
        : CBaseFilter("{FA4E0000-0000-4000-8000-0000000000A1}"_guid, "Push Source"),
          types_(std::move(types)), count_(count), seeking_(std::make_shared<RecordingSeeking>()) {
        for (std::size_t i = 0; i < types_.size(); ++i)
            addPin(PinDirection::Output, "Out " + std::to_string(i), true);
    }
    ~PushSource() override { onStop(); }
    std::vector<MediaType> outputTypes(const CPin* p) const override {
        for (std::size_t i = 0; i < types_.size(); ++i)
            if (pin(i) == p)
                return {types_[i]};
        return {};
    }
    std::shared_ptr<IMediaSeeking> seekingFor(const CPin*) const override { return seeking_; }
    RecordingSeeking& seeking() { return *seeking_; }
    HRESULT failStart = S_OK;
    std::atomic<int> runs{0};

protected:
    HRESULT onStart() override {
        if (FAILED(failStart))
            reportError("cannot start");
        return failStart;
    }
    HRESULT onRun() override {
        ++runs;
        thread_ = std::thread([this] {
            for (std::size_t i = 0; i < types_.size(); ++i) {
                if (!pin(i)->isConnected())
                    continue;
                for (int n = 0; n < count_ && !isStopping(); ++n) {
                    auto s = std::make_shared<MediaSample>();
                    s->start = n * 400'000LL;
                    s->stop = s->start + 400'000;
                    const HRESULT hr = pin(i)->deliver(s);
                    if (FAILED(hr)) {
                        if (hr != VFW_E_WRONG_STATE)
                            notifyError(hr);
                        return;
                    }
                }
                pin(i)->deliverEndOfStream();
            }
        });
        return S_OK;
    }
    void onStop() override {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::vector<MediaType> types_;
    int count_;
    std::shared_ptr<RecordingSeeking> seeking_;
    std::thread thread_;
};

// Takes one subtype, offers another, passes samples on; seeking goes
// upstream (the base class's default).
class PassThrough final : public CBaseFilter {
public:
    PassThrough(const Guid& clsid, const char* in, const char* out)
        : CBaseFilter(clsid, "Pass Through"), in_(FakeType(in)), out_(FakeType(out)) {
        addPin(PinDirection::Input, "In");
        addPin(PinDirection::Output, "Out", true);
    }
    HRESULT checkInputType(const CPin* p, const MediaType& mt) const override {
        if (p->direction() == PinDirection::Output)
            return mt.subtype == out_.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        return mt.subtype == in_.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    std::vector<MediaType> outputTypes(const CPin*) const override { return {out_}; }
    HRESULT onReceive(CPin*, const SamplePtr& s) override { return pin(1)->deliver(s); }
    HRESULT onEndOfStream(CPin*) override { return pin(1)->deliverEndOfStream(); }

private:
    MediaType in_, out_;
};

// Takes one subtype; counts samples; reports its end. With failAfter >= 0
// the sample after that many fails with failWith; with hold set, the end of
// the stream waits until release().
class CountingSink final : public CBaseFilter {
public:
    explicit CountingSink(const char* subtype)
        : CBaseFilter("{FA4E0000-0000-4000-8000-0000000000A2}"_guid, "Counting Sink"),
          type_(FakeType(subtype)) {
        addPin(PinDirection::Input, "In");
    }
    HRESULT checkInputType(const CPin*, const MediaType& mt) const override {
        return mt.subtype == type_.subtype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT onReceive(CPin*, const SamplePtr&) override {
        if (failAfter >= 0 && received >= failAfter)
            return failWith;
        ++received;
        return S_OK;
    }
    HRESULT onEndOfStream(CPin*) override {
        {
            std::unique_lock lock(mutex_);
            // Bounded, so that a failing test cannot hang the run.
            cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !hold || isStopping(); });
        }
        ended = true;
        notifyComplete();
        return S_OK;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            hold = false;
        }
        cv_.notify_all();
    }
    std::atomic<int> received{0};
    std::atomic<bool> ended{false};
    int failAfter = -1;
    HRESULT failWith = S_OK;
    bool hold = false;

protected:
    // A held end of the stream lets go when the graph stops.
    void onStopping() override { release(); }

private:
    MediaType type_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

} // namespace zevlo::test
