/*
 * Implements the library's objects behind the factory. Clips keep copy-on-write shared state, and
 * audio buffers are assembled from slices of other buffers. The audio engine gathers 16-bit
 * samples that a producer writes into one buffer. Tracks keep placements sorted by start, and the
 * timeline batches notifications and turns its tracks into a render model. Timeline copies
 * (CopyTo) copy each track's placements but share every clip's state block, so snapshots stay
 * cheap. The engine expects Prepare, PrepareStream, StartStream, WriteBlock calls, FinishStream,
 * then TakeResult.
 */
#include "editlib/EditingLibrary.h"

#include "editlib/ImportFilter.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace zevlo::edit {

// The length is passed explicitly, so embedded zero code units survive the conversion instead of
// ending the text.
std::string Utf16ToUtf8(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
        .toUtf8()
        .toStdString();
}

std::u16string Utf8ToUtf16(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reports the full size in `stored` even when `length` is smaller. For example, an 8-byte property
// read with length 4 copies 4 bytes, sets *stored to 8 and returns S_OK. Length 0 with a null
// buffer therefore works as a size query.
HRESULT CopyOut(const std::map<Guid, Bytes>& props, const Guid& prop, void* buffer,
                std::uint32_t length, std::uint32_t* stored) {
    const auto it = props.find(prop);
    if (it == props.end()) {
        if (stored)
            *stored = 0;
        return S_FALSE;
    }
    if (stored)
        *stored = static_cast<std::uint32_t>(it->second.size());
    const std::size_t n = std::min<std::size_t>(length, it->second.size());
    // A null buffer is only an error when at least one byte would be copied.
    if (n && !buffer)
        return E_POINTER;
    if (n)
        std::memcpy(buffer, it->second.data(), n);
    return S_OK;
}

// Null data gives an empty blob whatever the length; the setters reject null with a non-zero
// length before calling this.
Bytes CopyIn(const void* data, std::uint32_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return p ? Bytes(p, p + length) : Bytes{};
}

// ---------------------------------------------------------------- clips

// Everything a clip is, shared between the copies of a clip until one of
// them changes.
struct ClipState {
    std::string path;
    std::map<Guid, Bytes> properties;
    REFERENCE_TIME duration = 0;
    std::shared_ptr<IAudioBuffer> buffer; // sound clips
};
using ClipStatePtr = std::shared_ptr<const ClipState>;

// The state pointer is to const, so a block is never edited in place. Every change builds a new
// block, and clones holding the old pointer keep the old values.
class CClipBase : public virtual ITimelineClip {
public:
    HRESULT SetProperty(const Guid& prop, const void* data, std::uint32_t length) override {
        if (!data && length)
            return E_POINTER;
        // Copy-on-write: the copy gets the change and replaces this object's pointer only.
        auto next = std::make_shared<ClipState>(*state_);
        next->properties[prop] = CopyIn(data, length);
        state_ = std::move(next);
        return S_OK;
    }
    HRESULT GetProperty(const Guid& prop, void* buffer, std::uint32_t length,
                        std::uint32_t* stored) const override {
        return CopyOut(state_->properties, prop, buffer, length, stored);
    }
    HRESULT GetFileName(std::string& path) const override {
        path = state_->path;
        return S_OK;
    }
    HRESULT GetDuration(REFERENCE_TIME& duration) const override {
        duration = state_->duration;
        return S_OK;
    }
    // Clone uses these to hand the same block to a new object without copying it.
    const ClipStatePtr& state() const { return state_; }
    void setState(ClipStatePtr s) { state_ = std::move(s); }

protected:
    ClipStatePtr state_ = std::make_shared<ClipState>();
};

class CVideoClipSource final : public CClipBase, public IVideoClipSource {
public:
    HRESULT Load(const std::string& path) override {
        REFERENCE_TIME duration = 0;
        const HRESULT hr = ProbeVideoFile(path, duration);
        // On a failed probe the previous path and duration stay as they were.
        if (FAILED(hr))
            return hr;
        auto next = std::make_shared<ClipState>(*state_);
        next->path = path;
        next->duration = duration;
        state_ = std::move(next);
        return S_OK;
    }
    // The new object shares the state block; a later change on either side replaces only that
    // side's pointer.
    HRESULT Clone(std::shared_ptr<ITimelineClip>& out) const override {
        auto c = std::make_shared<CVideoClipSource>();
        c->setState(state_);
        out = c;
        return S_OK;
    }
};

class CAudioClip final : public CClipBase, public IAudioClip {
public:
    HRESULT SetBuffer(const std::shared_ptr<IAudioBuffer>& buffer) override {
        if (!buffer)
            return E_POINTER;
        std::int64_t frames = 0;
        std::int32_t rate = 0;
        std::int16_t channels = 0, bits = 0;
        // The return codes are ignored; the outputs start at 0, so a buffer that reports nothing
        // gives duration 0.
        buffer->GetLength(frames);
        buffer->GetFormat(rate, channels, bits);
        auto next = std::make_shared<ClipState>(*state_);
        next->buffer = buffer;
        // Frames to 100-ns units, e.g. 44100 frames at 44100 Hz give 44100 * 10000000 / 44100 =
        // 10000000 (one second). A rate of 0 gives 0 instead of dividing by zero.
        next->duration = rate > 0 ? frames * 10000000 / rate : 0;
        state_ = std::move(next);
        return S_OK;
    }
    HRESULT SetFileName(const std::string& path) override {
        auto next = std::make_shared<ClipState>(*state_);
        next->path = path;
        state_ = std::move(next);
        return S_OK;
    }
    std::shared_ptr<IAudioBuffer> GetBuffer() const override { return state_->buffer; }
    HRESULT Clone(std::shared_ptr<ITimelineClip>& out) const override {
        auto c = std::make_shared<CAudioClip>();
        c->setState(state_);
        out = c;
        return S_OK;
    }
};

// A copy of a clip object for another timeline, sharing its state.
std::shared_ptr<ITimelineClip> CopyClip(const std::shared_ptr<ITimelineClip>& clip) {
    std::shared_ptr<ITimelineClip> out;
    // When the clip is null or Clone fails, the same object is returned and is then shared between
    // both timelines.
    if (clip && SUCCEEDED(clip->Clone(out)))
        return out;
    return clip;
}

// ---------------------------------------------------------------- buffers

class CAudioBuffer final : public IAudioBuffer {
public:
    HRESULT Initialise(std::int32_t sampleRate, std::int16_t channels,
                       std::int16_t bitsPerSample) override {
        if (sampleRate <= 0 || channels <= 0 || bitsPerSample <= 0)
            return E_INVALIDARG;
        rate_ = sampleRate;
        channels_ = channels;
        bits_ = bitsPerSample;
        // Any earlier samples are dropped; the buffer starts empty but non-null.
        samples_ = std::make_shared<const std::vector<std::int16_t>>();
        return S_OK;
    }
    HRESULT SetBufferName(const std::string& name) override {
        name_ = name;
        return S_OK;
    }
    HRESULT BeginFill() override {
        // Requires a successful Initialise. The previous samples stay readable until EndFill
        // replaces them.
        if (channels_ <= 0)
            return E_UNEXPECTED;
        fill_ = std::make_shared<std::vector<std::int16_t>>();
        return S_OK;
    }
    HRESULT CopyFrom(const std::shared_ptr<IAudioBuffer>& source, std::int64_t start,
                     std::int64_t count) override {
        // E_UNEXPECTED when no fill is open, E_POINTER when the source is null.
        if (!fill_ || !source)
            return fill_ ? E_POINTER : E_UNEXPECTED;
        std::int32_t rate = 0;
        std::int16_t channels = 0, bits = 0;
        source->GetFormat(rate, channels, bits);
        if (channels != channels_)
            return E_INVALIDARG;
        const auto src = source->Samples();
        const std::int64_t frames = src ? static_cast<std::int64_t>(src->size()) / channels : 0;
        // `count > frames - start` avoids the overflow `start + count` could hit. With frames 100
        // and start 40, count 60 passes and 61 is rejected.
        if (start < 0 || count < 0 || start > frames || count > frames - start)
            return E_INVALIDARG;
        // A whole buffer is shared rather than copied: filled buffers never
        // change.
        if (start == 0 && count == frames && fill_->empty()) {
            whole_ = src;
            return S_OK;
        }
        // When a slice follows a shared whole buffer, that buffer's samples go into fill_ first so
        // the slice lands after them.
        if (whole_) {
            fill_->assign(whole_->begin(), whole_->end());
            whole_.reset();
        }
        // Offsets are in int16 values, frames times channels: frame 10 of a stereo buffer starts
        // at value 20.
        const auto from = src->begin() + static_cast<std::ptrdiff_t>(start * channels);
        fill_->insert(fill_->end(), from, from + static_cast<std::ptrdiff_t>(count * channels));
        return S_OK;
    }
    HRESULT EndFill() override {
        if (!fill_)
            return E_UNEXPECTED;
        // The filled vector is handed over as const, so it cannot change once published.
        samples_ = whole_ ? whole_ : std::shared_ptr<const std::vector<std::int16_t>>(fill_);
        fill_.reset();
        whole_.reset();
        return S_OK;
    }
    HRESULT GetLength(std::int64_t& samples) const override {
        // Values divided by channels, e.g. 88200 stereo values give 44100 frames; no channels or
        // no samples give 0.
        samples =
            channels_ > 0 && samples_ ? static_cast<std::int64_t>(samples_->size()) / channels_ : 0;
        return S_OK;
    }
    HRESULT GetFormat(std::int32_t& sampleRate, std::int16_t& channels,
                      std::int16_t& bitsPerSample) const override {
        sampleRate = rate_;
        channels = channels_;
        bitsPerSample = bits_;
        return S_OK;
    }
    std::shared_ptr<const std::vector<std::int16_t>> Samples() const override { return samples_; }

    // The engine fills its result directly.
    void Adopt(std::int32_t rate, std::int16_t channels, std::vector<std::int16_t> samples) {
        // The engine only collects int16 values, so the result is always 16-bit, whatever Prepare
        // was given.
        rate_ = rate;
        channels_ = channels;
        bits_ = 16;
        samples_ = std::make_shared<const std::vector<std::int16_t>>(std::move(samples));
    }

private:
    std::int32_t rate_ = 0;
    std::int16_t channels_ = 0;
    std::int16_t bits_ = 0;
    std::string name_;
    std::shared_ptr<const std::vector<std::int16_t>> samples_;
    std::shared_ptr<std::vector<std::int16_t>> fill_;
    std::shared_ptr<const std::vector<std::int16_t>> whole_;
};

// ---------------------------------------------------------------- audio engine

class CAudioEngine final : public IAudioEngine, public IAudioSink {
public:
    // Clears the format as well as any result, so a PrepareStream is needed after it before
    // writing.
    HRESULT Prepare(std::int16_t bitsPerSample, std::int32_t) override {
        std::lock_guard lock(mutex_);
        bits_ = bitsPerSample;
        samples_.clear();
        rate_ = 0;
        channels_ = 0;
        started_ = finished_ = false;
        return S_OK;
    }
    HRESULT TakeResult(std::shared_ptr<IAudioBuffer>& buffer) override {
        std::lock_guard lock(mutex_);
        buffer.reset();
        // Fails until FinishStream has run and a valid format was prepared. Because it clears
        // finished_, a second call also fails.
        if (!finished_ || rate_ <= 0 || channels_ <= 0)
            return E_FAIL;
        auto b = std::make_shared<CAudioBuffer>();
        b->Adopt(rate_, channels_, std::move(samples_));
        // The moved-from vector is set empty explicitly, since its state after the move is
        // unspecified.
        samples_ = {};
        finished_ = false;
        buffer = b;
        return S_OK;
    }
    HRESULT WriteBlock(const std::int16_t* samples, std::int64_t frames) override {
        std::lock_guard lock(mutex_);
        // Writes before StartStream or without a prepared channel count are refused.
        if (!started_ || channels_ <= 0)
            return E_UNEXPECTED;
        if (frames < 0 || (frames && !samples))
            return E_INVALIDARG;
        // `frames` counts frames, so 512 stereo frames append 1024 values.
        samples_.insert(samples_.end(), samples, samples + frames * channels_);
        return S_OK;
    }
    HRESULT StartStream() override {
        std::lock_guard lock(mutex_);
        started_ = true;
        finished_ = false;
        // Samples of a previous stream that was never taken are discarded.
        samples_.clear();
        return S_OK;
    }
    HRESULT FinishStream() override {
        std::lock_guard lock(mutex_);
        if (!started_)
            return E_UNEXPECTED;
        started_ = false;
        finished_ = true;
        return S_OK;
    }
    HRESULT PrepareStream(std::int32_t sampleRate, std::int16_t channels) override {
        // Checked before locking, since nothing shared is read.
        if (sampleRate <= 0 || channels <= 0)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        rate_ = sampleRate;
        channels_ = channels;
        return S_OK;
    }

private:
    // Every method that touches the members takes this lock, so a write never interleaves with
    // TakeResult's move of the samples.
    std::mutex mutex_;
    std::int16_t bits_ = 16;
    std::int32_t rate_ = 0;
    std::int16_t channels_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::vector<std::int16_t> samples_;
};

// ---------------------------------------------------------------- tracks

std::atomic<std::uint64_t> g_nextHandle{1};

// start/stop are timeline times; mediaStart/mediaStop are the part of the source played.
struct Placement {
    std::uint64_t handle = 0;
    REFERENCE_TIME start = 0, stop = 0, mediaStart = 0, mediaStop = 0;
    std::shared_ptr<ITimelineClip> clip;
};

class CTimelineTrack final : public ITimelineTrack {
public:
    HRESULT SetProperty(const Guid& prop, const void* data, std::uint32_t length) override {
        if (!data && length)
            return E_POINTER;
        properties_[prop] = CopyIn(data, length);
        if (prop == PROP_TrackLevel)
            level_->store(LevelOf(properties_), std::memory_order_relaxed);
        return S_OK;
    }
    HRESULT GetProperty(const Guid& prop, void* buffer, std::uint32_t length,
                        std::uint32_t* stored) const override {
        return CopyOut(properties_, prop, buffer, length, stored);
    }
    HRESULT InsertClip(REFERENCE_TIME start, const std::shared_ptr<ITimelineClip>& clip,
                       std::uint64_t& handle) override {
        handle = 0;
        if (!clip)
            return E_POINTER;
        REFERENCE_TIME duration = 0;
        clip->GetDuration(duration);
        Placement p;
        // The counter is global and starts at 1, so handles are unique across all tracks and 0,
        // the end of a walk, is never issued.
        p.handle = g_nextHandle++;
        p.start = start;
        // A negative duration counts as 0. For example, start 10 s with duration 4 s gives 10 to
        // 14 s on the timeline and 0 to 4 s of media.
        p.stop = start + std::max<REFERENCE_TIME>(duration, 0);
        p.mediaStop = std::max<REFERENCE_TIME>(duration, 0);
        p.clip = clip;
        handle = p.handle;
        clips_.push_back(std::move(p));
        // The stable sort keeps insertion order among equal starts.
        reorder();
        return S_OK;
    }
    HRESULT RemoveClip(std::uint64_t handle) override {
        const auto it = find(handle);
        if (it == clips_.end())
            return E_INVALIDARG;
        // Erasing keeps the remaining order, so no re-sort is needed.
        clips_.erase(it);
        return S_OK;
    }
    HRESULT GetClipCount(int& count) const override {
        count = static_cast<int>(clips_.size());
        return S_OK;
    }
    HRESULT GetFirstClip(std::uint64_t& handle) const override {
        handle = clips_.empty() ? 0 : clips_.front().handle;
        return S_OK;
    }
    HRESULT GetNextClip(std::uint64_t& handle) const override {
        // The walk follows positions in the sorted vector, so changing a start mid-walk can
        // reorder what follows.
        auto it = find(handle);
        if (it == clips_.end()) {
            handle = 0;
            return E_INVALIDARG;
        }
        ++it;
        handle = it == clips_.end() ? 0 : it->handle;
        return S_OK;
    }
    HRESULT GetClipTimes(std::uint64_t handle, REFERENCE_TIME& start,
                         REFERENCE_TIME& stop) const override {
        const auto it = find(handle);
        if (it == clips_.end())
            return E_INVALIDARG;
        start = it->start;
        stop = it->stop;
        return S_OK;
    }
    HRESULT SetClipTimes(std::uint64_t handle, REFERENCE_TIME start, REFERENCE_TIME stop) override {
        auto it = findMutable(handle);
        if (it == clips_.end())
            return E_INVALIDARG;
        it->start = start;
        it->stop = stop;
        // Times are stored as given; only the start affects the order.
        reorder();
        return S_OK;
    }
    HRESULT GetClipMediaTimes(std::uint64_t handle, REFERENCE_TIME& start,
                              REFERENCE_TIME& stop) const override {
        const auto it = find(handle);
        if (it == clips_.end())
            return E_INVALIDARG;
        start = it->mediaStart;
        stop = it->mediaStop;
        return S_OK;
    }
    HRESULT SetClipMediaTimes(std::uint64_t handle, REFERENCE_TIME start,
                              REFERENCE_TIME stop) override {
        auto it = findMutable(handle);
        if (it == clips_.end())
            return E_INVALIDARG;
        it->mediaStart = start;
        it->mediaStop = stop;
        // No re-sort: the order depends on the timeline start only.
        return S_OK;
    }
    HRESULT GetClip(std::uint64_t handle, std::shared_ptr<ITimelineClip>& clip) const override {
        const auto it = find(handle);
        clip = it == clips_.end() ? nullptr : it->clip;
        return clip ? S_OK : E_INVALIDARG;
    }
    HRESULT SetType(const Guid& type) override {
        type_ = type;
        return S_OK;
    }
    HRESULT GetType(Guid& type) const override {
        type = type_;
        return S_OK;
    }
    HRESULT SetHeight(int pixels) override {
        height_ = pixels;
        return S_OK;
    }
    HRESULT GetHeight(int& pixels) const override {
        pixels = height_;
        return S_OK;
    }
    HRESULT GetName(std::string& name) const override {
        name = name_;
        return S_OK;
    }
    HRESULT SetName(const std::string& name) override {
        name_ = name;
        return S_OK;
    }
    HRESULT SetTimeFormat(const Guid& format) override {
        // Only media time is accepted and it is the only format, so nothing is stored.
        if (format != TIME_FORMAT_MediaTime)
            return E_INVALIDARG;
        return S_OK;
    }

    bool holds(std::uint64_t handle) const { return find(handle) != clips_.end(); }

    // A copy for another timeline: placements keep their handles, clip
    // objects are copies that share their state.
    std::shared_ptr<CTimelineTrack> copy() const {
        auto t = std::make_shared<CTimelineTrack>();
        t->properties_ = properties_;
        // The level's value is copied into the copy's own atomic, so the two tracks' levels change
        // independently afterwards.
        t->level_->store(level_->load());
        t->type_ = type_;
        t->height_ = height_;
        t->name_ = name_;
        t->clips_.reserve(clips_.size());
        for (const auto& p : clips_) {
            // The placement keeps its handle, so a handle found in one timeline also names the
            // same placement in its copy.
            Placement q = p;
            q.clip = CopyClip(p.clip);
            t->clips_.push_back(std::move(q));
        }
        return t;
    }

    TrackPtr model() const {
        auto t = std::make_shared<CTrack>();
        t->type = type_;
        t->name = name_;
        t->height = height_;
        for (const auto& [k, v] : properties_)
            t->properties[k] = v;
        // The track's level is what the mixer multiplies its sound by; the
        // model follows later changes of it.
        t->gain = LevelOf(properties_);
        t->liveGain = level_;
        for (const auto& p : clips_) {
            std::string path;
            p.clip->GetFileName(path);
            auto c = std::make_shared<CClip>(path);
            c->start = p.start;
            c->stop = p.stop;
            c->mediaStart = p.mediaStart;
            c->mediaStop = p.mediaStop;
            std::int32_t transition = 0;
            // Read only on exactly S_OK, so an unset transition (S_FALSE) leaves the model's
            // default. At most four bytes are copied.
            if (p.clip->GetProperty(PROP_ClipTransition, &transition, sizeof transition) == S_OK)
                c->transition = transition;
            t->AddClip(c);
        }
        return t;
    }

private:
    std::vector<Placement>::const_iterator find(std::uint64_t handle) const {
        return std::find_if(clips_.begin(), clips_.end(),
                            [handle](const Placement& p) { return p.handle == handle; });
    }
    std::vector<Placement>::iterator findMutable(std::uint64_t handle) {
        return std::find_if(clips_.begin(), clips_.end(),
                            [handle](const Placement& p) { return p.handle == handle; });
    }
    void reorder() {
        // Called after every change of a start to keep the vector ordered as GetFirstClip and
        // GetNextClip walk it.
        std::stable_sort(clips_.begin(), clips_.end(),
                         [](const Placement& a, const Placement& b) { return a.start < b.start; });
    }

    // A level that is not a finite, non-negative number counts as 1.
    static float LevelOf(const std::map<Guid, Bytes>& props) {
        float value = 1.0f;
        const auto it = props.find(PROP_TrackLevel);
        // A blob of the wrong size counts as unset. Of a 4-byte value, NaN or -0.5 becomes 1.0
        // while 0.0 is kept.
        if (it == props.end() || it->second.size() != sizeof value)
            return 1.0f;
        std::memcpy(&value, it->second.data(), sizeof value);
        return std::isfinite(value) && value >= 0.0f ? value : 1.0f;
    }

    std::map<Guid, Bytes> properties_;
    // Shared with each model built from this track; a copy() gets a new atomic.
    std::shared_ptr<std::atomic<float>> level_ = std::make_shared<std::atomic<float>>(1.0f);
    Guid type_;
    int height_ = 0;
    std::string name_;
    std::vector<Placement> clips_; // by start, equal starts in insertion order
};

// ---------------------------------------------------------------- timeline

class CEditTimeline final : public ITimeline {
public:
    HRESULT InsertTrack(int index, const std::shared_ptr<ITimelineTrack>& track) override {
        // Only this library's tracks are accepted, and a track already in the timeline is refused.
        auto t = std::dynamic_pointer_cast<CTimelineTrack>(track);
        if (!t)
            return E_INVALIDARG;
        if (std::find(tracks_.begin(), tracks_.end(), t) != tracks_.end())
            return E_INVALIDARG;
        // An out-of-range index appends: with 3 tracks, index -1 or 7 inserts at 3.
        if (index < 0 || index > static_cast<int>(tracks_.size()))
            index = static_cast<int>(tracks_.size());
        tracks_.insert(tracks_.begin() + index, t);
        return S_OK;
    }
    HRESULT GetTrackCount(int& count) const override {
        count = static_cast<int>(tracks_.size());
        return S_OK;
    }
    HRESULT GetTrack(int index, std::shared_ptr<ITimelineTrack>& track) const override {
        if (index < 0 || index >= static_cast<int>(tracks_.size())) {
            track.reset();
            return E_INVALIDARG;
        }
        track = tracks_[static_cast<std::size_t>(index)];
        return S_OK;
    }
    HRESULT FindClipTrack(std::uint64_t handle, int& index) const override {
        // Returns the first track, in order, whose placements hold the handle.
        for (std::size_t i = 0; i < tracks_.size(); ++i)
            if (tracks_[i]->holds(handle)) {
                index = static_cast<int>(i);
                return S_OK;
            }
        index = -1;
        return S_FALSE;
    }
    HRESULT Notify(int code, IUnknown* sender) override {
        // Inside an action each code is kept once, in first-sent order, and only the last sender
        // is kept for all of them.
        if (depth_ > 0) {
            if (std::find(held_.begin(), held_.end(), code) == held_.end())
                held_.push_back(code);
            heldSender_ = sender;
            return S_OK;
        }
        deliver(code, sender);
        return S_OK;
    }
    HRESULT BeginAction(int, const std::string& name) override {
        // Nesting is counted; only the outermost action's name is kept.
        if (depth_++ == 0)
            actionName_ = name;
        return S_OK;
    }
    HRESULT EndAction() override {
        if (depth_ == 0)
            return E_UNEXPECTED;
        if (--depth_ == 0) {
            // The held codes are taken out before delivery, so a listener that starts a new action
            // while being told begins with an empty list.
            const auto codes = std::move(held_);
            // Cleared after the move, since a moved-from vector's contents are unspecified.
            held_.clear();
            for (int code : codes)
                deliver(code, heldSender_);
            heldSender_ = nullptr;
        }
        return S_OK;
    }
    HRESULT Clear() override {
        // Only the tracks go; listeners and any open action remain.
        tracks_.clear();
        return S_OK;
    }
    HRESULT CopyTo(const std::shared_ptr<ITimeline>& other) const override {
        auto o = std::dynamic_pointer_cast<CEditTimeline>(other);
        if (!o)
            return E_INVALIDARG;
        // Copying onto itself would change nothing, so it returns at once.
        if (o.get() == this)
            return S_OK;
        std::vector<std::shared_ptr<CTimelineTrack>> copy;
        copy.reserve(tracks_.size());
        for (const auto& t : tracks_)
            copy.push_back(t->copy());
        // The copies are built first and swapped in whole. Listeners and action state of the other
        // timeline stay.
        o->tracks_ = std::move(copy);
        return S_OK;
    }
    void AddListener(const std::shared_ptr<ITimelineListener>& listener) override {
        // Stored as weak references; deliver drops the ones that have expired.
        listeners_.push_back(listener);
    }
    TimelinePtr BuildModel() const override {
        auto tl = std::make_shared<CTimeline>();
        auto video = tl->AddGroup(CGroup::Kind::Video);
        auto audio = tl->AddGroup(CGroup::Kind::Audio);
        for (const auto& t : tracks_) {
            Guid type;
            t->GetType(type);
            (type == TRACKTYPE_Video ? video : audio)->InsertTrack(t->model());
        }
        return tl;
    }

private:
    void deliver(int code, IUnknown* sender) {
        // Iterating a copy lets a listener add listeners during OnNotify without invalidating the
        // loop.
        auto copy = listeners_;
        for (const auto& weak : copy)
            if (auto l = weak.lock())
                l->OnNotify(code, sender);
        // Expired listeners are pruned after each delivery.
        std::erase_if(listeners_, [](const auto& w) { return w.expired(); });
    }

    std::vector<std::shared_ptr<CTimelineTrack>> tracks_;
    std::vector<std::weak_ptr<ITimelineListener>> listeners_;
    int depth_ = 0;
    std::string actionName_;
    std::vector<int> held_;
    IUnknown* heldSender_ = nullptr;
};

// Builds a factory entry whose creator makes a new T on each call.
template <class T> ClassInfo Entry(const Guid& clsid, const char* name) {
    return ClassInfo{clsid, name, Guid{}, 0,
                     []() -> std::shared_ptr<IUnknown> { return std::make_shared<T>(); }};
}

} // namespace

void RegisterEditingLibrary() {
    static std::once_flag once;
    // call_once makes repeated or concurrent calls register the classes a single time.
    std::call_once(once, [] {
        auto& f = ObjectFactory::instance();
        f.registerClass(Entry<CEditTimeline>(CLSID_EditTimeline, "Timeline"));
        f.registerClass(Entry<CTimelineTrack>(CLSID_EditTrack, "Timeline Track"));
        f.registerClass(Entry<CVideoClipSource>(CLSID_VideoClipSource, "Video Clip"));
        f.registerClass(Entry<CAudioClip>(CLSID_AudioClip, "Audio Clip"));
        f.registerClass(Entry<CAudioEngine>(CLSID_AudioEngine, "Audio Engine"));
        f.registerClass(Entry<CAudioBuffer>(CLSID_AudioBuffer, "Audio Buffer"));
        f.registerClass(Entry<CFFmpegImportFilter>(CLSID_FFmpegImportFilter, "FFmpeg Import"));
    });
}

HRESULT RegisterImportFilters() {
    // Writes a value named FFmpeg holding the filter's CLSID text, and returns the store's result.
    return SettingsStore::hive(Hive::LocalMachine)
        ->setValue(QString::fromLatin1(kImportFiltersKey), QStringLiteral("FFmpeg"),
                   RegValue::string(QString::fromStdString(CLSID_FFmpegImportFilter.toString())));
}

} // namespace zevlo::edit
