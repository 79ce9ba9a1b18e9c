#pragma once
// Encoding profiles: a named, fixed set of video and audio settings plus a
// small handler-specific block.

#include "platform/Guid.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace zevlo {

struct VideoSettings {
    Guid encoderClsid;          // the raw stream writer here marks an audio-only output
    std::int32_t scaleMode = 0; // 0 keep, 1 always scale, 2 shrink to fit
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameRate = 0; // hundredths of a frame per second; 0 keep; -2997 NTSC
    std::int32_t bitrate = 0;   // kbit/s
    bool operator==(const VideoSettings&) const = default;
};

struct AudioSettings {
    Guid encoderClsid;
    std::int32_t sampleRate = 0; // Hz; 0 keeps the source rate
    std::int32_t bitrate = 0;    // kbit/s; 0 when not used
    std::int32_t channels = 0;   // 0 keeps the source's channels
    bool operator==(const AudioSettings&) const = default;
};

class CTargetProfile {
public:
    // nameId is looked up in the running program's string table (an unknown
    // id leaves the name empty); null settings are zeroed.
    CTargetProfile(int nameId, const VideoSettings* video, const AudioSettings* audio,
                   const void* extra, std::size_t extraSize);
    virtual ~CTargetProfile() = default;

    const QString& name() const { return name_; }
    int nameId() const { return nameId_; }
    const VideoSettings& video() const { return video_; }
    const AudioSettings& audio() const { return audio_; }
    const std::uint8_t* extraData() const { return extra_.empty() ? nullptr : extra_.data(); }
    std::size_t extraSize() const { return extra_.size(); }

private:
    int nameId_;
    QString name_;
    VideoSettings video_;
    AudioSettings audio_;
    std::vector<std::uint8_t> extra_;
};

} // namespace zevlo
