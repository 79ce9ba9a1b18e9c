/*
 * Renderers that hold each sample until its stream time on the graph clock, then show it or play
 * it. CBaseRenderer owns the timing: paused, the first sample is prerolled, ready_ is set and
 * getState is released through cv_. A clock wait is an advise on wake_, which every state change,
 * flush or stop sets to break it. Pictures that come too late are dropped, and end of stream waits
 * out the last sample before notifyComplete. The video renderer presents frames to a video output,
 * and the audio renderer writes them to a sound output and offers a clock that follows the played
 * samples.
 */
#include "Renderers.h"

#include "FilterIds.h"
#include "SoundOutput.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace zevlo {

namespace {
// Stream time that is always due: waiting for it only holds while paused.
constexpr REFERENCE_TIME kAlwaysDue = -(REFERENCE_TIME{1} << 60);
// A picture without a length stands this long (for dropping and the end).
constexpr REFERENCE_TIME kDefaultFrame = 400000;

// For example, start 1000 with stop 0 ends at 401000.
REFERENCE_TIME sampleEnd(const MediaSample& s) {
    return s.stop > s.start ? s.stop : s.start + kDefaultFrame;
}
} // namespace

// ---------------------------------------------------------------- CBaseRenderer

CBaseRenderer::CBaseRenderer(const Guid& clsid, std::string name)
    : CBaseFilter(clsid, std::move(name)) {
    addPin(PinDirection::Input, "In");
}

// The caller must hold m_; a flush or a stop both count as abort for every waiting sample.
bool CBaseRenderer::abortedLocked() const {
    return flushing_ || state() == FilterState::Stopped;
}

bool CBaseRenderer::aborted() const {
    std::lock_guard lock(m_);
    return abortedLocked();
}

REFERENCE_TIME CBaseRenderer::segmentStart() const {
    std::lock_guard lock(m_);
    return segmentStart_;
}

HRESULT CBaseRenderer::onStart() {
    std::lock_guard lock(m_);
    ready_ = flushing_ = anyShown_ = complete_ = false;
    segmentStart_ = 0;
    lastEnd_ = -1;
    rendered_ = 0;
    dropped_ = 0;
    return S_OK;
}

HRESULT CBaseRenderer::onRun() {
    {
        std::lock_guard lock(m_);
        // Setting wake_ under m_ releases a receive blocked on a clock advise, and the cv_ notify
        // releases one held while paused.
        wake_->set();
    }
    cv_.notify_all();
    pauseOutput(false);
    return S_OK;
}

void CBaseRenderer::onPause() {
    // The output is paused before ready_ is set, so that sound has stopped by the time getState
    // reports the pause complete.
    pauseOutput(true);
    {
        std::lock_guard lock(m_);
        ready_ = true; // it holds where it stands
        wake_->set();
    }
    cv_.notify_all();
}

void CBaseRenderer::onStopping() {
    {
        std::lock_guard lock(m_);
        wake_->set();
    }
    cv_.notify_all();
    // wakeOutput lets a subclass unblock an output that may be blocking the streaming thread.
    wakeOutput();
}

void CBaseRenderer::onStop() {
    std::lock_guard lock(m_);
    ready_ = flushing_ = anyShown_ = complete_ = false;
    lastEnd_ = -1;
}

HRESULT CBaseRenderer::getState(long timeoutMs, FilterState& state) {
    state = this->state();
    if (state != FilterState::Paused)
        return S_OK;
    std::unique_lock lock(m_);
    // A negative timeout waits not at all. VFW_S_STATE_INTERMEDIATE means the pause is still
    // waiting for its first sample.
    cv_.wait_for(lock, std::chrono::milliseconds(std::max<long>(0, timeoutMs)),
                 [&] { return ready_ || this->state() != FilterState::Paused; });
    return ready_ || this->state() != FilterState::Paused ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CBaseRenderer::onBeginFlush(CPin*) {
    {
        std::lock_guard lock(m_);
        flushing_ = true;
        wake_->set();
    }
    cv_.notify_all();
    wakeOutput();
    return S_OK;
}

HRESULT CBaseRenderer::onEndFlush(CPin*) {
    std::lock_guard lock(m_);
    // Paused, the renderer is not ready again before the first sample from
    // the new position has arrived.
    flushing_ = ready_ = anyShown_ = complete_ = false;
    lastEnd_ = -1;
    return S_OK;
}

HRESULT CBaseRenderer::onNewSegment(CPin*, REFERENCE_TIME start, REFERENCE_TIME, double) {
    std::lock_guard lock(m_);
    // Negative segment starts are clamped to 0, so every due time below is measured from at least
    // zero.
    segmentStart_ = std::max<REFERENCE_TIME>(0, start);
    return S_OK;
}

CBaseRenderer::Wait CBaseRenderer::waitForStreamTime(REFERENCE_TIME t) {
    for (;;) {
        std::unique_lock lock(m_);
        if (abortedLocked())
            return Wait::Abort;
        if (state() == FilterState::Paused) {
            // While paused, the wait holds with no timeout until running or aborted, then
            // re-checks from the top.
            cv_.wait(lock, [&] { return abortedLocked() || state() != FilterState::Paused; });
            continue;
        }
        auto clock = syncSource();
        // With no clock, or for kAlwaysDue once running, samples go out at once.
        if (!clock || t == kAlwaysDue)
            return Wait::Reached;
        const REFERENCE_TIME base = startTime();
        if (clock->now() >= base + t)
            return Wait::Reached;
        // Resetting under m_ means a set from onRun, onPause, onStopping or onBeginFlush after
        // this point is never lost.
        wake_->reset();
        std::uintptr_t cookie = 0;
        // If the clock refuses the advise, the sample is treated as due rather than waiting
        // forever.
        if (FAILED(clock->AdviseTime(base, t, wake_, cookie)))
            return Wait::Reached;
        lock.unlock();
        // Bounded, and checked again: the state may have changed meanwhile.
        wake_->wait(std::chrono::milliseconds(250));
        clock->Unadvise(cookie);
    }
}

HRESULT CBaseRenderer::onReceive(CPin*, const SamplePtr& sample) {
    const REFERENCE_TIME seg = segmentStart();
    // Before the position sought: decoded only to reach it.
    if (sample->start >= 0 && sampleEnd(*sample) <= seg)
        return S_OK;
    bool needPreroll = false;
    {
        std::lock_guard lock(m_);
        if (abortedLocked())
            return S_FALSE;
        // Only the first sample after a pause, flush or start preroll; ready_ then stays set until
        // onEndFlush or onStop clears it.
        needPreroll = state() == FilterState::Paused && !ready_;
    }
    bool shown = false;
    if (needPreroll) {
        shown = preroll(sample);
        {
            std::lock_guard lock(m_);
            ready_ = true;
            anyShown_ = anyShown_ || shown;
        }
        cv_.notify_all();
    }
    // The due time is relative to the segment, measured from the run's start time; a sample
    // without a time, or a renderer that does not wait for the clock, is due at once.
    const REFERENCE_TIME due = waitsForClock() && sample->start >= 0
                                   ? std::max<REFERENCE_TIME>(0, sample->start - seg)
                                   : kAlwaysDue;
    if (waitForStreamTime(due) == Wait::Abort)
        return S_FALSE;
    // A sample already shown by preroll is not rendered again once its time comes.
    if (shown) {
        ++rendered_;
        std::lock_guard lock(m_);
        lastEnd_ = std::max(lastEnd_, sampleEnd(*sample));
        return S_OK;
    }
    if (dropsLate() && sample->start >= 0) {
        // A picture whose time is over when it comes goes, unless nothing
        // was shown since the start or the seek.
        auto clock = syncSource();
        std::lock_guard lock(m_);
        // A picture is dropped when the clock has passed its end: with startTime 0, seg 5 s and an
        // end at 6 s, it goes once now() exceeds 1 s.
        if (clock && anyShown_ && clock->now() > startTime() + (sampleEnd(*sample) - seg)) {
            ++dropped_;
            lastEnd_ = std::max(lastEnd_, sampleEnd(*sample));
            return S_OK;
        }
    }
    const HRESULT hr = render(sample);
    if (hr != S_OK)
        return SUCCEEDED(hr) || aborted() ? S_FALSE : hr;
    ++rendered_;
    std::lock_guard lock(m_);
    anyShown_ = true;
    if (sample->start >= 0)
        lastEnd_ = std::max(lastEnd_, sampleEnd(*sample));
    return S_OK;
}

bool CBaseRenderer::playOut() {
    REFERENCE_TIME end, seg;
    {
        std::lock_guard lock(m_);
        end = lastEnd_;
        seg = segmentStart_;
    }
    // With no timed sample shown, there is nothing to wait for; otherwise it waits until the last
    // sample's end has passed.
    return end < 0 || waitForStreamTime(std::max<REFERENCE_TIME>(0, end - seg)) == Wait::Reached;
}

HRESULT CBaseRenderer::onEndOfStream(CPin*) {
    {
        std::lock_guard lock(m_);
        if (abortedLocked())
            return S_FALSE;
        ready_ = true; // nothing more comes: ready as it is
    }
    cv_.notify_all();
    // The first wait holds while paused, so an end of stream reached during a pause completes only
    // after running resumes.
    if (waitForStreamTime(kAlwaysDue) == Wait::Abort || !playOut())
        return S_FALSE;
    {
        std::lock_guard lock(m_);
        // complete_ keeps a repeated end of stream from notifying twice.
        if (abortedLocked() || complete_)
            return S_OK;
        complete_ = true;
    }
    notifyComplete();
    return S_OK;
}

// ---------------------------------------------------------------- CVideoRenderer

CVideoRenderer::CVideoRenderer()
    : CBaseRenderer(CLSID_VideoRenderer, "Video Renderer"), output_(CreateVideoOutput()) {}

CVideoRenderer::~CVideoRenderer() {
    stop();
}

HRESULT CVideoRenderer::checkInputType(const CPin*, const MediaType& mt) const {
    return mt.isVideo() && mt.isRaw() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

bool CVideoRenderer::preroll(const SamplePtr& sample) {
    if (output_ && sample->frame)
        output_->Present(sample->frame.get());
    // Always true, so a prerolled picture counts as shown and is not presented a second time at
    // its time.
    return true;
}

HRESULT CVideoRenderer::render(const SamplePtr& sample) {
    if (output_ && sample->frame)
        output_->Present(sample->frame.get());
    return S_OK;
}

HRESULT CVideoRenderer::put_Owner(void* ownerWidget) {
    if (!output_)
        return E_NOINTERFACE;
    output_->SetOwner(static_cast<QWidget*>(ownerWidget));
    return S_OK;
}

HRESULT CVideoRenderer::put_WindowStyle(long style) {
    // Only stored; the output is not told the style.
    style_ = style;
    return output_ ? S_OK : E_NOINTERFACE;
}

HRESULT CVideoRenderer::SetWindowPosition(long left, long top, long width, long height) {
    if (!output_)
        return E_NOINTERFACE;
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    output_->SetWindowPosition(static_cast<int>(left), static_cast<int>(top),
                               static_cast<int>(width), static_cast<int>(height));
    return S_OK;
}

HRESULT CVideoRenderer::put_Visible(bool visible) {
    if (!output_)
        return E_NOINTERFACE;
    output_->SetVisible(visible);
    return S_OK;
}

HRESULT CVideoRenderer::SetWindowForeground(bool) {
    if (!output_)
        return E_NOINTERFACE;
    output_->BringToFront();
    return S_OK;
}

// ---------------------------------------------------------------- CAudioRenderer

// The sound renderer's clock: where the sound being heard stands. The
// renderer tells it which stream time a written sample is due at and where
// stream time 0 lies; from the samples played since, the clock follows the
// sound. Between the output's
// reports, and when no sound plays (paused, run dry, at its end), it goes
// on in system time from the last point the sound gave. It never goes back:
// when the sound lags, it holds until the sound catches up.
class CAudioRenderer::Clock final : public CBaseReferenceClock {
public:
    // Until anchored, the clock follows system time from its creation.
    Clock() : base_(SystemTimeNow()), baseSys_(base_) {}
    ~Clock() override { shutdown(); }

    void setOutput(std::shared_ptr<ISoundOutput> output, int rate) {
        std::lock_guard lock(m_);
        output_ = std::move(output);
        rate_ = rate;
        anchored_ = false;
    }
    // The sample written after `samples` others is due at stream time
    // `streamTime`.
    void anchor(REFERENCE_TIME streamTime, std::int64_t samples) {
        {
            std::lock_guard lock(m_);
            streamTime_ = streamTime;
            samples_ = samples;
            anchored_ = true;
            lastPlayed_ = -1;
        }
        timeChanged();
    }
    // Where stream time 0 stands on this clock: a pause moves it on, and
    // the sound goes on from where it was.
    void setStart(REFERENCE_TIME start) {
        {
            std::lock_guard lock(m_);
            start_ = start;
            lastPlayed_ = -1;
        }
        timeChanged();
    }
    REFERENCE_TIME now() const override {
        std::lock_guard lock(m_);
        const REFERENCE_TIME sys = SystemTimeNow();
        if (anchored_ && output_ && rate_ > 0) {
            // For example, at 48000 Hz, anchored at stream 2 s with samples_ 96000, 120000 played
            // samples put base_ at start_ + 2.5 s.
            const std::int64_t played = output_->PlayedSamples();
            if (played != lastPlayed_) {
                lastPlayed_ = played;
                base_ = start_ + streamTime_ + av_rescale(played - samples_, 10000000, rate_);
                baseSys_ = sys;
            }
        }
        // Between changes in the played count, system time carries the clock on, and the max keeps
        // it from ever going back.
        lastOut_ = std::max(lastOut_, base_ + (sys - baseSys_));
        return lastOut_;
    }

private:
    mutable std::mutex m_;
    std::shared_ptr<ISoundOutput> output_;
    int rate_ = 0;
    bool anchored_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME streamTime_ = 0;
    std::int64_t samples_ = 0;
    mutable std::int64_t lastPlayed_ = -1;
    mutable REFERENCE_TIME base_;
    mutable REFERENCE_TIME baseSys_;
    mutable REFERENCE_TIME lastOut_ = 0;
};

CAudioRenderer::CAudioRenderer() : CBaseRenderer(CLSID_AudioRenderer, "Audio Renderer") {}

CAudioRenderer::~CAudioRenderer() {
    stop();
    if (output_)
        output_->Close();
}

HRESULT CAudioRenderer::checkInputType(const CPin*, const MediaType& mt) const {
    return mt.isAudio() && mt.isRaw() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CAudioRenderer::ensureOutput() {
    std::lock_guard lock(outputMutex_);
    if (output_)
        return;
    // The output and its clock are created once and kept for the renderer's life; onStart may
    // later replace the output.
    output_ = OpenSoundOutput(); // without a device: the stand-in, said once
    clock_ = std::make_shared<Clock>();
}

std::shared_ptr<IReferenceClock> CAudioRenderer::offeredClock() {
    ensureOutput();
    std::lock_guard lock(outputMutex_);
    // Without a real device no clock is offered, so the graph must take its clock elsewhere.
    return output_->HasDevice() ? clock_ : nullptr;
}

std::int64_t CAudioRenderer::playedSamples() {
    std::lock_guard lock(outputMutex_);
    return output_ ? output_->PlayedSamples() : 0;
}

bool CAudioRenderer::hasDevice() {
    ensureOutput();
    std::lock_guard lock(outputMutex_);
    return output_->HasDevice();
}

HRESULT CAudioRenderer::onStart() {
    HRESULT hr = CBaseRenderer::onStart();
    if (FAILED(hr))
        return hr;
    ensureOutput();
    const MediaType mt = pin(0)->mediaType();
    std::lock_guard lock(outputMutex_);
    QString reason;
    if (!output_->Configure(mt.audio.sampleRate, mt.audio.channels, mt.audio.sampleFormat,
                            reason)) {
        // The device takes nothing of the kind: the sound is discarded in
        // real time rather than stopping the pictures.
        reportError(reason.toStdString());
        qWarning("%s",
                 qPrintable(QStringLiteral("Der Ton kann nicht gespielt werden: %1").arg(reason)));
        output_->Close();
        // The silent output lets the rest of the graph run on; only if even that rejects the
        // format does the start fail.
        output_ = std::make_shared<SilentSoundOutput>();
        if (!output_->Configure(mt.audio.sampleRate, mt.audio.channels, mt.audio.sampleFormat,
                                reason))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    output_->SetPaused(false);
    clock_->setOutput(output_, mt.audio.sampleRate);
    // A new generation makes the next render restart the written_ count and re-anchor the clock.
    ++generation_;
    anchorNext_ = true;
    return S_OK;
}

HRESULT CAudioRenderer::render(const SamplePtr& sample) {
    if (!sample->frame || sample->frame->nb_samples <= 0)
        return S_OK;
    std::shared_ptr<ISoundOutput> output;
    {
        std::lock_guard lock(outputMutex_);
        output = output_;
    }
    if (!output)
        return S_FALSE;
    // written_ and writtenGeneration_ are touched only here, on the streaming thread; other
    // threads signal a restart only through generation_.
    const std::uint64_t generation = generation_.load();
    if (generation != writtenGeneration_) {
        writtenGeneration_ = generation;
        written_ = 0;
        anchorNext_ = true;
    }
    if (anchorNext_.exchange(false) && sample->start >= 0)
        clock_->anchor(sample->start - segmentStart(), written_);
    written_ += sample->frame->nb_samples;
    // A failed write returns S_FALSE, which the base onReceive passes on.
    return output->Write(sample->frame.get()) ? S_OK : S_FALSE;
}

bool CAudioRenderer::playOut() {
    std::shared_ptr<ISoundOutput> output;
    {
        std::lock_guard lock(outputMutex_);
        output = output_;
    }
    // Audio plays out by draining the device instead of waiting on the clock, and reports whether
    // a flush or stop came meanwhile.
    if (output)
        output->Drain();
    return !aborted();
}

void CAudioRenderer::wakeOutput() {
    std::shared_ptr<ISoundOutput> output;
    {
        std::lock_guard lock(outputMutex_);
        output = output_;
    }
    // Queued sound is discarded, and the next rendered sample re-anchors the clock.
    ++generation_;
    anchorNext_ = true;
    if (output)
        output->Flush();
}

void CAudioRenderer::pauseOutput(bool paused) {
    std::shared_ptr<ISoundOutput> output;
    {
        std::lock_guard lock(outputMutex_);
        output = output_;
    }
    if (!paused && clock_)
        clock_->setStart(startTime());
    if (output)
        output->SetPaused(paused);
}

} // namespace zevlo
