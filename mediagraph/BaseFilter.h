#pragma once
// Base classes for filters and pins. A filter owns its pins; a pin asks its
// filter for every decision (which types it takes and offers, what to do
// with a sample), so a filter is written as one class. A pin handed out as
// a shared pointer shares its filter's ownership: holding a pin keeps its
// filter alive, and a filter never holds a shared pointer to its own pins.

#include "mediagraph/Interfaces.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zevlo {

class CBaseFilter;

class CPin : public IPin {
public:
    CPin(CBaseFilter* owner, PinDirection dir, std::string name);
    ~CPin() override = default;

    PinDirection direction() const override { return direction_; }
    std::string name() const override { return name_; }
    FilterPtr owner() const override;
    PinPtr connectedTo() const override;
    HRESULT connectionMediaType(MediaType& mt) const override;
    std::vector<MediaType> mediaTypes() const override;
    HRESULT queryAccept(const MediaType& mt) const override;
    HRESULT connect(const PinPtr& receiver, const MediaType* mt) override;
    HRESULT receiveConnection(const PinPtr& connector, const MediaType& mt) override;
    HRESULT disconnect() override;
    HRESULT receive(const SamplePtr& sample) override;
    HRESULT endOfStream() override;
    HRESULT beginFlush() override;
    HRESULT endFlush() override;
    HRESULT newSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    bool isConnected() const;
    bool isFlushing() const { return flushing_.load(); }
    // Input pins: held while a sample, the end of the stream or a new
    // segment passes; stopping and the end of a flush take it to know that
    // nothing is in flight any more.
    std::mutex& streamingLock() const { return streamMutex_; }
    MediaType mediaType() const; // the connection's type (empty when not connected)
    CBaseFilter* filter() const { return owner_; }

    // Output pins: hand a sample or the end of the stream to the connected pin.
    HRESULT deliver(const SamplePtr& sample);
    HRESULT deliverEndOfStream();
    HRESULT deliverBeginFlush();
    HRESULT deliverEndFlush();
    HRESULT deliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // This pin, sharing the ownership of its filter.
    std::shared_ptr<CPin> self() const;

private:
    CBaseFilter* owner_;
    PinDirection direction_;
    std::string name_;
    mutable std::mutex mutex_;
    std::weak_ptr<IPin> peer_;
    MediaType mt_;
    bool connected_ = false;
    mutable std::mutex streamMutex_;
    std::atomic<bool> flushing_{false};
};
using CPinPtr = std::shared_ptr<CPin>;

// Text for a result code: the system's words for wrapped errno values, the
// code's name otherwise.
std::string ResultText(HRESULT hr);

// Seeking answered by another object (a pin upstream, a source's pin);
// E_NOTIMPL while there is none.
class CSeekingForwarder : public virtual IMediaSeeking {
public:
    HRESULT GetCapabilities(std::uint32_t& caps) const override;
    HRESULT GetDuration(REFERENCE_TIME& duration) const override;
    HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override;
    HRESULT GetStopPosition(REFERENCE_TIME& pos) const override;
    HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                         std::uint32_t stopFlags) override;

protected:
    virtual std::shared_ptr<IMediaSeeking> seekingTarget() const = 0;
};

// An output pin that answers seeking, through its filter.
class CSeekingPin : public CPin, public CSeekingForwarder {
public:
    using CPin::CPin;

protected:
    std::shared_ptr<IMediaSeeking> seekingTarget() const override;
};

class CBaseFilter : public IBaseFilter, public std::enable_shared_from_this<CBaseFilter> {
public:
    CBaseFilter(const Guid& clsid, std::string defaultName);
    ~CBaseFilter() override;

    Guid classId() const override { return clsid_; }
    std::string name() const override;
    std::vector<PinPtr> pins() const override;
    std::shared_ptr<IFilterGraph> graph() const override;
    HRESULT joinGraph(const std::weak_ptr<IFilterGraph>& graph, const std::string& name) override;
    HRESULT stop() override;
    HRESULT pause() override;
    HRESULT run(REFERENCE_TIME tStart) override;
    FilterState state() const override { return state_.load(); }
    HRESULT getState(long timeoutMs, FilterState& state) override;
    void setSyncSource(const std::shared_ptr<IReferenceClock>& clock) override;
    std::shared_ptr<IReferenceClock> syncSource() const;
    // The clock time of stream time 0, as the last run gave it.
    REFERENCE_TIME startTime() const { return startTime_.load(); }

    // ---- what pins ask of their filter
    virtual std::vector<MediaType> outputTypes(const CPin* pin) const;
    virtual HRESULT checkInputType(const CPin* pin, const MediaType& mt) const;
    virtual HRESULT checkOutputType(const CPin* pin, const MediaType& mt) const;
    virtual HRESULT onConnected(CPin* pin);
    virtual void onDisconnected(CPin* pin);
    virtual HRESULT onReceive(CPin* pin, const SamplePtr& sample);
    virtual HRESULT onEndOfStream(CPin* pin);
    // A flush reaching an input pin; by default passed on through every
    // output pin. onEndFlush is called once nothing is in flight through
    // the pin: the place to forget what was buffered.
    virtual HRESULT onBeginFlush(CPin* pin);
    virtual HRESULT onEndFlush(CPin* pin);
    virtual HRESULT onNewSegment(CPin* pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // Seeking for an output pin that offers it (CSeekingPin): by default
    // what is connected to the first input pin answers (positions are the
    // source's).
    virtual std::shared_ptr<IMediaSeeking> seekingFor(const CPin* pin) const;

    bool isRenderer() const override;

    // Tells the graph why something failed, without ending the stream (a
    // connection or start that fails), prefixed with the filter's name; the
    // graph keeps the first reason.
    void reportError(const std::string& text) const;

protected:
    // Called on the way from stopped to active and back.
    virtual HRESULT onStart() { return S_OK; }
    virtual void onStop() {}
    // Called when the graph runs (after every filter was started).
    virtual HRESULT onRun() { return S_OK; }
    // Called from running to paused.
    virtual void onPause() {}
    // Called at the start of a stop, before the streaming locks are taken:
    // wake whatever the streaming threads wait for in this filter.
    virtual void onStopping() {}

    CPin* addPin(PinDirection dir, const std::string& name, bool seeking = false);
    // A pin of a class of the filter's own (a reader's pull pin).
    CPin* addPin(std::unique_ptr<CPin> pin);
    // Removed pins are disconnected; whoever still holds one keeps a valid,
    // unconnected pin.
    void removePinsAfter(std::size_t count);
    CPin* pin(std::size_t index) const;
    // A renderer calls this once when all its streams have ended.
    void notifyComplete();
    // A streaming failure: reported to the graph once, with the reason in
    // words (the code's own text when none is given).
    void notifyError(HRESULT hr, const std::string& text = {});
    bool isStopping() const { return state_.load() == FilterState::Stopped; }

    mutable std::recursive_mutex pinsMutex_;

private:
    Guid clsid_;
    std::string name_;
    std::vector<std::unique_ptr<CPin>> pins_;
    std::vector<std::unique_ptr<CPin>> removedPins_;
    std::weak_ptr<IFilterGraph> graph_;
    std::atomic<FilterState> state_{FilterState::Stopped};
    std::atomic<bool> errorReported_{false};
    std::atomic<REFERENCE_TIME> startTime_{0};
    mutable std::mutex clockMutex_;
    std::shared_ptr<IReferenceClock> clock_;
};

// A thread and a bounded queue in front of an output pin, so the chain
// behind the pin runs on its own thread (a demultiplexer's video and audio
// chains then decode and encode at the same time).
// The queue is full at `capacity` samples, or, with a maxDuration, once the
// samples in it span that much media time (and hold at least two).
class COutputQueue {
public:
    COutputQueue(CPin* pin, std::size_t capacity, std::function<void(HRESULT)> onError,
                 REFERENCE_TIME maxDuration = 0);
    ~COutputQueue();
    // Blocks while the queue is full. False once the queue was aborted or the
    // downstream chain failed.
    bool push(SamplePtr sample);
    bool pushEndOfStream();
    // A new segment, passed on in order with the samples.
    bool pushNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop);
    // Stops the thread; queued samples are dropped.
    void abort();
    bool failed() const { return failed_.load(); }

private:
    void loop();
    bool fullLocked() const;
    struct Item {
        enum Kind { Sample, End, Segment } kind;
        SamplePtr sample;
        REFERENCE_TIME start = 0, stop = -1;
    };
    CPin* pin_;
    std::size_t capacity_;
    REFERENCE_TIME maxDuration_;
    std::function<void(HRESULT)> onError_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    bool aborted_ = false;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

} // namespace zevlo
