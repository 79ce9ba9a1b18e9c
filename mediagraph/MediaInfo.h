#pragma once
// The media-information component: what a media file holds (length,
// streams, picture size and rate, sound format) and a small picture from
// it, read quickly for file lists.

#include "mediagraph/Interfaces.h"

#include <mutex>
#include <vector>

namespace zevlo {

inline constexpr Guid CLSID_MediaInfo = "{1A142553-C7DE-4C38-80E7-CFA6CDF5F20D}"_guid;
inline constexpr Guid IID_IMediaInfo = "{C771CC0B-BF97-41B5-BB81-00956A9BB928}"_guid;

class IMediaInfo : public virtual IUnknown {
public:
    virtual HRESULT Open(const std::string& path) = 0;
    virtual HRESULT GetDuration(double& seconds) const = 0;
    virtual HRESULT HasVideo(bool& video) const = 0;
    virtual HRESULT HasAudio(bool& audio) const = 0;
    virtual HRESULT GetVideoSize(int& width, int& height) const = 0;
    // E_FAIL when the file does not tell.
    virtual HRESULT GetFrameRate(double& fps) const = 0;
    virtual HRESULT GetAudioFormat(int& sampleRate, int& channels, int& bitsPerSample) const = 0;
    // The picture at a time (seconds) as a device-independent bitmap: a
    // 40-byte header followed by 24-bit pixels, bottom row first, rows padded
    // to four bytes.
    virtual HRESULT GetFrame(double seconds, int width, int height,
                             std::vector<std::uint8_t>& dib) = 0;
};

class CMediaInfo final : public IMediaInfo {
public:
    HRESULT Open(const std::string& path) override;
    HRESULT GetDuration(double& seconds) const override;
    HRESULT HasVideo(bool& video) const override;
    HRESULT HasAudio(bool& audio) const override;
    HRESULT GetVideoSize(int& width, int& height) const override;
    HRESULT GetFrameRate(double& fps) const override;
    HRESULT GetAudioFormat(int& sampleRate, int& channels, int& bitsPerSample) const override;
    HRESULT GetFrame(double seconds, int width, int height,
                     std::vector<std::uint8_t>& dib) override;

private:
    mutable std::mutex mutex_;
    ff::InputPtr input_;
    int video_ = -1;
    int audio_ = -1;
};

} // namespace zevlo
