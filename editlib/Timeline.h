#pragma once
// The timeline model: a timeline holds groups (one of pictures, one of
// sound), a group holds tracks, a track holds clips. A clip is a producer
// with an in and an out point: where it sits on the timeline and which part
// of its source it plays, all in 100-ns media time. The render engine reads
// a snapshot of the model when it starts, so the model may be edited while
// an earlier render runs.
//
// The model is plain data; callers that share it between threads lock
// around their edits themselves.

#include "mediagraph/MediaTypes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zevlo::edit {

// How a picture of another shape fills the group's frame.
enum class StretchMode : int {
    Stretch = 0,        // scaled to the frame, the shape changes
    Crop = 1,           // not scaled; centred and cut to the frame
    PreserveAspect = 2, // scaled to fit whole, black borders fill the rest
    Fill = 3,           // scaled to cover the frame, the overflow is cut
};

struct VideoFormat {
    int width = 720;
    int height = 576;
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    AVRational frameRate{25, 1};
};

struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
};

// A processing stage of a sound track (its effect chain). It works in place
// on interleaved float samples (full scale 1.0) of the group's format;
// `at` is the timeline time of the first sample. Called on the render
// thread.
class IAudioStage {
public:
    virtual ~IAudioStage() = default;
    virtual void Process(float* samples, int frames, int channels, REFERENCE_TIME at) = 0;
    // Called when rendering starts again from another position.
    virtual void Reset() {}
};

using PropertyMap = std::map<Guid, std::vector<std::uint8_t>>;

class CClip {
public:
    explicit CClip(std::string source = {});

    // A new clip for the same source with the same times and properties
    // (and a handle of its own).
    std::shared_ptr<CClip> Clone() const;

    std::uint64_t handle() const { return handle_; }

    std::string source;
    REFERENCE_TIME start = 0; // on the timeline
    REFERENCE_TIME stop = 0;
    REFERENCE_TIME mediaStart = 0; // within the source
    REFERENCE_TIME mediaStop = 0;
    StretchMode stretch = StretchMode::PreserveAspect;
    // How the clip comes in over the clip before it on a picture track
    // where the two overlap: 0 cross-fade, otherwise a wipe pattern
    // (see Transitions.h).
    int transition = 0;
    PropertyMap properties;

private:
    std::uint64_t handle_;
};
using ClipPtr = std::shared_ptr<CClip>;

class CTrack {
public:
    // Keeps the clips in the order of their start (equal starts in the order
    // they came).
    void AddClip(const ClipPtr& clip);
    bool RemoveClip(std::uint64_t handle);
    ClipPtr FindClip(std::uint64_t handle) const;
    // Call after changing a clip's times, to keep the order.
    void Reorder();
    const std::vector<ClipPtr>& clips() const { return clips_; }
    REFERENCE_TIME Duration() const;
    std::shared_ptr<CTrack> Clone() const;

    double gain = 1.0; // sound tracks: factor on every sample
    // When set, the factor as it is now, read while rendering instead of
    // `gain`: a level the user changes is heard in a render already running.
    std::shared_ptr<const std::atomic<float>> liveGain;
    std::shared_ptr<IAudioStage> audioStage;
    // Carried for the editor; the engine does not read them.
    Guid type;
    std::string name;
    int height = 0;
    PropertyMap properties;

private:
    std::vector<ClipPtr> clips_;
};
using TrackPtr = std::shared_ptr<CTrack>;

class CGroup {
public:
    enum class Kind { Video, Audio };
    explicit CGroup(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // Adds an empty track at the index (at the end for -1).
    TrackPtr InsertTrack(int index = -1);
    void InsertTrack(const TrackPtr& track, int index = -1);
    const std::vector<TrackPtr>& tracks() const { return tracks_; }
    REFERENCE_TIME Duration() const;

    VideoFormat video; // video groups
    AudioFormat audio; // audio groups

    // The media type of the group's output pin.
    MediaType OutputType() const;

private:
    Kind kind_;
    std::vector<TrackPtr> tracks_;
};
using GroupPtr = std::shared_ptr<CGroup>;

class CTimeline {
public:
    GroupPtr AddGroup(CGroup::Kind kind);
    const std::vector<GroupPtr>& groups() const { return groups_; }
    // The end of the last clip of any group.
    REFERENCE_TIME Duration() const;
    void Clear() { groups_.clear(); }
    // Replaces the other timeline's content by a deep copy of this one
    // (clips keep their handles only in this timeline).
    void CopyTo(CTimeline& other) const;

private:
    std::vector<GroupPtr> groups_;
};
using TimelinePtr = std::shared_ptr<CTimeline>;

// Checks a picture format the compositor can work in: 8 bits per
// component, planar or packed, no palette.
bool IsSupportedPixelFormat(AVPixelFormat fmt);

} // namespace zevlo::edit
