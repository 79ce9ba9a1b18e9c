/*
 * Holds the filters of one graph and drives them: it connects pins directly or through
 * CAutoPlugger, and renders an output pin by adding a renderer for its major type, with a decoding
 * chain when needed. Pause, run and stop reach the filters renderers first, sources last, with
 * heights computed by downstreamFirst. Going active picks a clock, and stream time is kept through
 * tStart_ and heldStreamTime_. Events queue under eventMutex_, and EC_COMPLETE is sent once every
 * renderer has reported its end. Seeking goes to the first connected output pin that answers it,
 * and window calls go to the first filter offering IVideoWindow.
 */
#include "FilterGraph.h"

#include "Autoplug.h"
#include "DecoderPreferences.h"
#include "GraphEditing.h"
#include "ReferenceClock.h"
#include "filters/FilterIds.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <QDeadlineTimer>

namespace zevlo {

namespace {
// True when any pin has a peer; a filter with no connection is left out of the height ordering and
// stopped last.
bool isConnected(const FilterPtr& f) {
    for (const auto& p : f->pins())
        if (p->connectedTo())
            return true;
    return false;
}
} // namespace

CFilterGraph::CFilterGraph() = default;

CFilterGraph::~CFilterGraph() {
    // Filters are stopped before any pin is cut, so no streaming thread is still using a
    // connection.
    stopFilters();
    std::vector<FilterPtr> filters;
    {
        std::lock_guard lock(mutex_);
        // The filters are moved out under the lock; disconnection and leaving the graph then
        // happen after it is released.
        filters.swap(filters_);
    }
    // Break every connection so that no filter keeps another alive.
    for (auto& f : filters) {
        for (auto& p : f->pins())
            p->disconnect();
        f->joinGraph({}, {});
    }
}

HRESULT CFilterGraph::AddFilter(const FilterPtr& filter, const std::string& name) {
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    // The same filter object can join only once.
    if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
        return VFW_E_WRONG_STATE; // already in this graph
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    bool duplicate = false;
    // Only a non-empty name is compared; a clash still adds the filter and returns
    // VFW_S_DUPLICATE_NAME. An empty name takes the filter's own name, which is not compared.
    for (const auto& f : filters_)
        duplicate = duplicate || (!name.empty() && f->name() == name);
    filters_.push_back(filter);
    filter->joinGraph(std::static_pointer_cast<IFilterGraph>(shared_from_this()),
                      name.empty() ? filter->name() : name);
    return duplicate ? VFW_S_DUPLICATE_NAME : S_OK;
}

HRESULT CFilterGraph::RemoveFilter(const FilterPtr& filter) {
    std::lock_guard lock(mutex_);
    auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (it == filters_.end())
        return VFW_E_NOT_FOUND;
    // The filter is stopped first, then each connection is cut from both ends before it leaves the
    // graph.
    filter->stop();
    for (auto& p : filter->pins()) {
        if (auto peer = p->connectedTo())
            peer->disconnect();
        p->disconnect();
    }
    filter->joinGraph({}, {});
    filters_.erase(it);
    return S_OK;
}

std::vector<FilterPtr> CFilterGraph::EnumFilters() const {
    std::lock_guard lock(mutex_);
    return filters_;
}

HRESULT CFilterGraph::FindFilterByName(const std::string& name, FilterPtr& out) const {
    std::lock_guard lock(mutex_);
    for (const auto& f : filters_) {
        if (f->name() == name) {
            out = f;
            return S_OK;
        }
    }
    out.reset();
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::AddSourceFilter(const std::string& path, const std::string& name,
                                      FilterPtr& out) {
    out.reset();
    FilterPtr source;
    std::shared_ptr<IFileSourceFilter> file;
    // Gives both the filter and its file-loading interface from one creation.
    HRESULT hr = CreateFilterWith(CLSID_GraphSource, source, file);
    if (FAILED(hr))
        return hr;
    // In the graph while it loads, so that the reason of a failure reaches
    // the graph.
    hr = AddFilter(source, name.empty() ? path : name);
    if (FAILED(hr))
        return hr;
    const HRESULT loaded = file->Load(path, nullptr);
    if (FAILED(loaded)) {
        RemoveFilter(source);
        return loaded;
    }
    out = source;
    // hr may be VFW_S_DUPLICATE_NAME, which passes through to the caller.
    return hr;
}

HRESULT CFilterGraph::ConnectDirect(const PinPtr& out, const PinPtr& in, const MediaType* mt) {
    if (!out || !in)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // Direction and existing connections are left for the pin's own connect to judge.
    return out->connect(in, mt);
}

HRESULT CFilterGraph::Connect(const PinPtr& out, const PinPtr& in) {
    if (!out || !in)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    if (out->direction() != PinDirection::Output || in->direction() != PinDirection::Input)
        return VFW_E_INVALID_DIRECTION;
    if (out->connectedTo() || in->connectedTo())
        return VFW_E_ALREADY_CONNECTED;
    // A direct connection with any type is tried first; only when it fails does the autoplugger
    // put filters in between.
    if (SUCCEEDED(out->connect(in, nullptr)))
        return S_OK;
    return CAutoPlugger(*this).connect(out, in);
}

HRESULT CFilterGraph::Render(const PinPtr& out) {
    if (!out)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    if (out->direction() != PinDirection::Output)
        return VFW_E_INVALID_DIRECTION;
    if (out->connectedTo())
        return VFW_E_ALREADY_CONNECTED;
    const auto types = out->mediaTypes();
    if (types.empty())
        return VFW_E_CANNOT_RENDER;
    // Only the first offered type chooses the renderer: a video major type gives the video
    // renderer, audio the audio renderer, anything else cannot be rendered.
    const Guid major = types.front().majortype;
    Guid rendererId;
    if (major == MEDIATYPE_Video)
        rendererId = CLSID_VideoRenderer;
    else if (major == MEDIATYPE_Audio)
        rendererId = CLSID_AudioRenderer;
    else
        return VFW_E_CANNOT_RENDER;
    FilterPtr renderer;
    if (FAILED(CoCreateInstance(rendererId, renderer)) || !renderer)
        return VFW_E_CANNOT_RENDER;
    PinPtr in;
    // When the renderer has several input pins, the last one listed is used.
    for (const auto& p : renderer->pins())
        if (p->direction() == PinDirection::Input)
            in = p;
    const auto info = ObjectFactory::instance().info(rendererId);
    // The name registered with the factory, or the filter's own when the class has no entry.
    HRESULT hr = AddFilter(renderer, info ? info->name : std::string());
    if (FAILED(hr) || !in)
        return VFW_E_CANNOT_RENDER;
    // Uncompressed already: straight in (any conversion is the renderer's).
    if (SUCCEEDED(out->connect(in, nullptr)))
        return S_OK;
    PinPtr decoded;
    hr = CAutoPlugger(*this).decode(out, major, decoded);
    if (SUCCEEDED(hr) && SUCCEEDED(decoded->connect(in, nullptr)))
        return S_OK;
    if (SUCCEEDED(hr)) {
        // Take the decoding chain out again, back to the pin.
        for (FilterPtr f = decoded->owner(); f && f != out->owner();) {
            FilterPtr up;
            for (const auto& p : f->pins())
                if (p->direction() == PinDirection::Input)
                    if (auto peer = p->connectedTo())
                        up = peer->owner();
            RemoveFilter(f);
            f = up;
        }
    }
    // The renderer was added before any connection was tried, so it is removed on every failure
    // path that gets here.
    RemoveFilter(renderer);
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::RenderFile(const std::string& path) {
    FilterPtr source;
    HRESULT hr = AddSourceFilter(path, path, source);
    if (FAILED(hr))
        return hr;
    // With a video and an audio pin where only the video renders, rendered is 1 and failed is 1,
    // which gives VFW_S_PARTIAL_RENDER; with none rendered, the source leaves the graph again.
    int rendered = 0, failed = 0;
    for (const auto& p : source->pins()) {
        // Pins already connected, by an earlier Render for instance, are neither counted nor
        // rendered again.
        if (p->direction() != PinDirection::Output || p->connectedTo())
            continue;
        if (SUCCEEDED(Render(p)))
            ++rendered;
        else
            ++failed;
    }
    if (rendered == 0) {
        RemoveFilter(source);
        return VFW_E_CANNOT_RENDER;
    }
    return failed > 0 ? VFW_S_PARTIAL_RENDER : S_OK;
}

HRESULT CFilterGraph::Disconnect(const PinPtr& pin) {
    if (!pin)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    return pin->disconnect();
}

// ---------------------------------------------------------------- control

std::vector<FilterPtr> CFilterGraph::downstreamFirst() const {
    // Only filters with at least one connection are ordered; heights are memoised per filter in
    // the map below.
    std::vector<FilterPtr> filters;
    {
        std::lock_guard lock(mutex_);
        for (const auto& f : filters_)
            if (isConnected(f))
                filters.push_back(f);
    }
    // Height: the longest way to the end of a chain. Every filter downstream
    // of one has a smaller height.
    std::map<IBaseFilter*, int> height;
    std::function<int(const FilterPtr&, int)> heightOf = [&](const FilterPtr& f, int depth) {
        if (auto it = height.find(f.get()); it != height.end())
            return it->second;
        int h = 0;
        // The depth limit ends recursion through a loop of connections; a filter reached at depth
        // 64 counts as height 0. For source, decoder and renderer in one chain, the heights are 2,
        // 1 and 0.
        if (depth < 64)
            for (const auto& p : f->pins()) {
                if (p->direction() != PinDirection::Output)
                    continue;
                if (auto peer = p->connectedTo())
                    if (auto next = peer->owner())
                        h = std::max(h, heightOf(next, depth + 1) + 1);
            }
        height[f.get()] = h;
        return h;
    };
    for (const auto& f : filters)
        heightOf(f, 0);
    // Ascending height puts renderers first; stable_sort keeps graph order among equal heights.
    std::stable_sort(filters.begin(), filters.end(), [&](const FilterPtr& a, const FilterPtr& b) {
        return height[a.get()] < height[b.get()];
    });
    return filters;
}

REFERENCE_TIME CFilterGraph::streamTimeLocked() const {
    // While running, stream time is clock time since tStart_, never below 0; otherwise it is the
    // value held at the last pause.
    if (state_ == FilterState::Running && activeClock_)
        return std::max<REFERENCE_TIME>(0, activeClock_->now() - tStart_);
    return heldStreamTime_;
}

HRESULT CFilterGraph::Pause() {
    std::lock_guard lock(mutex_);
    return pauseLocked();
}

HRESULT CFilterGraph::pauseLocked() {
    if (state_ == FilterState::Paused)
        return S_OK;
    // Renderers first, sources last: a source may push as soon as it is
    // paused, and a renderer takes its first sample while paused.
    const std::vector<FilterPtr> order = downstreamFirst();
    if (state_ == FilterState::Running) {
        // Kept so that the next run resumes stream time from here.
        heldStreamTime_ = streamTimeLocked();
        for (const auto& f : order)
            f->pause();
        state_ = FilterState::Paused;
        return S_OK;
    }
    {
        // Coming from stopped, completion and error state are reset, and the renderers are counted
        // again for EC_COMPLETE.
        std::lock_guard elock(eventMutex_);
        events_.clear();
        completed_.clear();
        completeSent_ = false;
        stopPending_ = false;
        errorText_.clear();
        renderers_ = 0;
        for (const auto& f : filters_)
            if (f->isRenderer())
                ++renderers_;
    }
    // The clock: the one set, else one a filter offers (the sound renderer
    // on a device), else the system's when something presents in real time.
    activeClock_ = clock_;
    // Only when SetSyncSource was never called; after it, the set clock is used as is, even a null
    // one, which leaves the graph without a clock.
    if (!clockChosen_) {
        for (const auto& f : order)
            if (auto c = f->offeredClock()) {
                activeClock_ = c;
                break;
            }
        if (!activeClock_)
            for (const auto& f : order)
                if (f->presentsInRealTime()) {
                    activeClock_ = std::make_shared<CSystemClock>();
                    break;
                }
    }
    // Every filter gets the clock, including unconnected ones.
    for (const auto& f : filters_)
        f->setSyncSource(activeClock_);
    heldStreamTime_ = 0;
    for (const auto& f : order) {
        const HRESULT hr = f->pause();
        // One failing pause stops all filters, including those already paused.
        if (FAILED(hr)) {
            stopFilters();
            return hr;
        }
    }
    state_ = FilterState::Paused;
    return S_OK;
}

HRESULT CFilterGraph::Run() {
    std::lock_guard lock(mutex_);
    return runLocked();
}

HRESULT CFilterGraph::runLocked() {
    if (state_ == FilterState::Running)
        return S_OK;
    HRESULT hr = pauseLocked();
    if (FAILED(hr))
        return hr;
    // Without a renderer, no EC_COMPLETE would ever arrive.
    if (renderers_ == 0) {
        stopFilters();
        return VFW_E_NOT_CONNECTED; // nothing would ever complete
    }
    // Stream time goes on from where it stood, a little ahead so that every
    // filter is running before the first sample is due.
    tStart_ = activeClock_ ? activeClock_->now() - heldStreamTime_ + 100000 : 0;
    for (const auto& f : downstreamFirst()) {
        hr = f->run(tStart_);
        if (FAILED(hr)) {
            stopFilters();
            return hr;
        }
    }
    state_ = FilterState::Running;
    return S_OK;
}

void CFilterGraph::stopFilters() {
    std::vector<FilterPtr> order;
    {
        std::lock_guard lock(mutex_);
        // State is set to Stopped before any filter stops.
        state_ = FilterState::Stopped;
        heldStreamTime_ = 0;
        // Unconnected filters go at the end of the order, after the connected ones.
        for (const auto& f : filters_)
            if (!isConnected(f))
                order.push_back(f);
    }
    // Renderers first: they let go of what they wait for and refuse more,
    // so every streaming thread upstream returns, and a source's thread can
    // then be joined without waiting for anything.
    const auto connected = downstreamFirst();
    order.insert(order.begin(), connected.begin(), connected.end());
    for (const auto& f : order)
        f->stop();
}

HRESULT CFilterGraph::Stop() {
    std::lock_guard lock(mutex_);
    stopFilters();
    return S_OK;
}

HRESULT CFilterGraph::StopWhenReady() {
    std::lock_guard lock(mutex_);
    // A graph running without a clock converts: its data is still on its
    // way to the writers until every stream has completed, and stopping now
    // would cut the file short. The stop then waits for the completion (the
    // caller asks again when it sees EC_COMPLETE).
    {
        std::lock_guard elock(eventMutex_);
        // Running with no clock and no EC_COMPLETE yet: the stop is only marked as pending, and
        // S_FALSE is returned.
        if (state_ == FilterState::Running && !activeClock_ && !completeSent_) {
            stopPending_ = true;
            return S_FALSE;
        }
    }
    // Otherwise: cue (paused, with the first frame shown), then stop.
    HRESULT hr = pauseLocked();
    if (FAILED(hr))
        return hr;
    FilterState state;
    // Waits up to 10 s for the renderers' first samples, then stops either way; S_FALSE tells the
    // caller the cue did not finish.
    hr = GetState(10000, state);
    stopFilters();
    return hr == VFW_S_STATE_INTERMEDIATE ? S_FALSE : S_OK;
}

HRESULT CFilterGraph::GetState(long timeoutMs, FilterState& state) {
    std::vector<FilterPtr> order;
    {
        std::lock_guard lock(mutex_);
        state = state_;
        if (state_ != FilterState::Paused)
            return S_OK;
        order = downstreamFirst();
    }
    // Paused: intermediate until every renderer has its first sample.
    QDeadlineTimer deadline(std::max<long>(0, timeoutMs));
    for (const auto& f : order) {
        FilterState fs;
        const long left = static_cast<long>(std::max<qint64>(0, deadline.remainingTime()));
        if (f->getState(left, fs) == VFW_S_STATE_INTERMEDIATE)
            return VFW_S_STATE_INTERMEDIATE;
    }
    return S_OK;
}

// ---------------------------------------------------------------- events

void CFilterGraph::notifyEvent(long code, std::intptr_t param1, std::intptr_t param2) {
    std::lock_guard lock(eventMutex_);
    // param2 identifies the renderer, and the set ignores repeats. With two renderers, the first
    // report is stored; the second queues a single EC_COMPLETE with zero parameters, and later
    // reports are dropped.
    if (code == EC_COMPLETE) {
        // A renderer reports its own end; the graph completes once all have.
        completed_.insert(param2);
        if (completeSent_ || completed_.size() < renderers_)
            return;
        completeSent_ = true;
        events_.push_back({EC_COMPLETE, 0, 0});
    } else {
        events_.push_back({code, param1, param2});
    }
}

HRESULT CFilterGraph::GetEvent(long& code, std::intptr_t& param1, std::intptr_t& param2,
                               long timeoutMs) {
    // A short poll rather than a condition: callers wait at most briefly.
    QDeadlineTimer deadline(std::max<long>(0, timeoutMs));
    std::array<std::intptr_t, 3> e{};
    // The queue is first in, first out; a timeout of 0 looks once and returns E_ABORT when it is
    // empty.
    for (;;) {
        {
            std::lock_guard lock(eventMutex_);
            if (!events_.empty()) {
                e = events_.front();
                events_.erase(events_.begin());
                break;
            }
        }
        if (deadline.hasExpired())
            return E_ABORT;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    code = static_cast<long>(e[0]);
    param1 = e[1];
    param2 = e[2];
    return S_OK;
}

// Event parameters hold nothing that needs freeing.
HRESULT CFilterGraph::FreeEventParams(long, std::intptr_t, std::intptr_t) {
    return S_OK;
}

void CFilterGraph::reportError(const std::string& text) {
    std::lock_guard lock(eventMutex_);
    // Only the first reason is kept until a pause from stopped clears it.
    if (errorText_.empty())
        errorText_ = text;
}

HRESULT CFilterGraph::GetErrorText(std::string& text) const {
    std::lock_guard lock(eventMutex_);
    text = errorText_;
    return text.empty() ? S_FALSE : S_OK;
}

// ---------------------------------------------------------------- seeking

std::shared_ptr<IMediaSeeking> CFilterGraph::seekingTarget() const {
    std::lock_guard lock(mutex_);
    // Seeking goes to the first connected output pin, in filter order, that offers IMediaSeeking
    // and answers GetCapabilities.
    for (const auto& f : filters_)
        for (const auto& p : f->pins())
            if (p->direction() == PinDirection::Output && p->connectedTo())
                if (auto s = query<IMediaSeeking>(p)) {
                    std::uint32_t caps = 0;
                    if (SUCCEEDED(s->GetCapabilities(caps)))
                        return s;
                }
    return nullptr;
}

HRESULT CFilterGraph::GetCurrentPosition(REFERENCE_TIME& pos) const {
    std::lock_guard lock(mutex_);
    // Stopped, or without a clock, the answer comes from the seeking target; otherwise it is
    // segment start plus stream time.
    if (state_ == FilterState::Stopped || !activeClock_)
        return CSeekingForwarder::GetCurrentPosition(pos);
    pos = segmentStart_ + streamTimeLocked();
    REFERENCE_TIME end = 0;
    // A seek to 30 s with 5 s of stream time gives 35 s; with a stop position of 32 s, 32 s is
    // returned.
    if (SUCCEEDED(CSeekingForwarder::GetStopPosition(end)) && end > 0)
        pos = std::min(pos, end);
    return S_OK;
}

HRESULT CFilterGraph::SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags,
                                   REFERENCE_TIME* stop, std::uint32_t stopFlags) {
    std::lock_guard lock(mutex_);
    // Only the low two bits of currentFlags say whether this is an absolute seek.
    const bool seek = current && (currentFlags & 3) == AM_SEEKING_AbsolutePositioning;
    const FilterState was = state_;
    // Stopped, or not an absolute seek, the call is passed on as is; an absolute seek also records
    // where the next run starts.
    if (was == FilterState::Stopped || !seek) {
        const HRESULT hr = CSeekingForwarder::SetPositions(current, currentFlags, stop, stopFlags);
        if (SUCCEEDED(hr) && seek)
            segmentStart_ = std::max<REFERENCE_TIME>(0, *current); // where the next run starts
        return hr;
    }
    // A running graph pauses for the seek and runs on from the new position.
    if (was == FilterState::Running)
        pauseLocked();
    {
        std::lock_guard elock(eventMutex_);
        completed_.clear();
        completeSent_ = false;
    }
    const HRESULT hr = CSeekingForwarder::SetPositions(current, currentFlags, stop, stopFlags);
    if (SUCCEEDED(hr)) {
        segmentStart_ = std::max<REFERENCE_TIME>(0, *current);
        // Stream time restarts at 0 from the new segment start.
        heldStreamTime_ = 0;
    }
    if (was == FilterState::Running) {
        const HRESULT ran = runLocked();
        if (FAILED(ran))
            return ran;
    }
    return hr;
}

HRESULT CFilterGraph::SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) {
    // The clock can change only while stopped, and even a null clock counts as chosen.
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    clock_ = clock;
    clockChosen_ = true;
    return S_OK;
}

std::shared_ptr<IReferenceClock> CFilterGraph::GetSyncSource() const {
    std::lock_guard lock(mutex_);
    // While active, the clock actually in use is returned; while stopped, the one that was set.
    return state_ != FilterState::Stopped ? activeClock_ : clock_;
}

std::shared_ptr<IVideoWindow> CFilterGraph::videoWindow() const {
    std::lock_guard lock(mutex_);
    // The first filter, in graph order, that offers a video window answers the window calls below;
    // without one they return E_NOINTERFACE.
    for (const auto& f : filters_)
        if (auto w = query<IVideoWindow>(f))
            return w;
    return nullptr;
}

HRESULT CFilterGraph::put_Owner(void* ownerWidget) {
    auto w = videoWindow();
    return w ? w->put_Owner(ownerWidget) : E_NOINTERFACE;
}

HRESULT CFilterGraph::put_WindowStyle(long style) {
    auto w = videoWindow();
    return w ? w->put_WindowStyle(style) : E_NOINTERFACE;
}

HRESULT CFilterGraph::SetWindowPosition(long left, long top, long width, long height) {
    auto w = videoWindow();
    return w ? w->SetWindowPosition(left, top, width, height) : E_NOINTERFACE;
}

HRESULT CFilterGraph::put_Visible(bool visible) {
    auto w = videoWindow();
    return w ? w->put_Visible(visible) : E_NOINTERFACE;
}

HRESULT CFilterGraph::SetWindowForeground(bool focus) {
    auto w = videoWindow();
    return w ? w->SetWindowForeground(focus) : E_NOINTERFACE;
}

void RegisterGraphClasses() {
    // Each creation gives a new object; the preference objects still share the one process-wide
    // table.
    auto& f = ObjectFactory::instance();
    f.registerClass({CLSID_FilterGraph, "Filter Graph", {}, 0, [] {
                         return std::make_shared<CFilterGraph>();
                     }});
    f.registerClass({CLSID_DecoderPreferences, "Decoder Preferences", {}, 0, [] {
                         return std::make_shared<CDecoderPreferences>();
                     }});
}

} // namespace zevlo
