#pragma once
// The editor's objects of the editing library: timeline, tracks, clips, the
// audio engine with its buffers and the import filters, created by class
// identifier through the object factory. They are thin adapters: the
// timeline hands the render engine a model (Timeline.h) built from its
// tracks when asked.
//
// Clips are cheap to copy. A clip object keeps its source and properties in
// one shared, immutable state block (a decoded sound buffer included) and
// replaces the block when it changes, so copies of a timeline (undo
// snapshots) share everything that did not change.
//
// Texts are UTF-8, wide texts (names of tasks, file-dialog entries) UTF-16.

#include "editlib/Timeline.h"
#include "editlib/effects/EffectChain.h"
#include "platform/ObjectFactory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zevlo::edit {

using namespace zevlo::guid_literals;

// ---- class identifiers
inline constexpr Guid CLSID_EditTimeline = "{E3BD650E-EA2D-4CC9-8117-6CDA9B98F487}"_guid;
inline constexpr Guid CLSID_EditTrack = "{FA32DDD5-5C9D-4C6F-BA49-C56B2C65C26D}"_guid;
inline constexpr Guid CLSID_AudioClip = "{E2C3C39C-72DC-47C3-947F-3A3EEE485432}"_guid;
inline constexpr Guid CLSID_VideoClipSource = "{2A9C16FA-0D10-4C45-A8FF-7CC84BF88A62}"_guid;
inline constexpr Guid CLSID_AudioEngine = "{1A66174D-7E72-4209-A0D9-D524ACD94210}"_guid;
inline constexpr Guid CLSID_AudioBuffer = "{7D106EC9-92F0-428D-8A5A-58D445DC3580}"_guid;
// The import filter for every sound FFmpeg reads.
inline constexpr Guid CLSID_FFmpegImportFilter = "{5D3A2C71-9B84-4E0F-A6C2-7E31B5F08D42}"_guid;

// ---- interface identifiers
inline constexpr Guid IID_ITimeline = "{9F9EFBB2-750B-416B-8506-EA6C2840E18F}"_guid;
inline constexpr Guid IID_ITimelineTrack = "{0B32D10C-E75C-4FF6-B311-D995ABED2B51}"_guid;
inline constexpr Guid IID_ITimelineClip = "{AEE0A502-B690-407D-83EC-3043A99C12A4}"_guid;
inline constexpr Guid IID_IVideoClipSource = "{8F548404-3F3C-43E1-BE79-F3F69AF28086}"_guid;
inline constexpr Guid IID_IAudioClip = "{4CBCD680-0159-4038-9466-B4B68C480B28}"_guid;
inline constexpr Guid IID_IAudioEngine = "{49FAFF9E-BF19-4FFC-8414-A043D0FB4C45}"_guid;
inline constexpr Guid IID_IAudioBuffer = "{FC8DCAF9-FDE2-49D2-A5B3-28C00F2BD8FE}"_guid;
inline constexpr Guid IID_IAudioSink = "{059AD7E3-685C-4049-AAE3-E91427840565}"_guid;
inline constexpr Guid IID_IImportFilter = "{AF905BC1-1608-4C54-8654-EAFC2E81686A}"_guid;
inline constexpr Guid IID_IAudioFormatInfo = "{EA102866-B5DA-4E10-A68D-676C54BB8DD1}"_guid;
inline constexpr Guid IID_IDecodeTask = "{E2911F9F-7486-4C61-AF14-ACEA286A878A}"_guid;

// ---- track kinds, properties and the time format
inline constexpr Guid TRACKTYPE_Video = "{19E1A2BB-800A-4879-8551-641C3D735E43}"_guid;
inline constexpr Guid TRACKTYPE_Audio = "{14F01F66-9ED9-43B3-9D37-ABFFF57BEC21}"_guid;
// Track: the effect chain, a blob whose first int32 is its whole length.
inline constexpr Guid PROP_TrackEffects = PROPID_EffectChain;
// Track: one float, 1.0 until set.
inline constexpr Guid PROP_TrackLevel = "{8A455339-D0F1-4A1D-A5E6-05143994FB4D}"_guid;
// Clip: one int32, the transition code.
inline constexpr Guid PROP_ClipTransition = "{AC7894BD-668A-4E81-9905-82E18DAAE56B}"_guid;
// Times in 100-ns units.
inline constexpr Guid TIME_FORMAT_MediaTime = "{E4C5E8A4-7827-471B-AC7D-89A7868C94FE}"_guid;

// The registry key that lists the import filters (value data: CLSID text).
inline constexpr const char* kImportFiltersKey = "Software\\Zevlo\\Cutbay\\Import Filters";

// ---- interfaces

class ITimelineClip : public virtual IUnknown {
public:
    virtual HRESULT SetProperty(const Guid& prop, const void* data, std::uint32_t length) = 0;
    // Copies at most `length` bytes and gives how many there are in `stored`
    // (optional). S_FALSE and nothing copied when the property is not set.
    virtual HRESULT GetProperty(const Guid& prop, void* buffer, std::uint32_t length,
                                std::uint32_t* stored = nullptr) const = 0;
    virtual HRESULT GetFileName(std::string& path) const = 0;
    // A new clip object for the same source, with the same properties.
    virtual HRESULT Clone(std::shared_ptr<ITimelineClip>& out) const = 0;
    // How long the source plays (0 when unknown).
    virtual HRESULT GetDuration(REFERENCE_TIME& duration) const = 0;
};

class IVideoClipSource : public virtual IUnknown {
public:
    // 0 when the file was read and has pictures.
    virtual HRESULT Load(const std::string& path) = 0;
};

class IAudioBuffer : public virtual IUnknown {
public:
    virtual HRESULT Initialise(std::int32_t sampleRate, std::int16_t channels,
                               std::int16_t bitsPerSample) = 0;
    virtual HRESULT SetBufferName(const std::string& name) = 0;
    virtual HRESULT BeginFill() = 0;
    // Copies `count` samples (frames of all channels) from `start` of the
    // source buffer, which must have the same channel count.
    virtual HRESULT CopyFrom(const std::shared_ptr<IAudioBuffer>& source, std::int64_t start,
                             std::int64_t count) = 0;
    virtual HRESULT EndFill() = 0;
    // The number of samples (frames of all channels).
    virtual HRESULT GetLength(std::int64_t& samples) const = 0;
    virtual HRESULT GetFormat(std::int32_t& sampleRate, std::int16_t& channels,
                              std::int16_t& bitsPerSample) const = 0;
    // Interleaved 16-bit samples; shared and never changed once filled.
    virtual std::shared_ptr<const std::vector<std::int16_t>> Samples() const = 0;
};

class IAudioClip : public virtual IUnknown {
public:
    virtual HRESULT SetBuffer(const std::shared_ptr<IAudioBuffer>& buffer) = 0;
    virtual HRESULT SetFileName(const std::string& path) = 0;
    virtual std::shared_ptr<IAudioBuffer> GetBuffer() const = 0;
};

// What producers deliver decoded sound through.
class IAudioSink : public virtual IUnknown {
public:
    // Interleaved 16-bit samples of the prepared channel count.
    virtual HRESULT WriteBlock(const std::int16_t* samples, std::int64_t frames) = 0;
    virtual HRESULT StartStream() = 0;
    virtual HRESULT FinishStream() = 0;
    virtual HRESULT PrepareStream(std::int32_t sampleRate, std::int16_t channels) = 0;
};

class IAudioEngine : public virtual IUnknown {
public:
    // Before a decode: the source's bits per sample and flags (0).
    virtual HRESULT Prepare(std::int16_t bitsPerSample, std::int32_t flags) = 0;
    // After it: the decoded sound. Non-zero when no complete stream arrived.
    virtual HRESULT TakeResult(std::shared_ptr<IAudioBuffer>& buffer) = 0;
};

// A long job of the library (decoding), polled by a progress dialog.
class IDecodeTask : public virtual IUnknown {
public:
    // 0 when started.
    virtual HRESULT Start() = 0;
    virtual HRESULT Cancel() = 0;
    // -1 while running, 0 finished, 1 failed or cancelled.
    virtual HRESULT GetState(std::int32_t& state) const = 0;
    virtual HRESULT GetProgress(double& fraction) const = 0;
    virtual HRESULT GetName(std::u16string& name) const = 0;
};

class IAudioFormatInfo : public virtual IUnknown {
public:
    virtual HRESULT GetFormat(std::int32_t& sampleRate, std::int16_t& channels) const = 0;
    virtual HRESULT GetSampleBits(std::int16_t& bits) const = 0;
};

class IImportFilter : public virtual IUnknown {
public:
    // 0 when the filter reads the file.
    virtual HRESULT Probe(const std::string& path) = 0;
    // How well it reads the file probed last; higher is better.
    virtual HRESULT GetScore(std::int16_t& score) const = 0;
    // Opens the file for decoding into the sink; the filter then offers
    // IAudioFormatInfo and IDecodeTask.
    virtual HRESULT Open(const std::string& path, const std::shared_ptr<IAudioSink>& sink) = 0;
    // The file-dialog entry ("Name (*.a;*.b)|*.a;*.b|") and the patterns
    // ("*.a;*.b").
    virtual HRESULT GetInformation(std::u16string& entry, std::u16string& patterns) const = 0;
};

class ITimelineTrack : public virtual IUnknown {
public:
    virtual HRESULT SetProperty(const Guid& prop, const void* data, std::uint32_t length) = 0;
    virtual HRESULT GetProperty(const Guid& prop, void* buffer, std::uint32_t length,
                                std::uint32_t* stored = nullptr) const = 0;
    // The clip plays its whole source from `start`.
    virtual HRESULT InsertClip(REFERENCE_TIME start, const std::shared_ptr<ITimelineClip>& clip,
                               std::uint64_t& handle) = 0;
    virtual HRESULT RemoveClip(std::uint64_t handle) = 0;
    virtual HRESULT GetClipCount(int& count) const = 0;
    // Handle 0 ends the walk (by start on the timeline).
    virtual HRESULT GetFirstClip(std::uint64_t& handle) const = 0;
    virtual HRESULT GetNextClip(std::uint64_t& handle) const = 0;
    virtual HRESULT GetClipTimes(std::uint64_t handle, REFERENCE_TIME& start,
                                 REFERENCE_TIME& stop) const = 0;
    virtual HRESULT SetClipTimes(std::uint64_t handle, REFERENCE_TIME start,
                                 REFERENCE_TIME stop) = 0;
    virtual HRESULT GetClipMediaTimes(std::uint64_t handle, REFERENCE_TIME& start,
                                      REFERENCE_TIME& stop) const = 0;
    virtual HRESULT SetClipMediaTimes(std::uint64_t handle, REFERENCE_TIME start,
                                      REFERENCE_TIME stop) = 0;
    virtual HRESULT GetClip(std::uint64_t handle, std::shared_ptr<ITimelineClip>& clip) const = 0;
    virtual HRESULT SetType(const Guid& type) = 0;
    virtual HRESULT GetType(Guid& type) const = 0;
    virtual HRESULT SetHeight(int pixels) = 0;
    virtual HRESULT GetHeight(int& pixels) const = 0;
    virtual HRESULT GetName(std::string& name) const = 0;
    virtual HRESULT SetName(const std::string& name) = 0;
    virtual HRESULT SetTimeFormat(const Guid& format) = 0;
};

// Told of the timeline's notifications, on the thread that sent them.
class ITimelineListener {
public:
    virtual ~ITimelineListener() = default;
    virtual void OnNotify(int code, IUnknown* sender) = 0;
};

class ITimeline : public virtual IUnknown {
public:
    virtual HRESULT InsertTrack(int index, const std::shared_ptr<ITimelineTrack>& track) = 0;
    virtual HRESULT GetTrackCount(int& count) const = 0;
    virtual HRESULT GetTrack(int index, std::shared_ptr<ITimelineTrack>& track) const = 0;
    // S_OK with the index when a track holds the handle.
    virtual HRESULT FindClipTrack(std::uint64_t handle, int& index) const = 0;
    virtual HRESULT Notify(int code, IUnknown* sender) = 0;
    // Edits between these are one action; notifications sent inside it
    // reach the listeners once each when the outermost action ends.
    virtual HRESULT BeginAction(int id, const std::string& name) = 0;
    virtual HRESULT EndAction() = 0;
    virtual HRESULT Clear() = 0;
    // Replaces the other timeline's content by a copy of this one's.
    virtual HRESULT CopyTo(const std::shared_ptr<ITimeline>& other) const = 0;

    // Listeners are held weakly; one that is gone is dropped.
    virtual void AddListener(const std::shared_ptr<ITimelineListener>& listener) = 0;
    // The engine's model of the current content: a video group with the
    // video tracks, a sound group with the others.
    virtual TimelinePtr BuildModel() const = 0;
};

// Adds the objects above to the object factory (once is enough).
void RegisterEditingLibrary();
// Lists the FFmpeg import filter under the machine-wide import filters key.
HRESULT RegisterImportFilters();

// UTF-16 to UTF-8 and back (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

} // namespace zevlo::edit
