/*
 * Base of the filter graph. CPin negotiates connections under its mutex_, and its streamingLock
 * serializes receive, end of stream, end of flush and new segment against stop. CBaseFilter owns
 * its pins, moves between stopped, paused and running with onStart, onPause, onRun and onStop
 * hooks, and by default forwards flush and segment calls downstream. Seeking pins forward to the
 * seeking interface the filter names. COutputQueue runs its own thread that delivers queued
 * samples, segments and the end of stream through one output pin, stopping at the first failure.
 */
#include "BaseFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zevlo {

std::string ResultText(HRESULT hr) {
    const auto bits = static_cast<std::uint32_t>(hr);
    // A value with 0x8007 in the high word and a nonzero low word is described by strerror of the
    // low word; for example 0x80070002 gives strerror(2).
    if ((bits & 0xFFFF0000u) == 0x80070000u && (bits & 0xFFFFu) != 0)
        return std::strerror(static_cast<int>(bits & 0xFFFFu));
    const std::string name = HResultName(hr);
    // Generic names are replaced by the hex value, for example "0x%08X" of the bits.
    if (name != "failure" && name != "success")
        return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", bits);
    return hex;
}

// ---------------------------------------------------------------- CPin

CPin::CPin(CBaseFilter* owner, PinDirection dir, std::string name)
    : owner_(owner), direction_(dir), name_(std::move(name)) {}

FilterPtr CPin::owner() const {
    // This is null when the filter is not held by a shared_ptr.
    return owner_->weak_from_this().lock();
}

std::shared_ptr<CPin> CPin::self() const {
    // Without an owner (the filter is being made or destroyed) the pointer
    // owns nothing; the filter itself keeps the pin alive then.
    return {owner_->weak_from_this().lock(), const_cast<CPin*>(this)};
}

PinPtr CPin::connectedTo() const {
    std::lock_guard lock(mutex_);
    // peer_ is weak, so this is null when not connected or when the peer's filter is gone.
    return connected_ ? peer_.lock() : nullptr;
}

bool CPin::isConnected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

MediaType CPin::mediaType() const {
    std::lock_guard lock(mutex_);
    return connected_ ? mt_ : MediaType{};
}

HRESULT CPin::connectionMediaType(MediaType& mt) const {
    std::lock_guard lock(mutex_);
    if (!connected_) {
        mt = {};
        return VFW_E_NOT_CONNECTED;
    }
    mt = mt_;
    return S_OK;
}

std::vector<MediaType> CPin::mediaTypes() const {
    // Input pins offer no types; output pins ask their filter for each call.
    return direction_ == PinDirection::Output ? owner_->outputTypes(this)
                                              : std::vector<MediaType>{};
}

HRESULT CPin::queryAccept(const MediaType& mt) const {
    return direction_ == PinDirection::Input ? owner_->checkInputType(this, mt)
                                             : owner_->checkOutputType(this, mt);
}

// Checks run in order: null, direction, either side connected, then the filter not stopped.
// Candidates are the given type when it has a major type, otherwise this pin's types followed by
// the receiver's.
HRESULT CPin::connect(const PinPtr& receiver, const MediaType* mt) {
    if (!receiver)
        return E_POINTER;
    if (direction_ != PinDirection::Output || receiver->direction() != PinDirection::Input)
        return VFW_E_INVALID_DIRECTION;
    if (isConnected() || receiver->connectedTo())
        return VFW_E_ALREADY_CONNECTED;
    if (owner_->state() != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;

    std::vector<MediaType> candidates;
    if (mt && !mt->majortype.isNull()) {
        candidates.push_back(*mt);
    } else {
        for (auto& t : mediaTypes())
            candidates.push_back(std::move(t));
        for (auto& t : receiver->mediaTypes())
            candidates.push_back(std::move(t));
    }
    // If, say, the first candidate fails this filter's queryAccept and the second gets
    // VFW_E_TYPE_NOT_ACCEPTED from the receiver, the third is tried. If none is left,
    // VFW_E_NO_ACCEPTABLE_TYPES is returned.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (const MediaType& c : candidates) {
        if (mt && !mt->majortype.isNull() && !c.matches(mt->majortype, mt->subtype))
            continue;
        if (FAILED(queryAccept(c)))
            continue;
        // The receiver records the connection first, and this pin records it only after the
        // receiver agreed.
        const HRESULT hr = receiver->receiveConnection(self(), c);
        if (FAILED(hr)) {
            last = hr == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_NO_ACCEPTABLE_TYPES : hr;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            peer_ = receiver;
            mt_ = c;
            connected_ = true;
        }
        const HRESULT done = owner_->onConnected(this);
        // When this filter rejects the connection, both sides are undone.
        if (FAILED(done)) {
            receiver->disconnect();
            disconnect();
            return done;
        }
        return S_OK;
    }
    return last;
}

// Only this side's direction and type are checked here, since connect checked the connector.
HRESULT CPin::receiveConnection(const PinPtr& connector, const MediaType& mt) {
    if (direction_ != PinDirection::Input)
        return VFW_E_INVALID_DIRECTION;
    if (isConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (FAILED(owner_->checkInputType(this, mt)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    {
        std::lock_guard lock(mutex_);
        peer_ = connector;
        mt_ = mt;
        connected_ = true;
    }
    const HRESULT hr = owner_->onConnected(this);
    if (FAILED(hr)) {
        disconnect();
        return hr;
    }
    return S_OK;
}

// Only this pin is cleared; the peer must be disconnected by the caller. onDisconnected runs
// outside the mutex.
HRESULT CPin::disconnect() {
    {
        std::lock_guard lock(mutex_);
        if (!connected_)
            return S_FALSE;
        connected_ = false;
        peer_.reset();
        mt_ = {};
    }
    owner_->onDisconnected(this);
    return S_OK;
}

HRESULT CPin::receive(const SamplePtr& sample) {
    // streamMutex_ is held through onReceive, which is what stop waits on.
    std::lock_guard stream(streamMutex_);
    if (owner_->state() == FilterState::Stopped)
        return VFW_E_WRONG_STATE;
    // While flushing, a sample is dropped with S_FALSE.
    if (flushing_)
        return S_FALSE;
    const HRESULT hr = owner_->onReceive(this, sample);
    // The graph keeps the first reason, so a filter that said more itself
    // (FFmpeg's text) is not overwritten by this nor by those upstream.
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE)
        owner_->reportError(ResultText(hr));
    return hr;
}

HRESULT CPin::endOfStream() {
    std::lock_guard stream(streamMutex_);
    if (owner_->state() == FilterState::Stopped)
        return VFW_E_WRONG_STATE;
    if (flushing_)
        return S_FALSE;
    const HRESULT hr = owner_->onEndOfStream(this);
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE)
        owner_->reportError(ResultText(hr));
    return hr;
}

HRESULT CPin::beginFlush() {
    if (direction_ != PinDirection::Input)
        return E_UNEXPECTED;
    // flushing_ is set first, so samples arriving during onBeginFlush are dropped.
    flushing_ = true;
    // Not under the streaming lock: the filter must first let go of a
    // sample that is waiting inside it.
    return owner_->onBeginFlush(this);
}

HRESULT CPin::endFlush() {
    if (direction_ != PinDirection::Input)
        return E_UNEXPECTED;
    HRESULT hr;
    {
        // This waits for a receive in progress, and flushing_ is cleared only after onEndFlush.
        std::lock_guard stream(streamMutex_);
        hr = owner_->onEndFlush(this);
        flushing_ = false;
    }
    return hr;
}

HRESULT CPin::newSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (direction_ != PinDirection::Input)
        return E_UNEXPECTED;
    std::lock_guard stream(streamMutex_);
    return owner_->onNewSegment(this, start, stop, rate);
}

HRESULT CPin::deliver(const SamplePtr& sample) {
    PinPtr peer = connectedTo();
    return peer ? peer->receive(sample) : S_FALSE; // an unconnected output discards
}

HRESULT CPin::deliverEndOfStream() {
    PinPtr peer = connectedTo();
    return peer ? peer->endOfStream() : S_FALSE;
}

HRESULT CPin::deliverBeginFlush() {
    PinPtr peer = connectedTo();
    return peer ? peer->beginFlush() : S_FALSE;
}

HRESULT CPin::deliverEndFlush() {
    PinPtr peer = connectedTo();
    return peer ? peer->endFlush() : S_FALSE;
}

HRESULT CPin::deliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    PinPtr peer = connectedTo();
    return peer ? peer->newSegment(start, stop, rate) : S_FALSE;
}

// ---------------------------------------------------------------- CSeekingPin

HRESULT CSeekingForwarder::GetCapabilities(std::uint32_t& caps) const {
    auto t = seekingTarget();
    // caps is zeroed, so a pin with no target reports no capabilities along with E_NOTIMPL.
    caps = 0;
    return t ? t->GetCapabilities(caps) : E_NOTIMPL;
}
HRESULT CSeekingForwarder::GetDuration(REFERENCE_TIME& duration) const {
    auto t = seekingTarget();
    return t ? t->GetDuration(duration) : E_NOTIMPL;
}
HRESULT CSeekingForwarder::GetCurrentPosition(REFERENCE_TIME& pos) const {
    auto t = seekingTarget();
    return t ? t->GetCurrentPosition(pos) : E_NOTIMPL;
}
HRESULT CSeekingForwarder::GetStopPosition(REFERENCE_TIME& pos) const {
    auto t = seekingTarget();
    return t ? t->GetStopPosition(pos) : E_NOTIMPL;
}
HRESULT CSeekingForwarder::SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags,
                                        REFERENCE_TIME* stop, std::uint32_t stopFlags) {
    auto t = seekingTarget();
    return t ? t->SetPositions(current, currentFlags, stop, stopFlags) : E_NOTIMPL;
}

std::shared_ptr<IMediaSeeking> CSeekingPin::seekingTarget() const {
    return filter()->seekingFor(this);
}

// ---------------------------------------------------------------- CBaseFilter

CBaseFilter::CBaseFilter(const Guid& clsid, std::string defaultName)
    : clsid_(clsid), name_(std::move(defaultName)) {}

CBaseFilter::~CBaseFilter() = default;

std::string CBaseFilter::name() const {
    std::lock_guard lock(pinsMutex_);
    return name_;
}

std::vector<PinPtr> CBaseFilter::pins() const {
    // Each pin pointer aliases the filter's ownership. If the filter is not shared, the pointers
    // own nothing.
    const auto self = weak_from_this().lock();
    std::lock_guard lock(pinsMutex_);
    std::vector<PinPtr> result;
    result.reserve(pins_.size());
    for (const auto& p : pins_)
        result.emplace_back(self, p.get());
    return result;
}

CPin* CBaseFilter::pin(std::size_t index) const {
    std::lock_guard lock(pinsMutex_);
    // The pin is returned as a raw pointer, or null when index is out of range.
    return index < pins_.size() ? pins_[index].get() : nullptr;
}

std::shared_ptr<IFilterGraph> CBaseFilter::graph() const {
    std::lock_guard lock(pinsMutex_);
    return graph_.lock();
}

HRESULT CBaseFilter::joinGraph(const std::weak_ptr<IFilterGraph>& graph, const std::string& name) {
    std::lock_guard lock(pinsMutex_);
    graph_ = graph;
    // Leaving a graph, with an expired pointer, keeps the last name.
    if (!graph.expired())
        name_ = name;
    return S_OK;
}

CPin* CBaseFilter::addPin(PinDirection dir, const std::string& name, bool seeking) {
    return addPin(seeking ? std::make_unique<CSeekingPin>(this, dir, name)
                          : std::make_unique<CPin>(this, dir, name));
}

CPin* CBaseFilter::addPin(std::unique_ptr<CPin> pin) {
    std::lock_guard lock(pinsMutex_);
    pins_.push_back(std::move(pin));
    return pins_.back().get();
}

// Removed pins move to removedPins_ instead of being destroyed, so pointers handed out earlier
// stay valid. With four pins and count 2, the fourth and then the third are removed.
void CBaseFilter::removePinsAfter(std::size_t count) {
    std::vector<CPin*> removed;
    {
        std::lock_guard lock(pinsMutex_);
        while (pins_.size() > count) {
            removed.push_back(pins_.back().get());
            removedPins_.push_back(std::move(pins_.back()));
            pins_.pop_back();
        }
    }
    // Disconnecting happens outside pinsMutex_ because it calls into both filters' hooks.
    for (CPin* p : removed) {
        if (auto peer = p->connectedTo())
            peer->disconnect();
        p->disconnect();
    }
}

HRESULT CBaseFilter::stop() {
    // The exchange makes a second stop return at once, before any hook runs again.
    if (state_.exchange(FilterState::Stopped) == FilterState::Stopped)
        return S_OK;
    // Wake what the streaming threads wait for here, then wait until no
    // sample is in flight through an input pin before letting go of the
    // filter's resources. Downstream filters were stopped before, so a
    // sample in flight returns at once.
    onStopping();
    std::vector<CPin*> inputs;
    {
        std::lock_guard lock(pinsMutex_);
        for (const auto& p : pins_)
            if (p->direction() == PinDirection::Input)
                inputs.push_back(p.get());
    }
    for (CPin* p : inputs)
        std::lock_guard stream(p->streamingLock());
    onStop();
    return S_OK;
}

HRESULT CBaseFilter::pause() {
    FilterState expected = FilterState::Stopped;
    // Only the move from stopped calls onStart. errorReported_ is reset so the new run can report
    // one error.
    if (state_.compare_exchange_strong(expected, FilterState::Paused)) {
        errorReported_ = false;
        const HRESULT hr = onStart();
        if (FAILED(hr)) {
            // A failed start returns the filter to stopped and lets onStop free what onStart got.
            state_ = FilterState::Stopped;
            onStop();
            return hr;
        }
        return S_OK;
    }
    // From running this calls onPause; from paused nothing happens.
    if (state_.exchange(FilterState::Paused) == FilterState::Running)
        onPause();
    return S_OK;
}

HRESULT CBaseFilter::run(REFERENCE_TIME tStart) {
    if (state_.load() == FilterState::Stopped) {
        const HRESULT hr = pause();
        if (FAILED(hr))
            return hr;
    }
    // startTime_ is updated even when already running, but onRun is called only on the change to
    // running.
    startTime_ = tStart;
    if (state_.exchange(FilterState::Running) == FilterState::Running)
        return S_OK;
    return onRun();
}

// The timeout is ignored, since state changes here are immediate.
HRESULT CBaseFilter::getState(long, FilterState& state) {
    state = state_.load();
    return S_OK;
}

void CBaseFilter::setSyncSource(const std::shared_ptr<IReferenceClock>& clock) {
    std::lock_guard lock(clockMutex_);
    clock_ = clock;
}

std::shared_ptr<IReferenceClock> CBaseFilter::syncSource() const {
    std::lock_guard lock(clockMutex_);
    return clock_;
}

std::vector<MediaType> CBaseFilter::outputTypes(const CPin*) const {
    return {};
}
HRESULT CBaseFilter::checkInputType(const CPin*, const MediaType&) const {
    return S_OK;
}
HRESULT CBaseFilter::checkOutputType(const CPin*, const MediaType&) const {
    return S_OK;
}
HRESULT CBaseFilter::onConnected(CPin*) {
    return S_OK;
}
void CBaseFilter::onDisconnected(CPin*) {}
HRESULT CBaseFilter::onReceive(CPin*, const SamplePtr&) {
    return S_OK;
}
HRESULT CBaseFilter::onEndOfStream(CPin*) {
    return S_OK;
}
// The defaults pass flush and segment calls from any input to the peers of every connected output.
HRESULT CBaseFilter::onBeginFlush(CPin*) {
    for (const auto& p : pins())
        if (p->direction() == PinDirection::Output)
            if (auto peer = p->connectedTo())
                peer->beginFlush();
    return S_OK;
}
HRESULT CBaseFilter::onEndFlush(CPin*) {
    for (const auto& p : pins())
        if (p->direction() == PinDirection::Output)
            if (auto peer = p->connectedTo())
                peer->endFlush();
    return S_OK;
}
HRESULT CBaseFilter::onNewSegment(CPin*, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    for (const auto& p : pins())
        if (p->direction() == PinDirection::Output)
            if (auto peer = p->connectedTo())
                peer->newSegment(start, stop, rate);
    return S_OK;
}
std::shared_ptr<IMediaSeeking> CBaseFilter::seekingFor(const CPin*) const {
    // Only the first input pin counts, and it asks its upstream peer.
    for (const auto& p : pins())
        if (p->direction() == PinDirection::Input) {
            auto up = p->connectedTo();
            return up ? query<IMediaSeeking>(up) : nullptr;
        }
    return nullptr;
}

bool CBaseFilter::isRenderer() const {
    // A filter with no output pin and at least one connected input counts; a filter without pins
    // does not.
    bool anyInput = false;
    for (const auto& p : pins()) {
        if (p->direction() == PinDirection::Output)
            return false;
        anyInput = anyInput || p->connectedTo() != nullptr;
    }
    return anyInput;
}

void CBaseFilter::notifyComplete() {
    if (auto g = graph())
        g->notifyEvent(EC_COMPLETE, 0, reinterpret_cast<std::intptr_t>(this));
}

void CBaseFilter::notifyError(HRESULT hr, const std::string& text) {
    // Only the first error after each start is reported and sent to the graph.
    if (errorReported_.exchange(true))
        return;
    reportError(text.empty() ? ResultText(hr) : text);
    if (auto g = graph())
        g->notifyEvent(EC_ERRORABORT, hr, reinterpret_cast<std::intptr_t>(this));
}

void CBaseFilter::reportError(const std::string& text) const {
    // The text is prefixed with the filter's name.
    if (auto g = graph())
        g->reportError(name() + ": " + text);
}

// ---------------------------------------------------------------- COutputQueue

COutputQueue::COutputQueue(CPin* pin, std::size_t capacity, std::function<void(HRESULT)> onError,
                           REFERENCE_TIME maxDuration)
    : pin_(pin), capacity_(capacity), maxDuration_(maxDuration), onError_(std::move(onError)),
      thread_([this] { loop(); }) {}

COutputQueue::~COutputQueue() {
    abort();
}

bool COutputQueue::fullLocked() const {
    // The queue is full at capacity, or when its timed samples span maxDuration_. For example,
    // with maxDuration_ 10 and starts 0, 4 and 12, the span is 12, so the queue is full.
    if (queue_.size() >= capacity_)
        return true;
    // With fewer than two items there is no span, so the duration limit cannot fill the queue.
    if (maxDuration_ <= 0 || queue_.size() < 2)
        return false;
    // The span of the timed samples queued.
    REFERENCE_TIME first = -1, last = -1;
    for (const Item& i : queue_) {
        // Untimed samples, with a negative start, and items that are not samples are left out of
        // the span.
        if (i.kind != Item::Sample || !i.sample || i.sample->start < 0)
            continue;
        if (first < 0)
            first = i.sample->start;
        last = std::max(last, i.sample->start);
    }
    return first >= 0 && last - first >= maxDuration_;
}

bool COutputQueue::push(SamplePtr sample) {
    std::unique_lock lock(mutex_);
    // This blocks while the queue is full. After an abort or a failure it returns false and the
    // sample is dropped.
    cv_.wait(lock, [&] { return aborted_ || failed_ || !fullLocked(); });
    if (aborted_ || failed_)
        return false;
    queue_.push_back({Item::Sample, std::move(sample)});
    cv_.notify_all();
    return true;
}

bool COutputQueue::pushEndOfStream() {
    std::unique_lock lock(mutex_);
    // The end of stream and segments do not wait for room, so they can exceed the capacity.
    if (aborted_ || failed_)
        return false;
    queue_.push_back({Item::End, nullptr});
    cv_.notify_all();
    return true;
}

bool COutputQueue::pushNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop) {
    std::unique_lock lock(mutex_);
    if (aborted_ || failed_)
        return false;
    queue_.push_back({Item::Segment, nullptr, start, stop});
    cv_.notify_all();
    return true;
}

void COutputQueue::abort() {
    {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    // The join is skipped when abort runs on the queue's own thread, for example from onError_.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void COutputQueue::loop() {
    for (;;) {
        Item item{Item::End, nullptr};
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return aborted_ || !queue_.empty(); });
            if (aborted_)
                return;
            // Taking an item frees room, so the notify wakes a push blocked on a full queue.
            item = std::move(queue_.front());
            queue_.pop_front();
            cv_.notify_all();
        }
        HRESULT hr = S_OK;
        // Delivery happens outside the lock, so pushes continue while downstream is busy.
        switch (item.kind) {
        case Item::Sample:
            hr = pin_->deliver(item.sample);
            break;
        case Item::End:
            hr = pin_->deliverEndOfStream();
            break;
        case Item::Segment:
            hr = pin_->deliverNewSegment(item.start, item.stop, 1.0);
            break;
        }
        // After a failure the queue is cleared, and waiting pushes are woken to return false. The
        // thread then ends, and a stop answer, VFW_E_WRONG_STATE, is not passed to onError_.
        if (FAILED(hr)) {
            failed_ = true;
            {
                std::lock_guard lock(mutex_);
                queue_.clear();
            }
            cv_.notify_all();
            if (hr != VFW_E_WRONG_STATE && onError_)
                onError_(hr);
            return;
        }
        if (item.kind == Item::End)
            return; // the end of the stream was passed on
    }
}

} // namespace zevlo
