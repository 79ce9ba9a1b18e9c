#pragma once
// The target handler contract: a handler adds the encoders of one output
// format to a conversion graph, hands back their input pins, and completes
// the graph (adapters, multiplexer, writer) once the source half is in.

#include "encoding/TargetProfile.h"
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

class CTargetHandler {
public:
    CTargetHandler();
    virtual ~CTargetHandler();
    CTargetHandler(const CTargetHandler&) = delete;
    CTargetHandler& operator=(const CTargetHandler&) = delete;

    virtual HRESULT AddEncoders(EncoderRequest request) = 0;
    virtual HRESULT CompleteGraph() = 0;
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

protected:
    void addProfile(std::unique_ptr<CTargetProfile> profile);
    void clearProfiles();

    // Graph helpers that use the current settings.
    HRESULT InsertFrameRateConverter(const PinPtr& pin);
    HRESULT InsertResizer(const PinPtr& pin);
    HRESULT InsertAudioResampler(const PinPtr& pin);

    std::shared_ptr<IGraphBuilder> graph_;
    QString outputFile_;

private:
    int currentProfile_ = 0;
    std::vector<std::unique_ptr<CTargetProfile>> profiles_;
    VideoSettings video_;
    AudioSettings audio_;
    const std::uint8_t* extraData_ = nullptr;
    std::size_t extraSize_ = 0;
};

// ---- graph helpers shared by all handlers
HRESULT FindFirstPin(const FilterPtr& filter, PinDirection dir, PinPtr& out);
HRESULT FindPinByName(const FilterPtr& filter, const std::string& name, PinPtr& out);
HRESULT InsertFilterBefore(const std::shared_ptr<IGraphBuilder>& graph, const FilterPtr& filter,
                           const PinPtr& pin);
// Creates a filter by class identifier and takes its settings interface.
HRESULT CreateFilter(const Guid& clsid, FilterPtr& out);
// Sets a value through a filter's settings (E_FAIL without the interface).
std::shared_ptr<IFilterSettings> SettingsOf(const FilterPtr& filter);

} // namespace zevlo
