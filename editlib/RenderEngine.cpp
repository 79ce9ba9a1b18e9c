/*
 * Plays a timeline into a filter graph as timed picture and PCM samples. CTimelineSource snapshots
 * the group layout in SetTimeline and makes one output pin per group, then copies formats, tracks
 * and clips in onStart. onRun starts one render thread per connected pin, and each thread feeds
 * its own COutputQueue. The Seeking object keeps the play range under the source's mutex and
 * reports progress as the slowest group's position; onStop aborts the queues and joins the
 * threads. CRenderEngine keeps a timeline and range, builds a graph holding a fresh source in
 * ConnectFrontEnd, and drops both in ScrapIt.
 */
#include "RenderEngine.h"

#include "editlib/ClipReaders.h"
#include "editlib/Transitions.h"
#include "editlib/effects/EffectChain.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zevlo::edit {

namespace {

// Where a timeline time falls in the clip's source.
REFERENCE_TIME MediaTimeOf(const CClip& c, REFERENCE_TIME t) {
    const REFERENCE_TIME into = t - c.start;
    const REFERENCE_TIME length = c.stop - c.start;
    const REFERENCE_TIME media = c.mediaStop - c.mediaStart;
    // Times are in 100-ns units. When source and timeline spans differ, the offset is scaled, so
    // the clip plays faster or slower: a 10 s clip over 20 s of media maps 5 s in to mediaStart +
    // 10 s. An empty or negative span on either side falls back to a one-to-one offset.
    if (media > 0 && length > 0 && media != length)
        return c.mediaStart +
               static_cast<REFERENCE_TIME>(static_cast<double>(into) * media / length);
    return c.mediaStart + into;
}

// av_rescale rounds to the nearest sample: 1 s (10,000,000) at 48000 Hz gives 48000.
std::int64_t ToSamples(REFERENCE_TIME t, int rate) {
    return av_rescale(t, rate, 10000000);
}

} // namespace

// ---------------------------------------------------------------- seeking

// Positions on the timeline; taken when the graph starts.
class CTimelineSource::Seeking final : public IMediaSeeking {
public:
    explicit Seeking(CTimelineSource* source) : source_(source) {}
    HRESULT GetCapabilities(std::uint32_t& caps) const override {
        caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
               AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    HRESULT GetDuration(REFERENCE_TIME& d) const override {
        std::lock_guard lock(source_->mutex_);
        d = source_->timeline_ ? source_->timeline_->Duration() : 0;
        return S_OK;
    }
    // Before the first start progress_ is null, so the range start is reported. After that it is
    // the least per-group position, an absolute timeline time, so a fast video thread cannot run
    // the reported position ahead of a slower audio thread.
    HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override {
        std::lock_guard lock(source_->mutex_);
        pos = source_->start_;
        if (source_->progress_) {
            // With no groups the sentinel survives and start_ is kept.
            REFERENCE_TIME least = INT64_MAX;
            for (std::size_t i = 0; i < source_->groups_.size(); ++i)
                least = std::min(least, source_->progress_[i].load());
            if (least != INT64_MAX)
                pos = least;
        }
        return S_OK;
    }
    HRESULT GetStopPosition(REFERENCE_TIME& pos) const override {
        std::lock_guard lock(source_->mutex_);
        pos = source_->rangeStop();
        return S_OK;
    }
    HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                         std::uint32_t stopFlags) override {
        // Checked before the lock is taken, so a running graph cannot move the range under the
        // render threads.
        if (source_->state() != FilterState::Stopped)
            return VFW_E_NOT_STOPPED;
        std::lock_guard lock(source_->mutex_);
        // The low two bits carry the positioning mode. Only absolute positions are applied; other
        // modes are ignored and still return S_OK. A negative start becomes 0, and any negative
        // stop becomes -1, meaning the timeline's end.
        if (current && (currentFlags & 3) == AM_SEEKING_AbsolutePositioning)
            source_->start_ = std::max<REFERENCE_TIME>(0, *current);
        if (stop && (stopFlags & 3) == AM_SEEKING_AbsolutePositioning)
            source_->stop_ = *stop < 0 ? -1 : *stop;
        return S_OK;
    }

private:
    CTimelineSource* source_;
};

// ---------------------------------------------------------------- the source filter

CTimelineSource::CTimelineSource() : CBaseFilter(CLSID_TimelineSource, "Timeline Source") {
    seeking_ = std::make_shared<Seeking>(this);
}

CTimelineSource::~CTimelineSource() {
    // The render threads use members of this object, so they are aborted and joined before those
    // members are destroyed.
    onStop();
}

HRESULT CTimelineSource::SetTimeline(const TimelinePtr& timeline) {
    if (state() != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    if (!timeline)
        return E_POINTER;
    // Every group is checked before anything changes, so a rejected timeline leaves the old pins
    // and snapshot in place. Video needs a positive size and rate and an 8-bit pixel format; audio
    // needs a positive rate and one to eight channels.
    for (const auto& g : timeline->groups()) {
        if (g->kind() == CGroup::Kind::Video &&
            (g->video.width <= 0 || g->video.height <= 0 || g->video.frameRate.num <= 0 ||
             g->video.frameRate.den <= 0 || !IsSupportedPixelFormat(g->video.pixelFormat)))
            return E_INVALIDARG;
        if (g->kind() == CGroup::Kind::Audio &&
            (g->audio.sampleRate <= 0 || g->audio.channels <= 0 || g->audio.channels > 8))
            return E_INVALIDARG;
    }
    // Pins cannot be replaced while any of them is connected; the pin lock is held from this check
    // until the new pins exist.
    std::lock_guard pinsLock(pinsMutex_);
    for (const auto& p : pins())
        if (p->connectedTo())
            return VFW_E_ALREADY_CONNECTED;
    removePinsAfter(0);
    std::lock_guard lock(mutex_);
    timeline_ = timeline;
    groups_.clear();
    int videos = 0, sounds = 0;
    for (const auto& g : timeline->groups()) {
        GroupSnap snap;
        snap.kind = g->kind();
        // Only the kind is known here; formats and tracks are copied at onStart, so edits made
        // before the start still play.
        groups_.push_back(snap);
        const bool video = g->kind() == CGroup::Kind::Video;
        // Video and audio are counted apart: groups video, audio, video give pins "Video", "Audio"
        // and "Video 2".
        const int n = video ? ++videos : ++sounds;
        std::string name = video ? "Video" : "Audio";
        if (n > 1)
            name += " " + std::to_string(n);
        addPin(PinDirection::Output, name, true);
    }
    return S_OK;
}

HRESULT CTimelineSource::SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop) {
    // Goes through Seeking so the same stopped check and clamping apply; start is copied because
    // SetPositions takes non-const pointers.
    REFERENCE_TIME s = start;
    return seeking_->SetPositions(&s, AM_SEEKING_AbsolutePositioning, &stop,
                                  AM_SEEKING_AbsolutePositioning);
}

std::vector<std::pair<std::string, std::string>> CTimelineSource::MissingSources() const {
    std::lock_guard lock(mutex_);
    return missing_;
}

void CTimelineSource::SetMissingSourceHandler(
    std::function<void(const std::string&, const std::string&)> h) {
    std::lock_guard lock(mutex_);
    onMissing_ = std::move(h);
}

std::vector<MediaType> CTimelineSource::outputTypes(const CPin* pin) const {
    std::lock_guard lock(mutex_);
    if (!timeline_)
        return {};
    const auto& groups = timeline_->groups();
    // Pin i belongs to group i. The type comes from the live timeline rather than the snapshot,
    // and an unknown pin gets no types.
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (this->pin(i) == pin)
            return {groups[i]->OutputType()};
    return {};
}

std::shared_ptr<IMediaSeeking> CTimelineSource::seekingFor(const CPin*) const {
    return seeking_;
}

// Callers hold mutex_. A stop beyond the end is capped: duration 60 s with stop 90 s gives 60 s.
REFERENCE_TIME CTimelineSource::rangeStop() const {
    const REFERENCE_TIME end = timeline_ ? timeline_->Duration() : 0;
    return stop_ < 0 ? end : std::min(stop_, end);
}

HRESULT CTimelineSource::onStart() {
    std::lock_guard lock(mutex_);
    if (!timeline_)
        return VFW_E_NOT_CONNECTED;
    // What plays is the timeline as it is now; later edits wait for the
    // next start.
    const auto& groups = timeline_->groups();
    // Pins were made per group in SetTimeline, so a different group count would leave pins and
    // groups unpaired.
    if (groups.size() != groups_.size())
        return VFW_E_WRONG_STATE; // groups changed since the pins were made
    for (std::size_t i = 0; i < groups.size(); ++i) {
        GroupSnap& snap = groups_[i];
        snap.video = groups[i]->video;
        snap.audio = groups[i]->audio;
        snap.tracks.clear();
        for (const auto& t : groups[i]->tracks()) {
            TrackSnap ts;
            for (const auto& c : t->clips())
                if (c->stop > c->start)
                    ts.clips.push_back(*c);
            // A stable sort keeps clips that share a start in track order. That order decides
            // which clip is the later one in a picture mix and which neighbours cross-fade in
            // sound.
            std::stable_sort(ts.clips.begin(), ts.clips.end(),
                             [](const CClip& a, const CClip& b) { return a.start < b.start; });
            ts.gain = t->gain;
            ts.liveGain = t->liveGain;
            // A stage set on the track itself is used as given and is reset at the start of each
            // audio run; only without one does an audio track get a chain built from its
            // properties.
            ts.stage = t->audioStage;
            // A sound track's effects: a fresh chain from its property for
            // every run, so no sound of an earlier run rings on.
            if (!ts.stage && snap.kind == CGroup::Kind::Audio)
                ts.stage = MakeEffectChainStage(t->properties, snap.audio);
            snap.tracks.push_back(std::move(ts));
        }
    }
    // The array is made anew at each start, and every group begins at the range start.
    progress_ = std::make_unique<std::atomic<REFERENCE_TIME>[]>(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i)
        progress_[i] = start_;
    return S_OK;
}

HRESULT CTimelineSource::onRun() {
    // Threads already exist when running resumes from pause, so nothing is restarted.
    if (!threads_.empty())
        return S_OK;
    abort_ = false;
    REFERENCE_TIME start, stop;
    {
        std::lock_guard lock(mutex_);
        stop = rangeStop();
        // A start past the stop gives an empty range: no frames, only end of stream.
        start = std::min(start_, stop);
    }
    queues_.clear();
    queues_.resize(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        // Unconnected pins get neither queue nor thread; queues_ stays indexed by group, with null
        // entries for them. Video queues hold 6 samples, audio queues 16.
        if (!pin(i) || !pin(i)->isConnected())
            continue;
        const bool video = groups_[i].kind == CGroup::Kind::Video;
        queues_[i] = std::make_unique<COutputQueue>(pin(i), video ? 6 : 16,
                                                    [this](HRESULT hr) { notifyError(hr); });
        if (groups_[i].kind == CGroup::Kind::Video)
            threads_.emplace_back([this, i, start, stop] { renderVideo(i, start, stop); });
        else
            threads_.emplace_back([this, i, start, stop] { renderAudio(i, start, stop); });
    }
    return S_OK;
}

void CTimelineSource::onStop() {
    // The flag ends the render loops and keeps finish from sending end of stream. Aborting the
    // queues releases a thread blocked in push, and only then can the joins complete. A thread
    // cannot join itself, so onStop called on a render thread skips that one.
    abort_ = true;
    for (auto& q : queues_)
        if (q)
            q->abort();
    for (auto& t : threads_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
    threads_.clear();
    queues_.clear();
}

void CTimelineSource::reportMissing(const std::string& path, const std::string& why) {
    std::function<void(const std::string&, const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        // reported_ is not cleared here, so a path is reported once across runs of this source,
        // even when several clips use it.
        if (!reported_.insert(path).second)
            return;
        missing_.emplace_back(path, why);
        handler = onMissing_;
    }
    // The handler is called outside the lock, so it may call MissingSources or other locked
    // methods without deadlock.
    if (handler)
        handler(path, why);
}

void CTimelineSource::finish(std::size_t group, REFERENCE_TIME stop) {
    if (abort_)
        return;
    // After an abort no end of stream is sent. Otherwise progress jumps to the absolute stop.
    progress_[group] = stop;
    queues_[group]->pushEndOfStream();
}

void CTimelineSource::renderVideo(std::size_t group, REFERENCE_TIME start, REFERENCE_TIME stop) {
    const GroupSnap& g = groups_[group];
    const VideoFormat fmt = g.video;
    COutputQueue& queue = *queues_[group];
    // step is one frame length times the rate's numerator. frames rounds up: at 25/1 fps, a 1 s
    // range gives 25 frames and 1.01 s gives 26.
    const std::int64_t step = 10000000LL * fmt.frameRate.den;
    // Frames whose start lies in the range.
    const std::int64_t frames =
        (stop - start) <= 0 ? 0 : ((stop - start) * fmt.frameRate.num + step - 1) / step;
    // One black picture serves every gap, failed source and empty result.
    std::shared_ptr<AVFrame> black = MakeBlackPicture(fmt);
    if (!black) {
        notifyError(E_OUTOFMEMORY);
        return;
    }
    struct Open {
        std::unique_ptr<CVideoReader> reader;
        bool failed = false;
    };
    // Readers of the clips in play, per track and clip index.
    std::vector<std::map<std::size_t, Open>> readers(g.tracks.size());
    CTransitionMixer mixer;

    auto pictureOf = [&](std::size_t track, std::size_t index,
                         REFERENCE_TIME t) -> std::shared_ptr<AVFrame> {
        const CClip& c = g.tracks[track].clips[index];
        Open& o = readers[track][index];
        // A reader is made on first use. A failed open is remembered, so the file is tried only
        // once while that clip's entry lives, and the clip shows black.
        if (!o.reader && !o.failed) {
            o.reader = std::make_unique<CVideoReader>(fmt, c.stretch);
            std::string why;
            if (!o.reader->Open(c.source, why)) {
                o.reader.reset();
                o.failed = true;
                reportMissing(c.source, why);
            }
        }
        if (!o.reader)
            return black;
        auto p = o.reader->PictureAt(MediaTimeOf(c, t));
        return p ? p : black;
    };

    for (std::int64_t i = 0; i < frames && !abort_; ++i) {
        // Each frame time is rescaled from the frame index rather than summed, so no rounding
        // builds up: at 30000/1001 fps frame 3 is start + 1,001,000.
        const REFERENCE_TIME t = start + av_rescale(i, step, fmt.frameRate.num);
        std::shared_ptr<AVFrame> picture;
        // The topmost track with a clip at this time shows it.
        for (std::size_t tr = g.tracks.size(); tr-- > 0 && !picture;) {
            const auto& clips = g.tracks[tr].clips;
            std::size_t a = SIZE_MAX, b = SIZE_MAX; // the two latest clips in play
            // Clips are sorted by start, so the scan stops at the first clip starting after t. b
            // ends as the latest-starting clip covering t and a as the one before it; with three
            // overlapping, only the last two mix.
            for (std::size_t k = 0; k < clips.size() && clips[k].start <= t; ++k)
                if (t < clips[k].stop) {
                    a = b;
                    b = k;
                }
            if (b == SIZE_MAX)
                continue;
            if (a == SIZE_MAX) {
                picture = pictureOf(tr, b, t);
                continue;
            }
            // The later clip comes in over the earlier one across their
            // whole overlap.
            const CClip& later = clips[b];
            // The mix runs from the later clip's start to the earlier of the two stops. With a at
            // 0-10 s and b at 8-20 s, t = 9 s gives progress (9-8)/(10-8) = 0.5.
            const REFERENCE_TIME end = std::min(clips[a].stop, later.stop);
            const double progress = end > later.start
                                        ? static_cast<double>(t - later.start) / (end - later.start)
                                        : 1.0;
            auto from = pictureOf(tr, a, t);
            auto to = pictureOf(tr, b, t);
            picture = mixer.Mix(from.get(), to.get(), progress, later.transition, fmt);
            if (!picture) {
                notifyError(E_OUTOFMEMORY);
                return;
            }
        }
        if (!picture)
            picture = black;
        // A reference of its own to carry the time; the pixels are shared.
        ff::FramePtr frame(av_frame_clone(picture.get()));
        if (!frame) {
            notifyError(E_OUTOFMEMORY);
            return;
        }
        const REFERENCE_TIME t0 = t - start;
        // Both bounds are relative to the range start, so samples run from 0. At 25 fps frame 0
        // spans 0 to 400,000.
        const REFERENCE_TIME t1 = start + av_rescale(i + 1, step, fmt.frameRate.num) - start;
        frame->pts = t0; // frames travel in media time
        auto sample = MakeFrameSample(std::move(frame));
        sample->start = t0;
        sample->stop = t1;
        sample->syncPoint = true;
        if (!queue.push(std::move(sample)))
            return; // stopped, or the chain failed and said why
        // Progress is stored as absolute timeline time, as GetCurrentPosition compares it with
        // start_.
        progress_[group] = start + t1;
        // Clips that are over let go of their files and pictures.
        for (std::size_t tr = 0; tr < g.tracks.size(); ++tr)
            for (auto it = readers[tr].begin(); it != readers[tr].end();)
                it = g.tracks[tr].clips[it->first].stop <= start + t1 ? readers[tr].erase(it)
                                                                      : std::next(it);
    }
    finish(group, stop);
}

void CTimelineSource::renderAudio(std::size_t group, REFERENCE_TIME start, REFERENCE_TIME stop) {
    const GroupSnap& g = groups_[group];
    const AudioFormat fmt = g.audio;
    const int ch = fmt.channels;
    COutputQueue& queue = *queues_[group];
    // Clip and range bounds are turned into sample counts at the group rate; all mixing is done in
    // interleaved float frames.
    const std::int64_t first = ToSamples(start, fmt.sampleRate);
    const std::int64_t last = ToSamples(stop, fmt.sampleRate);
    constexpr int kChunk = 2048;
    std::vector<float> mix(static_cast<std::size_t>(kChunk) * ch);
    std::vector<float> trackBuf(mix.size()), clipBuf(mix.size());
    struct Open {
        std::unique_ptr<CAudioReader> reader;
        bool failed = false;
    };
    std::vector<std::map<std::size_t, Open>> readers(g.tracks.size());
    for (const auto& t : g.tracks)
        if (t.stage)
            t.stage->Reset();

    for (std::int64_t s = first; s < last && !abort_;) {
        // Chunks are at most 2048 frames: a 0.1 s range at 48000 Hz is 4800 frames, read as 2048,
        // 2048 and 704.
        const int n = static_cast<int>(std::min<std::int64_t>(kChunk, last - s));
        const std::size_t count = static_cast<std::size_t>(n) * ch;
        std::fill_n(mix.begin(), count, 0.0f);
        for (std::size_t tr = 0; tr < g.tracks.size(); ++tr) {
            const auto& clips = g.tracks[tr].clips;
            bool any = false;
            std::fill_n(trackBuf.begin(), count, 0.0f);
            for (std::size_t k = 0; k < clips.size(); ++k) {
                const CClip& c = clips[k];
                const std::int64_t cs = ToSamples(c.start, fmt.sampleRate);
                const std::int64_t ce = ToSamples(c.stop, fmt.sampleRate);
                // The clip's overlap with this chunk in samples; empty overlaps skip the clip.
                const std::int64_t from = std::max(cs, s), to = std::min(ce, s + n);
                if (from >= to)
                    continue;
                Open& o = readers[tr][k];
                if (!o.reader && !o.failed) {
                    o.reader = std::make_unique<CAudioReader>(fmt);
                    std::string why;
                    // The reader is positioned once, at the media time of the first sample it must
                    // give. Later chunks read on from there, since each chunk follows the last
                    // with no gap.
                    const REFERENCE_TIME at =
                        MediaTimeOf(c, av_rescale(from, 10000000, fmt.sampleRate));
                    if (!o.reader->Open(c.source, at, why)) {
                        o.reader.reset();
                        o.failed = true;
                        reportMissing(c.source, why);
                    }
                }
                if (!o.reader)
                    continue;
                const int len = static_cast<int>(to - from);
                o.reader->Read(clipBuf.data(), len);
                // Sound overlapping the clip before or after it on the track
                // fades across the overlap, the two gains adding up to one.
                std::int64_t inEnd = cs, outStart = ce, outEnd = ce;
                if (k > 0 && clips[k - 1].stop > c.start)
                    inEnd = std::min(ToSamples(clips[k - 1].stop, fmt.sampleRate), ce);
                if (k + 1 < clips.size() && clips[k + 1].start < c.stop) {
                    outStart = ToSamples(clips[k + 1].start, fmt.sampleRate);
                    outEnd = std::min(ce, ToSamples(clips[k + 1].stop, fmt.sampleRate));
                }
                float* dst = trackBuf.data() + static_cast<std::size_t>(from - s) * ch;
                for (int i = 0; i < len; ++i) {
                    const std::int64_t at = from + i;
                    double gain = 1.0;
                    if (at < inEnd)
                        gain *= (at - cs + 0.5) / static_cast<double>(inEnd - cs);
                    // Checking that the fade-out span is positive rules out a division by zero.
                    if (at >= outStart && outEnd > outStart)
                        gain *=
                            1.0 - (at - outStart + 0.5) / static_cast<double>(outEnd - outStart);
                    const float gf = static_cast<float>(std::clamp(gain, 0.0, 1.0));
                    for (int c2 = 0; c2 < ch; ++c2)
                        dst[i * ch + c2] += clipBuf[static_cast<std::size_t>(i) * ch + c2] * gf;
                }
                any = true;
            }
            // A track with a stage is processed even on silence, so its stage gets every chunk in
            // time order.
            if (!any && !g.tracks[tr].stage)
                continue;
            // A live gain is read once per chunk, so a change takes effect from the next chunk;
            // gain 1.0 skips the multiply.
            const float gain = g.tracks[tr].liveGain
                                   ? g.tracks[tr].liveGain->load(std::memory_order_relaxed)
                                   : static_cast<float>(g.tracks[tr].gain);
            if (gain != 1.0f)
                for (std::size_t i = 0; i < count; ++i)
                    trackBuf[i] *= gain;
            if (g.tracks[tr].stage)
                g.tracks[tr].stage->Process(trackBuf.data(), n, ch,
                                            av_rescale(s, 10000000, fmt.sampleRate));
            for (std::size_t i = 0; i < count; ++i)
                mix[i] += trackBuf[i];
        }
        ff::FramePtr frame = ff::MakeFrame();
        if (!frame) {
            notifyError(E_OUTOFMEMORY);
            return;
        }
        // Packed S16 keeps all channels interleaved in data[0], matching the layout of mix.
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = fmt.sampleRate;
        frame->nb_samples = n;
        av_channel_layout_default(&frame->ch_layout, ch);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            notifyError(E_OUTOFMEMORY);
            return;
        }
        // Louder than full scale stays at full scale: no wrap-around.
        auto* pcm = reinterpret_cast<std::int16_t*>(frame->data[0]);
        for (std::size_t i = 0; i < count; ++i)
            pcm[i] = static_cast<std::int16_t>(
                std::lrint(std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f)));
        // Times come from the total sample count since the range start, so there is no drift:
        // after 2048 samples at 48000 Hz, t0 = 426,667.
        const REFERENCE_TIME t0 = av_rescale(s - first, 10000000, fmt.sampleRate);
        const REFERENCE_TIME t1 = av_rescale(s - first + n, 10000000, fmt.sampleRate);
        frame->pts = t0;
        auto sample = MakeFrameSample(std::move(frame));
        sample->start = t0;
        sample->stop = t1;
        sample->syncPoint = true;
        if (!queue.push(std::move(sample)))
            return; // stopped, or the chain failed and said why
        s += n;
        progress_[group] = start + t1;
        for (std::size_t tr = 0; tr < g.tracks.size(); ++tr)
            for (auto it = readers[tr].begin(); it != readers[tr].end();)
                it = ToSamples(g.tracks[tr].clips[it->first].stop, fmt.sampleRate) <= s
                         ? readers[tr].erase(it)
                         : std::next(it);
    }
    finish(group, stop);
}

// ---------------------------------------------------------------- the engine object

CRenderEngine::CRenderEngine() = default;

CRenderEngine::~CRenderEngine() {
    // Stops the graph before the references are dropped.
    ScrapIt();
}

HRESULT CRenderEngine::SetTimelineObject(const TimelinePtr& timeline) {
    if (!timeline)
        return E_POINTER;
    // Takes effect only at the next ConnectFrontEnd.
    timeline_ = timeline;
    return S_OK;
}

HRESULT CRenderEngine::GetTimelineObject(TimelinePtr& timeline) const {
    timeline = timeline_;
    return timeline_ ? S_OK : E_FAIL;
}

HRESULT CRenderEngine::SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop) {
    // stop -1 (or any negative) means to the end. The range is kept for the next ConnectFrontEnd;
    // a live source gets it at once and returns VFW_E_NOT_STOPPED while running.
    if (start < 0 || (stop >= 0 && stop < start))
        return E_INVALIDARG;
    start_ = start;
    stop_ = stop;
    return source_ ? source_->SetRenderRange(start, stop) : S_OK;
}

HRESULT CRenderEngine::ConnectFrontEnd() {
    if (!timeline_)
        return E_FAIL;
    // The old graph is dropped first, so after any failure below the engine has neither graph nor
    // source.
    ScrapIt();
    std::shared_ptr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, graph);
    if (FAILED(hr))
        return hr;
    auto source = std::make_shared<CTimelineSource>();
    if (FAILED(hr = source->SetTimeline(timeline_)) ||
        FAILED(hr = source->SetRenderRange(start_, stop_)) ||
        FAILED(hr = graph->AddFilter(source, "Timeline Source")))
        return hr;
    graph_ = graph;
    source_ = source;
    return S_OK;
}

HRESULT CRenderEngine::GetGroupOutputPin(int group, PinPtr& pin) const {
    pin.reset();
    if (!source_)
        return E_FAIL;
    const auto pins = source_->pins();
    // Pins are made one per group in order, so a group index is a pin index.
    if (group < 0 || group >= static_cast<int>(pins.size()))
        return E_INVALIDARG;
    pin = pins[static_cast<std::size_t>(group)];
    return S_OK;
}

HRESULT CRenderEngine::GetFilterGraph(std::shared_ptr<IGraphBuilder>& graph) const {
    graph = graph_;
    return graph_ ? S_OK : E_FAIL;
}

void CRenderEngine::ScrapIt() {
    // A graph without IMediaControl is dropped without a stop call.
    if (auto control = query<IMediaControl>(graph_))
        control->Stop();
    graph_.reset();
    source_.reset();
}

void RegisterEditingObjects() {
    auto& f = ObjectFactory::instance();
    f.registerClass({CLSID_Timeline, "Timeline", {}, 0, [] {
                         return std::static_pointer_cast<IUnknown>(
                             std::make_shared<CTimelineObject>());
                     }});
    f.registerClass({CLSID_RenderEngine, "Render Engine", {}, 0, [] {
                         return std::static_pointer_cast<IUnknown>(
                             std::make_shared<CRenderEngine>());
                     }});
    // The source filter is registered under the source category with MERIT_DO_NOT_USE. The
    // timeline and engine have no category.
    f.registerClass(
        {CLSID_TimelineSource, "Timeline Source", CATEGORY_Source, MERIT_DO_NOT_USE,
         [] { return std::static_pointer_cast<IUnknown>(std::make_shared<CTimelineSource>()); }});
    RegisterAudioEffects();
}

} // namespace zevlo::edit
