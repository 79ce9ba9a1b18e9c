#pragma once
// Writers that encode and store in one filter: the Windows Media (ASF)
// writer, the WAV writer and the MP3 writer.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/filters/AudioEncoding.h"
#include "mediagraph/filters/FileName.h"
#include "mediagraph/filters/PictureConverter.h"
#include "mediagraph/wm/ProfileManager.h"

namespace zevlo {

inline constexpr Guid CLSID_WavWriter = "{A3692B98-5DB9-48E5-8CFF-072C78206A01}"_guid;
inline constexpr Guid CLSID_MP3Writer = "{9B9AB9AE-B038-40DB-9DEF-3EBC150CE126}"_guid;

// Pins "Video Input 01" and "Audio Input 01". Writes WMV2 pictures at the
// profile's size and frame rate and WMA2 sound at its rate, channels and
// bitrate, scaling and resampling what arrives. An input left unconnected
// gives no stream.
class CAsfWriter final : public CBaseFilter, public CFileSinkName, public IConfigAsfWriter {
public:
    CAsfWriter();
    ~CAsfWriter() override;
    HRESULT ConfigureFilterUsingProfile(const std::shared_ptr<IWMProfile>& profile) override;
    std::shared_ptr<IWMProfile> GetCurrentProfile() const override;

    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    HRESULT onStart() override;
    void onStop() override;

private:
    HRESULT finishIfDone();
    // Encodes one picture (nullptr: what the encoder still holds) into the file.
    HRESULT encodeVideo(const AVFrame* frame);
    mutable std::mutex mutex_;
    std::shared_ptr<IWMProfile> profile_;
    CFileMuxer muxer_;
    ff::CodecPtr video_;
    CPictureConverter converter_;
    std::int64_t lastPts_ = -1;
    int videoStream_ = -1;
    CAudioEncoding audio_;
    int audioStream_ = -1;
    bool videoEnded_ = true, audioEnded_ = true, finished_ = false;
};

// Pin "In". The WAV writer stores PCM at the rate and channels that arrive
// (16 bits); a file that grows past 4 GiB is written as RF64 so it stays
// readable. The MP3 writer encodes with LAME at variable bitrate, quality 2
// (-V 2, about 190 kbit/s for music: it sounds like the source to nearly
// everyone, at a fraction of the size).
class CAudioFileWriter final : public CBaseFilter, public CFileSinkName {
public:
    enum class Kind { Wav, Mp3 };
    explicit CAudioFileWriter(Kind kind);
    ~CAudioFileWriter() override;
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    HRESULT onStart() override;
    void onStop() override;

private:
    Kind kind_;
    mutable std::mutex mutex_;
    CFileMuxer muxer_;
    CAudioEncoding encoder_;
    int stream_ = -1;
};

} // namespace zevlo
