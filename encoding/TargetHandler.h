#pragma once
// The target handler contract: a handler adds the encoders of one output
// format to a conversion graph, hands back their input pins, and the encoding
// half it returns completes the graph (adapters, multiplexer, writer) once
// the source half is in.
//
// A handler keeps nothing of the graphs it builds: AddEncoders copies the
// current settings into a new encoding half, which holds the graph, its
// filters and pins until CompleteGraph. One handler can therefore build any
// number of graphs at the same time, and changing its settings afterwards
// (the format settings dialog) does not touch a graph already begun.
// AddEncoders only reads the handler: graphs may be begun from several
// threads at once, as long as nobody changes the settings at that moment.

#include "encoding/TargetProfile.h"
#include "mediagraph/GraphEditing.h"
#include "mediagraph/Interfaces.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zevlo {

struct EncoderRequest {
    QString outputFile;
    std::shared_ptr<IGraphBuilder> graph;
    PinPtr* videoInput = nullptr; // receives the video input pin
    PinPtr* audioInput = nullptr; // receives the audio input pin
};

struct Resolution {
    int width;
    int height;
    bool operator==(const Resolution&) const = default;
};

// The settings one graph is built with: a copy of a handler's current
// settings, taken when the encoders are added. The extra block is copied
// too, so the graph does not depend on the handler or its profiles.
struct EncoderSettings {
    VideoSettings video;
    AudioSettings audio;
    std::vector<std::uint8_t> extraData;

    // The n-th int32 of the extra block (0 when there is none).
    std::int32_t extra(std::size_t n) const;
};

// The encoding half of one graph, from AddEncoders to CompleteGraph.
class CEncoderHalf {
public:
    virtual ~CEncoderHalf();
    CEncoderHalf(const CEncoderHalf&) = delete;
    CEncoderHalf& operator=(const CEncoderHalf&) = delete;

    // Adds the adapters in front of the encoders, the multiplexer and the
    // writer, once the caller has connected the source half to the input
    // pins. On success the half holds no reference to the graph afterwards;
    // after a failure it keeps them until it is destroyed.
    virtual HRESULT CompleteGraph() = 0;

    const EncoderSettings& settings() const { return settings_; }
    const QString& outputFile() const { return outputFile_; }

protected:
    CEncoderHalf(const EncoderRequest& request, EncoderSettings settings);

    // Finds the input pins by name, keeps them and hands them to the
    // request's out-parameters.
    HRESULT TakeInputs(const EncoderRequest& request, const FilterPtr& video,
                       const std::string& videoPin, const FilterPtr& audio,
                       const std::string& audioPin);
    // Drops the graph and everything of it the half holds.
    virtual void release();

    // Adapters for the settings of this half, each put in front of a
    // connected input pin; each does nothing when the settings keep the
    // source's value.
    HRESULT InsertFrameRateConverter(const PinPtr& pin) const;
    HRESULT InsertResizer(const PinPtr& pin) const;
    HRESULT InsertAudioResampler(const PinPtr& pin) const;

    std::shared_ptr<IGraphBuilder> graph_;
    QString outputFile_;
    EncoderSettings settings_;
    PinPtr videoInput_;
    PinPtr audioInput_;
};

class CTargetHandler {
public:
    CTargetHandler();
    virtual ~CTargetHandler();
    CTargetHandler(const CTargetHandler&) = delete;
    CTargetHandler& operator=(const CTargetHandler&) = delete;

    // Adds the encoders with a copy of the current settings. On success
    // `half` receives the encoding half that completes this graph; on
    // failure it is left empty (filters already added stay in the graph).
    virtual HRESULT AddEncoders(EncoderRequest request,
                                std::unique_ptr<CEncoderHalf>& half) const = 0;
    virtual QString GetExtension() const = 0;
    virtual QString GetDescription() const = 0;
    virtual int GetAudioEncoderCount() const = 0;
    virtual void GetAudioEncoder(int index, QString& name, Guid& clsid) const = 0;
    virtual int GetVideoEncoderCount() const = 0;
    virtual void GetVideoEncoder(int index, QString& name, Guid& clsid) const = 0;
    virtual void GetResolutions(std::vector<Resolution>& list) const;
    virtual void GetVideoBitrateRange(int& lowest, int& highest) const;
    virtual void GetAudioBitrates(std::vector<std::int32_t>& list) const;
    virtual void GetFrameRates(std::vector<std::int32_t>& list) const;
    virtual void GetSampleRates(std::vector<std::int32_t>& list) const;

    // Profiles.
    void SelectProfile(int index);
    int currentProfile() const { return currentProfile_; }
    int profileCount() const { return static_cast<int>(profiles_.size()); }
    QStringList profileNames() const;
    const CTargetProfile& profile(int index) const {
        return *profiles_.at(static_cast<std::size_t>(index));
    }

    // The current settings (the format settings dialog edits them).
    VideoSettings& videoSettings() { return video_; }
    AudioSettings& audioSettings() { return audio_; }
    const VideoSettings& videoSettings() const { return video_; }
    const AudioSettings& audioSettings() const { return audio_; }
    // The n-th int32 of the current extra block (0 when there is none).
    std::int32_t extra(std::size_t n) const;
    // A copy of the current settings, as AddEncoders takes it.
    EncoderSettings Snapshot() const;

protected:
    void addProfile(std::unique_ptr<CTargetProfile> profile);
    void clearProfiles();

private:
    int currentProfile_ = 0;
    std::vector<std::unique_ptr<CTargetProfile>> profiles_;
    VideoSettings video_;
    AudioSettings audio_;
    const std::uint8_t* extraData_ = nullptr;
    std::size_t extraSize_ = 0;
};

// ---- graph helpers shared by all handlers

// One value for a filter's settings.
struct SettingValue {
    Guid key;
    Variant value;
};
// Creates a filter by class identifier, sends it the values in order,
// commits them and puts the filter in front of the pin. E_FAIL when the
// filter has no settings.
HRESULT InsertConfiguredFilterBefore(const std::shared_ptr<IGraphBuilder>& graph, const Guid& clsid,
                                     const std::vector<SettingValue>& values, const PinPtr& pin);
// Creates a writer filter by class identifier, gives it the file name (no
// media type) and adds it to the graph with no name.
HRESULT AddFileWriter(const std::shared_ptr<IGraphBuilder>& graph, const Guid& clsid,
                      const QString& path, FilterPtr& writer);
// Creates a filter by class identifier.
HRESULT CreateFilter(const Guid& clsid, FilterPtr& out);
// The filter's settings interface, or nullptr without one.
std::shared_ptr<IFilterSettings> SettingsOf(const FilterPtr& filter);

} // namespace zevlo
