/*
 * Holds the editing data model: a timeline owns groups, a group owns tracks, and a track keeps its
 * clips ordered by start time. Durations are the latest clip stop, taken up through tracks and
 * groups, so leading gaps count and empty containers give 0. Clips carry handles from a
 * process-wide counter, and tracks find and remove clips by them. Clone and CopyTo make deep
 * copies of clips and tracks. IsSupportedPixelFormat accepts only plain 8-bit-per-component pixel
 * formats.
 */
#include "Timeline.h"

#include <algorithm>
#include <atomic>

namespace zevlo::edit {

namespace {
// Starts at 1, so no clip gets handle 0 until the counter wraps.
std::atomic<std::uint64_t> nextHandle{1};
} // namespace

CClip::CClip(std::string src) : source(std::move(src)), handle_(nextHandle++) {}

std::shared_ptr<CClip> CClip::Clone() const {
    // Built through the constructor, so the copy gets a fresh handle and both clips can sit in one
    // track.
    auto copy = std::make_shared<CClip>(source);
    copy->start = start;
    copy->stop = stop;
    copy->mediaStart = mediaStart;
    copy->mediaStop = mediaStop;
    copy->stretch = stretch;
    copy->transition = transition;
    copy->properties = properties;
    return copy;
}

void CTrack::AddClip(const ClipPtr& clip) {
    if (!clip)
        return;
    // upper_bound puts a new clip after those with an equal start: adding at 5 to clips at 0, 5, 5
    // gives 0, 5, 5, 5.
    auto at = std::upper_bound(clips_.begin(), clips_.end(), clip->start,
                               [](REFERENCE_TIME t, const ClipPtr& c) { return t < c->start; });
    clips_.insert(at, clip);
}

bool CTrack::RemoveClip(std::uint64_t handle) {
    auto it = std::find_if(clips_.begin(), clips_.end(),
                           [handle](const ClipPtr& c) { return c->handle() == handle; });
    if (it == clips_.end())
        return false;
    clips_.erase(it);
    return true;
}

ClipPtr CTrack::FindClip(std::uint64_t handle) const {
    for (const auto& c : clips_)
        if (c->handle() == handle)
            return c;
    return nullptr;
}

void CTrack::Reorder() {
    // Needed after starts are changed in place, since AddClip sorts only on insertion.
    std::stable_sort(clips_.begin(), clips_.end(),
                     [](const ClipPtr& a, const ClipPtr& b) { return a->start < b->start; });
}

REFERENCE_TIME CTrack::Duration() const {
    REFERENCE_TIME end = 0;
    for (const auto& c : clips_)
        end = std::max(end, c->stop);
    return end;
}

std::shared_ptr<CTrack> CTrack::Clone() const {
    auto copy = std::make_shared<CTrack>();
    for (const auto& c : clips_)
        copy->clips_.push_back(c->Clone());
    copy->gain = gain;
    // The clone shares the source track's live gain and stage objects; only clips are deep-copied.
    copy->liveGain = liveGain;
    copy->audioStage = audioStage;
    copy->type = type;
    copy->name = name;
    copy->height = height;
    copy->properties = properties;
    return copy;
}

TrackPtr CGroup::InsertTrack(int index) {
    auto track = std::make_shared<CTrack>();
    InsertTrack(track, index);
    return track;
}

void CGroup::InsertTrack(const TrackPtr& track, int index) {
    // A negative or too-large index appends: -1 on three tracks adds a fourth at the end.
    if (index < 0 || index > static_cast<int>(tracks_.size()))
        tracks_.push_back(track);
    else
        tracks_.insert(tracks_.begin() + index, track);
}

REFERENCE_TIME CGroup::Duration() const {
    REFERENCE_TIME end = 0;
    for (const auto& t : tracks_)
        end = std::max(end, t->Duration());
    return end;
}

MediaType CGroup::OutputType() const {
    if (kind_ == Kind::Video)
        return MediaType::rawVideo(video.width, video.height, video.pixelFormat, video.frameRate);
    // Sound always goes out as 16-bit PCM, the format renderAudio writes.
    return MediaType::rawAudio(audio.sampleRate, audio.channels, AV_SAMPLE_FMT_S16);
}

GroupPtr CTimeline::AddGroup(CGroup::Kind kind) {
    auto group = std::make_shared<CGroup>(kind);
    groups_.push_back(group);
    return group;
}

REFERENCE_TIME CTimeline::Duration() const {
    REFERENCE_TIME end = 0;
    for (const auto& g : groups_)
        end = std::max(end, g->Duration());
    return end;
}

void CTimeline::CopyTo(CTimeline& other) const {
    // Copying into itself would be a no-op; copies are built first and the target's groups
    // replaced in one step.
    if (&other == this)
        return;
    std::vector<GroupPtr> copies;
    for (const auto& g : groups_) {
        auto copy = std::make_shared<CGroup>(g->kind());
        copy->video = g->video;
        copy->audio = g->audio;
        for (const auto& t : g->tracks())
            copy->InsertTrack(t->Clone());
        copies.push_back(copy);
    }
    other.groups_ = std::move(copies);
}

bool IsSupportedPixelFormat(AVPixelFormat fmt) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    // Palette, bitstream, hardware and float formats are refused. So is any component deeper or
    // shallower than 8 bits, or with a shift: yuv420p passes, 10-bit and rgb565 formats fail.
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                           AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_FLOAT)))
        return false;
    for (int i = 0; i < d->nb_components; ++i)
        if (d->comp[i].depth != 8 || d->comp[i].shift != 0)
            return false;
    return true;
}

} // namespace zevlo::edit
