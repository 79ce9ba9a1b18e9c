#pragma once
// The media graph's interfaces and the class identifiers of the graph
// objects. Filters, pins and the graph implement them; callers ask for them
// with query<I>().

#include "mediagraph/MediaTypes.h"
#include "platform/HResult.h"
#include "platform/ObjectFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zevlo {

class IBaseFilter;
class IPin;
class IFilterGraph;
class IReferenceClock;
class CClockEvent;
using PinPtr = std::shared_ptr<IPin>;
using FilterPtr = std::shared_ptr<IBaseFilter>;

// ---------------------------------------------------------------- identifiers

inline constexpr Guid CLSID_FilterGraph = "{E436EBB3-524F-11CE-9F53-0020AF0BA770}"_guid;
inline constexpr Guid IID_IGraphBuilder = "{56A868A9-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IBaseFilter = "{56A86895-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IFileSourceFilter = "{56A868A6-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IFileSinkFilter = "{A2104830-7C70-11CF-8BCE-00AA00A3F1A6}"_guid;
inline constexpr Guid IID_IMediaControl = "{56A868B1-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IMediaFilter = "{56A86899-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IMediaEvent = "{56A868B6-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IMediaSeeking = "{36B73880-C2C8-11CF-8B46-00805F6CEF60}"_guid;
inline constexpr Guid IID_IFilterSettings = "{486F726E-4D43-49B9-8A0C-C22A2B0524E8}"_guid;
inline constexpr Guid IID_IAcceptedMediaType = "{E8AABCBF-4EEF-429A-BA13-2880578CB312}"_guid;
inline constexpr Guid IID_ITimeGrabber = "{063EF76E-9790-44C2-AAAC-F63671C6B875}"_guid;
inline constexpr Guid IID_IAsyncReader = "{56A868AA-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IVideoWindow = "{56A868B4-0AD4-11CE-B03A-0020AF0BA770}"_guid;
inline constexpr Guid IID_IReferenceClock = "{56A86897-0AD4-11CE-B03A-0020AF0BA770}"_guid;

// Filter categories of the registry, for intelligent connect.
inline constexpr Guid CATEGORY_Transform = "{5A5E1000-0000-4000-8000-5A4556AF0001}"_guid;
inline constexpr Guid CATEGORY_Source = "{5A5E1000-0000-4000-8000-5A4556AF0002}"_guid;
inline constexpr Guid CATEGORY_Sink = "{5A5E1000-0000-4000-8000-5A4556AF0003}"_guid;

// Merits: intelligent connect tries higher ones first.
inline constexpr std::uint32_t MERIT_PREFERRED = 0x800000;
inline constexpr std::uint32_t MERIT_NORMAL = 0x600000;
inline constexpr std::uint32_t MERIT_UNLIKELY = 0x400000;
inline constexpr std::uint32_t MERIT_DO_NOT_USE = 0x200000;

// Events.
inline constexpr long EC_COMPLETE = 0x01;
inline constexpr long EC_USERABORT = 0x02;
inline constexpr long EC_ERRORABORT = 0x03;
// A source ended before the length its header declares; param1 is the
// missing time in milliseconds. Its streams still end normally.
inline constexpr long EC_SOURCE_CUT_SHORT = 0x8001;

// Seeking capabilities.
inline constexpr std::uint32_t AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr std::uint32_t AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr std::uint32_t AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr std::uint32_t AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr std::uint32_t AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr std::uint32_t AM_SEEKING_CanGetDuration = 0x20;
inline constexpr std::uint32_t AM_SEEKING_NoPositioning = 0x0;
inline constexpr std::uint32_t AM_SEEKING_AbsolutePositioning = 0x1;

enum class PinDirection { Input = 0, Output = 1 };
enum class FilterState { Stopped = 0, Paused = 1, Running = 2 };

// ---------------------------------------------------------------- pins and filters

class IPin : public virtual IUnknown {
public:
    virtual PinDirection direction() const = 0;
    virtual std::string name() const = 0;
    virtual FilterPtr owner() const = 0;
    virtual PinPtr connectedTo() const = 0;
    // VFW_E_NOT_CONNECTED when not connected.
    virtual HRESULT connectionMediaType(MediaType& mt) const = 0;
    // The types this pin prefers, best first; may be empty.
    virtual std::vector<MediaType> mediaTypes() const = 0;
    // S_OK when the pin would take a connection of this type.
    virtual HRESULT queryAccept(const MediaType& mt) const = 0;

    // Connection protocol: an output pin connects to an input pin.
    virtual HRESULT connect(const PinPtr& receiver, const MediaType* mt) = 0;
    virtual HRESULT receiveConnection(const PinPtr& connector, const MediaType& mt) = 0;
    virtual HRESULT disconnect() = 0;

    // Streaming, on input pins: called on the upstream filter's thread,
    // under the pin's streaming lock.
    virtual HRESULT receive(const SamplePtr& sample) = 0;
    virtual HRESULT endOfStream() = 0;
    // A flush: from beginFlush on the pin refuses samples (S_FALSE) and the
    // filter lets go of everything it holds or waits for, downstream too;
    // endFlush returns once no sample is in flight through the pin.
    virtual HRESULT beginFlush() = 0;
    virtual HRESULT endFlush() = 0;
    // The samples that follow belong to a segment starting at `start` of the
    // source (in media time): a renderer shows `start` at stream time 0.
    virtual HRESULT newSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

class IBaseFilter : public virtual IUnknown {
public:
    virtual Guid classId() const = 0;
    virtual std::string name() const = 0;
    // Pins in the filter's fixed order.
    virtual std::vector<PinPtr> pins() const = 0;
    // The graph the filter is in; the filter does not keep it alive.
    virtual std::shared_ptr<IFilterGraph> graph() const = 0;
    virtual HRESULT joinGraph(const std::weak_ptr<IFilterGraph>& graph,
                              const std::string& name) = 0;

    virtual HRESULT stop() = 0;
    virtual HRESULT pause() = 0;
    // tStart: the clock's time at which stream time 0 is due.
    virtual HRESULT run(REFERENCE_TIME tStart) = 0;
    virtual FilterState state() const = 0;
    // The state, waiting up to timeoutMs for a renderer to have its first
    // sample: VFW_S_STATE_INTERMEDIATE while it has none yet.
    virtual HRESULT getState(long timeoutMs, FilterState& state) = 0;
    // The graph's clock (null: none, as fast as the filters go).
    virtual void setSyncSource(const std::shared_ptr<IReferenceClock>& clock) = 0;
    // A clock this filter offers the graph (a sound renderer playing on a
    // device); null when it has none.
    virtual std::shared_ptr<IReferenceClock> offeredClock() { return nullptr; }
    // True for renderers that present in real time (against a clock).
    virtual bool presentsInRealTime() const { return false; }
    // True for filters at the end of a chain: the graph completes when every
    // connected one has reported the end of its streams.
    virtual bool isRenderer() const = 0;
};

// What filters need of their graph while streaming.
class IFilterGraph : public virtual IUnknown {
public:
    virtual void notifyEvent(long code, std::intptr_t param1, std::intptr_t param2) = 0;
    // Why something failed, in words ("Demultiplexer: Invalid data found
    // when processing input"); the graph keeps the first since it started.
    virtual void reportError(const std::string& text) = 0;
};

// The pull interface of a reader's output pin: bytes at offsets. Readers of
// files, network addresses, disc sectors or images offer it; the
// demultiplexer behind them reads through it.
class IAsyncReader : public virtual IUnknown {
public:
    // Total length and how much of it can be read now. VFW_S_ESTIMATED when
    // the total is not known (yet): the stream can then only be read in order.
    virtual HRESULT Length(std::int64_t& total, std::int64_t& available) = 0;
    // Reads up to `length` bytes at `position`; S_FALSE when fewer were
    // there (the end), VFW_E_WRONG_STATE while flushing.
    virtual HRESULT SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                             std::int32_t& actual) = 0;
    // Queued reads. Position, length and buffer address are multiples of
    // Alignment(); WaitForNext hands back the requests in the order they
    // completed, with `user` as given.
    struct Request {
        std::int64_t position = 0;
        std::int32_t length = 0;
        std::uint8_t* buffer = nullptr;
        std::intptr_t user = 0;
        std::int32_t actual = 0; // bytes read, on completion
        HRESULT result = S_OK;   // of the read, on completion
    };
    virtual std::int32_t Alignment() const = 0;
    virtual HRESULT QueueRead(const Request& request) = 0;
    // E_ABORT when none completed within timeoutMs; VFW_E_WRONG_STATE when
    // a flush cancelled the request (it is still handed back).
    virtual HRESULT WaitForNext(long timeoutMs, Request& done) = 0;
    // A flush ends every read in progress or queued at once and refuses new
    // ones until EndFlush.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

class IFileSourceFilter : public virtual IUnknown {
public:
    virtual HRESULT Load(const std::string& path, const MediaType* mt) = 0;
    virtual HRESULT GetCurFile(std::string& path) const = 0;
};

class IFileSinkFilter : public virtual IUnknown {
public:
    virtual HRESULT SetFileName(const std::string& path, const MediaType* mt) = 0;
    virtual HRESULT GetCurFile(std::string& path) const = 0;
};

// ---------------------------------------------------------------- graph

class IGraphBuilder : public virtual IUnknown {
public:
    // Adds a filter under a name; S_OK, or VFW_S_DUPLICATE_NAME when the
    // name was taken (the filter is still added).
    virtual HRESULT AddFilter(const FilterPtr& filter, const std::string& name) = 0;
    virtual HRESULT RemoveFilter(const FilterPtr& filter) = 0;
    // Filters in the graph's order (the order they were added).
    virtual std::vector<FilterPtr> EnumFilters() const = 0;
    virtual HRESULT FindFilterByName(const std::string& name, FilterPtr& out) const = 0;
    // Adds the graph's own source filter for a path and loads it.
    virtual HRESULT AddSourceFilter(const std::string& path, const std::string& name,
                                    FilterPtr& out) = 0;
    // Direct connection: no filters in between.
    virtual HRESULT ConnectDirect(const PinPtr& out, const PinPtr& in, const MediaType* mt) = 0;
    // Intelligent connection: decoders and converters may be inserted.
    virtual HRESULT Connect(const PinPtr& out, const PinPtr& in) = 0;
    virtual HRESULT Disconnect(const PinPtr& pin) = 0;
    // Connects an output pin to a default renderer for what it carries,
    // inserting decoders and converters as needed.
    virtual HRESULT Render(const PinPtr& out) = 0;
    // A whole playback graph for a file: source, decoders, renderers.
    // VFW_S_PARTIAL_RENDER when some streams could not be rendered.
    virtual HRESULT RenderFile(const std::string& path) = 0;
};

class IMediaControl : public virtual IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT StopWhenReady() = 0;
    virtual HRESULT GetState(long timeoutMs, FilterState& state) = 0;
};

class IReferenceClock : public virtual IUnknown {
public:
    // Monotonic, in 100-ns units.
    virtual REFERENCE_TIME now() const = 0;
    // Signals `event` once the clock reaches baseTime + streamTime. The
    // cookie cancels the request (Unadvise); a signalled request is gone.
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                               const std::shared_ptr<CClockEvent>& event,
                               std::uintptr_t& cookie) = 0;
    virtual HRESULT Unadvise(std::uintptr_t cookie) = 0;
};

class IMediaFilter : public virtual IUnknown {
public:
    // nullptr: no clock, the graph runs as fast as its filters go.
    virtual HRESULT SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) = 0;
    virtual std::shared_ptr<IReferenceClock> GetSyncSource() const = 0;
};

// The window a graph's video appears in. The owner and the window are
// widgets; the engine passes them through without knowing their kind.
class IVideoWindow : public virtual IUnknown {
public:
    // The picture window becomes a child of owner (null: a window of its own).
    virtual HRESULT put_Owner(void* ownerWidget) = 0;
    // WS_CHILD (0x40000000) and WS_CLIPSIBLINGS are what previews ask for;
    // kept for the record, a child window is what an owner gives.
    virtual HRESULT put_WindowStyle(long style) = 0;
    // In the owner's coordinates.
    virtual HRESULT SetWindowPosition(long left, long top, long width, long height) = 0;
    virtual HRESULT put_Visible(bool visible) = 0;
    virtual HRESULT SetWindowForeground(bool focus) = 0;
};

class IMediaEvent : public virtual IUnknown {
public:
    // Takes the next event; E_ABORT when none is waiting after timeoutMs.
    virtual HRESULT GetEvent(long& code, std::intptr_t& param1, std::intptr_t& param2,
                             long timeoutMs) = 0;
    virtual HRESULT FreeEventParams(long code, std::intptr_t param1, std::intptr_t param2) = 0;
    // The reason of the first failure since the graph last started (or
    // while it was built): the failing filter's name and the cause, such as
    // FFmpeg's own text. S_FALSE and empty when nothing failed.
    virtual HRESULT GetErrorText(std::string& text) const = 0;
};

class IMediaSeeking : public virtual IUnknown {
public:
    virtual HRESULT GetCapabilities(std::uint32_t& caps) const = 0;
    virtual HRESULT GetDuration(REFERENCE_TIME& duration) const = 0;
    virtual HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const = 0;
    virtual HRESULT GetStopPosition(REFERENCE_TIME& pos) const = 0;
    virtual HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags,
                                 REFERENCE_TIME* stop, std::uint32_t stopFlags) = 0;
};

// ---------------------------------------------------------------- settings

// The values passed through IFilterSettings.
enum VarType : std::uint16_t { VT_EMPTY = 0, VT_I4 = 3, VT_R8 = 5, VT_UI4 = 19 };

struct Variant {
    VarType vt = VT_EMPTY;
    std::int32_t i4 = 0;
    std::uint32_t ui4 = 0;
    double r8 = 0;

    static Variant I4(std::int32_t v) { return {VT_I4, v, 0, 0}; }
    static Variant UI4(std::uint32_t v) { return {VT_UI4, 0, v, 0}; }
    static Variant R8(double v) { return {VT_R8, 0, 0, v}; }
    // The value as a signed number whatever its type (-2997 stays -2997).
    std::int64_t asInt() const;
    double asDouble() const;
    bool operator==(const Variant&) const = default;
};

class IFilterSettings : public virtual IUnknown {
public:
    virtual HRESULT SetValue(const Guid& key, const Variant& value) = 0;
    virtual HRESULT ResetDefaults() = 0;
    virtual HRESULT Commit(Variant* result) = 0;
};

class IAcceptedMediaType : public virtual IUnknown {
public:
    virtual HRESULT SetAcceptedType(Guid majortype, Guid subtype) = 0;
};

class ITimeGrabber : public virtual IUnknown {
public:
    // The stream time of the last sample that passed, in 100-ns units.
    virtual HRESULT GetCurrentTime(REFERENCE_TIME& time) const = 0;
};

} // namespace zevlo
