/*
 * Plays one audio track from a CD drive as 16-bit stereo at 44100 Hz through the filter's one
 * output pin. SetDrive and then SetTrack must be called while stopped; SetTrack opens the disc,
 * reads its table of contents and keeps the track's first sector and length. onStart locks the
 * tray and sets the position, onRun starts a thread running readLoop, which reads runs of sectors,
 * delivers each as a timed sample and ends with end-of-stream; onStop sets abort_, joins that
 * thread and unlocks the tray. The Seeking object shares mutex_ with the filter and changes
 * offsets only while stopped.
 */
#include "CddaSource.h"

#include <algorithm>

namespace zevlo {

namespace {

// Each frame is 4 bytes, two 16-bit channels, so a sector holds a quarter of its bytes in frames.
constexpr int kFramesPerSector = kCdSectorBytes / 4;

REFERENCE_TIME sectorsToTime(std::int64_t sectors) {
    // Multiplying before dividing keeps partial seconds; kCdSectorsPerSecond sectors give exactly
    // 10000000, one second in 100-ns units.
    return sectors * 10000000 / kCdSectorsPerSecond;
}

std::int32_t timeToSectors(REFERENCE_TIME t) {
    // Negative times clamp to 0, and the division truncates, so a time inside a sector maps to
    // that sector.
    return static_cast<std::int32_t>(std::max<REFERENCE_TIME>(0, t) * kCdSectorsPerSecond /
                                     10000000);
}

} // namespace

// Positions within the track, in media time from the track's start.
class CCddaSource::Seeking final : public IMediaSeeking {
public:
    explicit Seeking(CCddaSource* source) : source_(source) {}
    HRESULT GetCapabilities(std::uint32_t& caps) const override {
        caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
               AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    HRESULT GetDuration(REFERENCE_TIME& d) const override {
        std::lock_guard lock(source_->mutex_);
        d = sectorsToTime(source_->sectorCount_);
        return d > 0 ? S_OK : E_FAIL;
    }
    HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override {
        // No lock: position is atomic, and readLoop updates it after each delivered sample.
        pos = position.load();
        return S_OK;
    }
    HRESULT GetStopPosition(REFERENCE_TIME& pos) const override {
        std::lock_guard lock(source_->mutex_);
        // stopOffset_ -1 stands for the track's end.
        pos =
            sectorsToTime(source_->stopOffset_ >= 0 ? source_->stopOffset_ : source_->sectorCount_);
        return S_OK;
    }
    HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                         std::uint32_t stopFlags) override {
        if (source_->state() != FilterState::Stopped)
            return VFW_E_NOT_STOPPED; // taken when the graph starts
        std::lock_guard lock(source_->mutex_);
        // The low two bits give the positioning kind; only absolute positions are taken, anything
        // else leaves the offset as it was.
        if (current && (currentFlags & 3) == AM_SEEKING_AbsolutePositioning)
            source_->startOffset_ = timeToSectors(*current);
        if (stop && (stopFlags & 3) == AM_SEEKING_AbsolutePositioning)
            source_->stopOffset_ = *stop < 0 ? -1 : timeToSectors(*stop);
        return S_OK;
    }
    std::atomic<REFERENCE_TIME> position{0};

private:
    CCddaSource* source_;
};

CCddaSource::CCddaSource() : CBaseFilter(CLSID_CDDASource, "CDDA Source") {
    seeking_ = std::make_shared<Seeking>(this);
    addPin(PinDirection::Output, "Audio", true);
}

CCddaSource::~CCddaSource() {
    onStop();
    closeDisc();
}

HRESULT CCddaSource::SetDrive(const std::string& drive) {
    if (state() != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    if (drive.empty())
        return E_INVALIDARG;
    // The open disc belongs to the old drive, so it is closed, which also unlocks the tray, and
    // the track is forgotten.
    closeDisc();
    std::lock_guard lock(mutex_);
    drive_ = drive;
    track_ = -1;
    sectorCount_ = 0;
    return S_OK;
}

HRESULT CCddaSource::SetTrack(std::uint16_t index) {
    if (state() != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    std::string drive;
    {
        std::lock_guard lock(mutex_);
        // Copied out so the slow disc opening below runs without mutex_ held.
        drive = drive_;
    }
    if (drive.empty())
        return VFW_E_NOT_CONNECTED;
    closeDisc();
    std::unique_ptr<ICdDisc> disc;
    std::string why;
    HRESULT hr = OpenCdDisc(drive, disc, why);
    std::vector<CdTrackEntry> tracks;
    if (SUCCEEDED(hr))
        hr = disc->ReadToc(tracks, why);
    if (FAILED(hr)) {
        reportError(why);
        return hr;
    }
    // index counts from 0 while the messages count from 1.
    if (index >= tracks.size()) {
        reportError("Die Disk hat keine Spur " + std::to_string(index + 1) + ".");
        return E_INVALIDARG;
    }
    if (!tracks[index].audio) {
        reportError("Spur " + std::to_string(index + 1) + " ist eine Datenspur, keine Musik.");
        return VFW_E_UNSUPPORTED_STREAM;
    }
    std::lock_guard lock(mutex_);
    disc_ = std::move(disc);
    track_ = index;
    firstSector_ = tracks[index].startSector;
    sectorCount_ = tracks[index].sectorCount;
    // A new track plays from its beginning to its end until positions are set.
    startOffset_ = 0;
    stopOffset_ = -1;
    return S_OK;
}

std::vector<MediaType> CCddaSource::outputTypes(const CPin*) const {
    return {MediaType::rawAudio(44100, 2, AV_SAMPLE_FMT_S16)};
}

std::shared_ptr<IMediaSeeking> CCddaSource::seekingFor(const CPin*) const {
    return seeking_;
}

HRESULT CCddaSource::onStart() {
    std::lock_guard lock(mutex_);
    if (!disc_)
        return VFW_E_NOT_CONNECTED;
    // Nobody takes the disc out while its sound is read.
    if (!locked_) {
        disc_->LockTray(true);
        locked_ = true;
    }
    seeking_->position = sectorsToTime(startOffset_);
    return S_OK;
}

HRESULT CCddaSource::onRun() {
    // While a thread exists, even one whose loop has ended, no new one starts; only onStop's join
    // clears it.
    if (thread_.joinable())
        return S_OK;
    abort_ = false;
    thread_ = std::thread([this] { readLoop(); });
    return S_OK;
}

void CCddaSource::onStop() {
    abort_ = true;
    // The reading thread cannot join itself, so there the join is skipped.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    unlockTray();
}

void CCddaSource::unlockTray() {
    std::lock_guard lock(mutex_);
    if (locked_ && disc_)
        disc_->LockTray(false);
    locked_ = false;
}

void CCddaSource::closeDisc() {
    // The tray is unlocked while the disc is still there to unlock it.
    unlockTray();
    std::lock_guard lock(mutex_);
    disc_.reset();
}

void CCddaSource::readLoop() {
    std::int32_t first, end, at;
    ICdDisc* disc;
    int track;
    {
        // Everything the loop needs is copied once under the lock, so disc reads run without
        // mutex_.
        std::lock_guard lock(mutex_);
        disc = disc_.get();
        track = track_;
        first = firstSector_;
        // E.g. sectorCount_ 1000, startOffset_ 1200, stopOffset_ -1 give stop 1000 and at equal to
        // end, so nothing is read and the stream ends at once.
        const std::int32_t stop =
            stopOffset_ >= 0 ? std::min(stopOffset_, sectorCount_) : sectorCount_;
        end = first + stop;
        at = first + std::min(startOffset_, stop);
    }
    CPin* out = pin(0);
    while (at < end && !abort_) {
        // At most kSectorsPerSample sectors per sample; the last may be shorter.
        const std::int32_t n = std::min<std::int32_t>(kSectorsPerSample, end - at);
        ff::FramePtr frame = ff::MakeFrame();
        if (!frame) {
            notifyError(E_OUTOFMEMORY);
            unlockTray();
            return;
        }
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = 44100;
        frame->nb_samples = n * kFramesPerSector;
        av_channel_layout_default(&frame->ch_layout, 2);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            notifyError(E_OUTOFMEMORY);
            unlockTray();
            return;
        }
        std::string why;
        const HRESULT hr = disc->ReadAudio(at, n, frame->data[0], why, &abort_);
        // An abort leaves the tray to onStop, which unlocks it after the join.
        if (hr == E_ABORT || abort_)
            return;
        if (FAILED(hr)) {
            // What could not be read ends the stream as a failure: the
            // task must not pass off a track with a hole as complete.
            const std::int32_t into = at - first;
            char where[32];
            // Whole seconds into the track split into minutes and seconds, e.g. 272 seconds prints
            // 04:32.
            std::snprintf(where, sizeof where, "%02d:%02d", into / kCdSectorsPerSecond / 60,
                          into / kCdSectorsPerSecond % 60);
            notifyError(hr, "Spur " + std::to_string(track + 1) + " bei " + where + ": " + why);
            unlockTray();
            return;
        }
        const REFERENCE_TIME t = sectorsToTime(at - first);
        frame->pts = t; // frames travel in media time
        auto sample = MakeFrameSample(std::move(frame));
        sample->start = t;
        sample->stop = sectorsToTime(at - first + n);
        sample->syncPoint = true;
        const HRESULT delivered = out->deliver(sample);
        if (FAILED(delivered)) {
            // VFW_E_WRONG_STATE means downstream no longer takes samples; reading ends without an
            // error report.
            if (delivered != VFW_E_WRONG_STATE)
                notifyError(delivered);
            unlockTray();
            return;
        }
        at += n;
        // The position moves only once a sample is delivered, to that sample's stop time.
        seeking_->position = sample->stop;
    }
    if (abort_)
        return;
    // Read to the end: the drive may go, the stream ends.
    unlockTray();
    out->deliverEndOfStream();
}

} // namespace zevlo
