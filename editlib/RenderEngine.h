#pragma once
// The render engine: a source filter that plays a timeline into a graph,
// one output pin per group (pictures of the group's size, rate and pixel
// format; 16-bit PCM of the group's rate and channels). It runs as fast as
// the graph behind it takes the samples, so it serves conversion graphs
// through the target handlers as well as previews.
//
// Each group renders on its own thread. Pictures: per output frame the
// topmost track with a clip at that time shows it; where a clip overlaps
// the one before it on the track, the two are mixed over the overlap by the
// later clip's transition. Sound: every track's clips are summed (clips
// overlapping on one track cross-fade), scaled by the track's gain, passed
// through its stage and mixed with the other tracks, saturating at full
// scale. Where no clip plays there is black and silence. A source that
// cannot be read plays as black and silence; it is reported once.

#include "editlib/Timeline.h"
#include "mediagraph/BaseFilter.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace zevlo::edit {

inline constexpr Guid CLSID_TimelineSource = "{7C0E9B51-3E0B-4D6A-9A1E-2F4B5C7E9D10}"_guid;
inline constexpr Guid CLSID_Timeline = "{78530B75-61F9-11D2-8CAD-00A024580902}"_guid;
inline constexpr Guid CLSID_RenderEngine = "{64D8A8E0-80A2-11D2-8CF3-00A0C9441E20}"_guid;

class CTimelineSource final : public CBaseFilter {
public:
    CTimelineSource();
    ~CTimelineSource() override;

    // Takes a snapshot of the groups' layout and makes one output pin per
    // group (group 0 first). Only while stopped and unconnected.
    HRESULT SetTimeline(const TimelinePtr& timeline);
    // The part of the timeline to play; stop -1 plays to its end. Samples
    // are timed from the range's start.
    HRESULT SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop);

    // Sources that could not be read in this or an earlier run (each once),
    // with the reason.
    std::vector<std::pair<std::string, std::string>> MissingSources() const;
    // Called on a render thread for each source that cannot be read, once.
    void SetMissingSourceHandler(std::function<void(const std::string&, const std::string&)> h);

    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    std::shared_ptr<IMediaSeeking> seekingFor(const CPin* pin) const override;

    class Seeking;

protected:
    HRESULT onStart() override;
    HRESULT onRun() override;
    void onStop() override;

private:
    struct TrackSnap {
        std::vector<CClip> clips; // by start
        double gain = 1.0;
        std::shared_ptr<const std::atomic<float>> liveGain;
        std::shared_ptr<IAudioStage> stage;
    };
    struct GroupSnap {
        CGroup::Kind kind = CGroup::Kind::Video;
        VideoFormat video;
        AudioFormat audio;
        std::vector<TrackSnap> tracks;
    };

    void renderVideo(std::size_t group, REFERENCE_TIME start, REFERENCE_TIME stop);
    void renderAudio(std::size_t group, REFERENCE_TIME start, REFERENCE_TIME stop);
    void finish(std::size_t group, REFERENCE_TIME stop);
    void reportMissing(const std::string& path, const std::string& why);
    REFERENCE_TIME rangeStop() const;

    mutable std::mutex mutex_;
    TimelinePtr timeline_;
    std::vector<GroupSnap> groups_;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = -1;
    std::shared_ptr<Seeking> seeking_;
    std::vector<std::thread> threads_;
    // Per group: the chain behind the pin runs on the queue's thread, so
    // the next picture is made while the last one is encoded.
    std::vector<std::unique_ptr<COutputQueue>> queues_;
    std::atomic<bool> abort_{false};
    std::unique_ptr<std::atomic<REFERENCE_TIME>[]> progress_;
    std::set<std::string> reported_;
    std::vector<std::pair<std::string, std::string>> missing_;
    std::function<void(const std::string&, const std::string&)> onMissing_;
};

// The engine as the slideshow and the editor drive it: give it a timeline
// and a range, let it build its graph with the source filter, and take the
// group pins or the graph.
class CRenderEngine : public virtual IUnknown {
public:
    CRenderEngine();
    ~CRenderEngine() override;

    HRESULT SetTimelineObject(const TimelinePtr& timeline);
    HRESULT GetTimelineObject(TimelinePtr& timeline) const;
    // stop -1: to the end of the timeline.
    HRESULT SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop);
    // Makes the engine's graph and the source filter in it, with one output
    // pin per group. Again after a change of the timeline's groups.
    HRESULT ConnectFrontEnd();
    HRESULT GetGroupOutputPin(int group, PinPtr& pin) const;
    HRESULT GetFilterGraph(std::shared_ptr<IGraphBuilder>& graph) const;
    std::shared_ptr<CTimelineSource> source() const { return source_; }
    // Drops the graph and the source.
    void ScrapIt();

private:
    TimelinePtr timeline_;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = -1;
    std::shared_ptr<IGraphBuilder> graph_;
    std::shared_ptr<CTimelineSource> source_;
};

// Timeline objects are plain CTimeline values; this one is made by the
// factory.
class CTimelineObject : public CTimeline, public virtual IUnknown {};

// Registers the timeline, the render engine and the source filter with the
// object factory.
void RegisterEditingObjects();

} // namespace zevlo::edit
