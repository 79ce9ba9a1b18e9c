#include "FilterGraph.h"

#include "Autoplug.h"
#include "DecoderPreferences.h"
#include "GraphEditing.h"
#include "filters/FilterIds.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <QDeadlineTimer>

namespace zevlo {

namespace {
bool isConnected(const FilterPtr& f) {
    for (const auto& p : f->pins())
        if (p->connectedTo())
            return true;
    return false;
}
} // namespace

CFilterGraph::CFilterGraph() = default;

CFilterGraph::~CFilterGraph() {
    stopFilters();
    std::vector<FilterPtr> filters;
    {
        std::lock_guard lock(mutex_);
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
    if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
        return VFW_E_WRONG_STATE; // already in this graph
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    bool duplicate = false;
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
    return hr;
}

HRESULT CFilterGraph::ConnectDirect(const PinPtr& out, const PinPtr& in, const MediaType* mt) {
    if (!out || !in)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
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
    if (SUCCEEDED(out->connect(in, nullptr)))
        return S_OK;
    return CAutoPlugger(*this).connect(out, in);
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

HRESULT CFilterGraph::Pause() {
    std::lock_guard lock(mutex_);
    if (state_ != FilterState::Stopped)
        return S_OK;
    {
        std::lock_guard elock(eventMutex_);
        events_.clear();
        completed_.clear();
        completeSent_ = false;
        errorText_.clear();
        renderers_ = 0;
        for (const auto& f : filters_)
            if (f->isRenderer())
                ++renderers_;
    }
    // Writers first; sources push only once they run, so the order of the
    // others does not matter.
    std::vector<FilterPtr> order = filters_;
    std::stable_partition(order.begin(), order.end(),
                          [](const FilterPtr& f) { return f->isRenderer(); });
    for (const auto& f : order) {
        if (!isConnected(f))
            continue; // a filter left aside (an encoder nothing feeds) stays idle
        const HRESULT hr = f->pause();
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
    if (state_ == FilterState::Running)
        return S_OK;
    HRESULT hr = Pause();
    if (FAILED(hr))
        return hr;
    if (renderers_ == 0) {
        stopFilters();
        return VFW_E_NOT_CONNECTED; // nothing would ever complete
    }
    // Sources last: they start pushing as soon as they run.
    std::vector<FilterPtr> order = filters_;
    std::stable_partition(order.begin(), order.end(),
                          [](const FilterPtr& f) { return f->isRenderer(); });
    for (const auto& f : order) {
        if (!isConnected(f))
            continue;
        hr = f->run();
        if (FAILED(hr)) {
            stopFilters();
            return hr;
        }
    }
    state_ = FilterState::Running;
    return S_OK;
}

void CFilterGraph::stopFilters() {
    std::vector<FilterPtr> filters;
    {
        std::lock_guard lock(mutex_);
        filters = filters_;
        state_ = FilterState::Stopped;
    }
    // Sources first: stopping them ends their threads, then nothing streams.
    auto isSource = [](const FilterPtr& f) {
        for (const auto& p : f->pins())
            if (p->direction() == PinDirection::Input && p->connectedTo())
                return false;
        return true;
    };
    std::stable_partition(filters.begin(), filters.end(), isSource);
    for (const auto& f : filters)
        f->stop();
}

HRESULT CFilterGraph::Stop() {
    stopFilters();
    return S_OK;
}

HRESULT CFilterGraph::StopWhenReady() {
    // While data is still on its way to the writers, stopping would cut the
    // file short: the stop then waits for the completion of the streams
    // (the caller asks again when it sees EC_COMPLETE).
    FilterState state;
    GetState(0, state); // the graph lock before the event lock, as everywhere
    {
        std::lock_guard lock(eventMutex_);
        if (state == FilterState::Running && !completeSent_) {
            stopPending_ = true;
            return S_FALSE;
        }
    }
    return Stop();
}

HRESULT CFilterGraph::GetState(long, FilterState& state) {
    std::lock_guard lock(mutex_);
    state = state_;
    return S_OK;
}

// ---------------------------------------------------------------- events

void CFilterGraph::notifyEvent(long code, std::intptr_t param1, std::intptr_t param2) {
    std::lock_guard lock(eventMutex_);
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

HRESULT CFilterGraph::FreeEventParams(long, std::intptr_t, std::intptr_t) {
    return S_OK;
}

void CFilterGraph::reportError(const std::string& text) {
    std::lock_guard lock(eventMutex_);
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

HRESULT CFilterGraph::SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
    return S_OK;
}

std::shared_ptr<IReferenceClock> CFilterGraph::GetSyncSource() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

void RegisterGraphClasses() {
    auto& f = ObjectFactory::instance();
    f.registerClass({CLSID_FilterGraph, "Filter Graph", {}, 0, [] {
                         return std::make_shared<CFilterGraph>();
                     }});
    f.registerClass({CLSID_DecoderPreferences, "Decoder Preferences", {}, 0, [] {
                         return std::make_shared<CDecoderPreferences>();
                     }});
}

} // namespace zevlo
