#pragma once
// The filter graph: holds filters, connects them directly or intelligently,
// runs and stops them, collects their events and answers seeking.

#include "mediagraph/BaseFilter.h"

#include <deque>
#include <mutex>
#include <set>

namespace zevlo {

class CFilterGraph final : public IGraphBuilder,
                           public IMediaControl,
                           public IMediaEvent,
                           public CSeekingForwarder,
                           public IMediaFilter,
                           public IFilterGraph,
                           public IVideoWindow,
                           public std::enable_shared_from_this<CFilterGraph> {
public:
    CFilterGraph();
    ~CFilterGraph() override;

    // IGraphBuilder
    HRESULT AddFilter(const FilterPtr& filter, const std::string& name) override;
    HRESULT RemoveFilter(const FilterPtr& filter) override;
    std::vector<FilterPtr> EnumFilters() const override;
    HRESULT FindFilterByName(const std::string& name, FilterPtr& out) const override;
    HRESULT AddSourceFilter(const std::string& path, const std::string& name,
                            FilterPtr& out) override;
    HRESULT ConnectDirect(const PinPtr& out, const PinPtr& in, const MediaType* mt) override;
    HRESULT Connect(const PinPtr& out, const PinPtr& in) override;
    HRESULT Disconnect(const PinPtr& pin) override;
    HRESULT Render(const PinPtr& out) override;
    HRESULT RenderFile(const std::string& path) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT StopWhenReady() override;
    HRESULT GetState(long timeoutMs, FilterState& state) override;

    // IMediaEvent
    HRESULT GetEvent(long& code, std::intptr_t& param1, std::intptr_t& param2,
                     long timeoutMs) override;
    HRESULT FreeEventParams(long code, std::intptr_t param1, std::intptr_t param2) override;
    HRESULT GetErrorText(std::string& text) const override;

    // IMediaSeeking, on the graph: a seek while paused or running flushes
    // and goes on from the new position; positions while playing are the
    // clock's.
    HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override;
    HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                         std::uint32_t stopFlags) override;

    // IMediaFilter
    HRESULT SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) override;
    std::shared_ptr<IReferenceClock> GetSyncSource() const override;

    // IVideoWindow: the first video renderer's window.
    HRESULT put_Owner(void* ownerWidget) override;
    HRESULT put_WindowStyle(long style) override;
    HRESULT SetWindowPosition(long left, long top, long width, long height) override;
    HRESULT put_Visible(bool visible) override;
    HRESULT SetWindowForeground(bool focus) override;

    // IFilterGraph
    void notifyEvent(long code, std::intptr_t param1, std::intptr_t param2) override;
    void reportError(const std::string& text) override;

protected:
    // Seeking is answered by the first connected output pin that seeks.
    std::shared_ptr<IMediaSeeking> seekingTarget() const override;

private:
    std::shared_ptr<IVideoWindow> videoWindow() const;
    void stopFilters();
    // Connected filters, each after every filter downstream of it.
    std::vector<FilterPtr> downstreamFirst() const;
    HRESULT pauseLocked();
    HRESULT runLocked();
    // Stream time now: the clock's time since the run's start, or where a
    // pause held it.
    REFERENCE_TIME streamTimeLocked() const;

    mutable std::recursive_mutex mutex_;
    std::vector<FilterPtr> filters_;
    FilterState state_ = FilterState::Stopped;
    std::shared_ptr<IReferenceClock> clock_;
    bool clockChosen_ = false; // SetSyncSource was called: no clock of the graph's choosing
    std::shared_ptr<IReferenceClock> activeClock_;
    REFERENCE_TIME tStart_ = 0;
    REFERENCE_TIME heldStreamTime_ = 0; // stream time where the graph paused
    REFERENCE_TIME segmentStart_ = 0;   // the position stream time 0 shows

    mutable std::mutex eventMutex_;
    std::vector<std::array<std::intptr_t, 3>> events_; // oldest first
    std::set<std::intptr_t> completed_;
    std::size_t renderers_ = 0;
    bool completeSent_ = false;
    bool stopPending_ = false;
    std::string errorText_;
};

// Registers the graph itself under CLSID_FilterGraph and the decoder
// preference service.
void RegisterGraphClasses();

} // namespace zevlo
