#pragma once
// Media types, samples and the identifiers of types and formats.

#include "mediagraph/FFmpeg.h"
#include "platform/Guid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zevlo {

using REFERENCE_TIME = std::int64_t; // 100-ns units

using namespace guid_literals;

// Major types.
inline constexpr Guid MEDIATYPE_Video = Guid::fromFourCC("vids");
inline constexpr Guid MEDIATYPE_Audio = Guid::fromFourCC("auds");
inline constexpr Guid MEDIATYPE_Stream = "{E436EB83-524F-11CE-9F53-0020AF0BA770}"_guid;
inline constexpr Guid MEDIATYPE_Subtitle = "{E487EB08-6B26-4BE9-9DD3-993434D313FD}"_guid;
inline constexpr Guid GUID_NULL{};

// Format blocks.
inline constexpr Guid FORMAT_VideoInfo = "{05589F80-C356-11CE-BF01-00AA0055595A}"_guid;
inline constexpr Guid FORMAT_VideoInfo2 = "{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"_guid;
inline constexpr Guid FORMAT_WaveFormatEx = "{05589F81-C356-11CE-BF01-00AA0055595A}"_guid;
inline constexpr Guid FORMAT_None = "{0F6417D6-C318-11D0-A43F-00A0C9223196}"_guid;

// Subtypes that are not plain four-character codes.
inline constexpr Guid MEDIASUBTYPE_MPEG1Packet = "{E436EB80-524F-11CE-9F53-0020AF0BA770}"_guid;
inline constexpr Guid MEDIASUBTYPE_MPEG1Video = "{E436EB86-524F-11CE-9F53-0020AF0BA770}"_guid;
inline constexpr Guid MEDIASUBTYPE_MPEG2_VIDEO = "{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}"_guid;
inline constexpr Guid MEDIASUBTYPE_DVD_SUBPICTURE = "{E06D802D-DB46-11CF-B4D1-00805F6CBBEA}"_guid;
inline constexpr Guid MEDIASUBTYPE_DOLBY_AC3 = "{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}"_guid;
inline constexpr Guid MEDIASUBTYPE_PCM = Guid::fromWaveFormatTag(0x0001);
inline constexpr Guid MEDIASUBTYPE_IEEE_FLOAT = Guid::fromWaveFormatTag(0x0003);
inline constexpr Guid MEDIASUBTYPE_RAW_AAC1 = Guid::fromWaveFormatTag(0x00FF);
// Uncompressed pictures travel as planar YUV (the exact layout is in the frame).
inline constexpr Guid MEDIASUBTYPE_I420 = Guid::fromFourCC("I420");

struct VideoInfo {
    int width = 0;
    int height = 0;
    REFERENCE_TIME avgTimePerFrame = 0; // 0 when unknown
    AVRational frameRate{0, 1};         // exact rate when known
    int pixelFormat = -1;               // AVPixelFormat of uncompressed pictures
    AVRational aspect{0, 1};            // sample aspect ratio
};

struct WaveFormat {
    int formatTag = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int sampleFormat = -1; // AVSampleFormat of uncompressed sound
};

// A media type: what a connection carries. Compressed streams also carry
// their codec parameters (including extradata) so that a decoder can open.
struct MediaType {
    Guid majortype;
    Guid subtype;
    Guid formattype;
    VideoInfo video;
    WaveFormat audio;
    std::shared_ptr<const AVCodecParameters> codec; // compressed only
    AVRational streamTimeBase{1, 10000000};

    bool isVideo() const { return majortype == MEDIATYPE_Video; }
    bool isAudio() const { return majortype == MEDIATYPE_Audio; }
    bool isStream() const { return majortype == MEDIATYPE_Stream; }
    // Uncompressed pictures or sound.
    bool isRaw() const { return (isVideo() || isAudio()) && !codec; }
    // Matches a (major, sub) pattern where a null GUID means any.
    bool matches(const Guid& major, const Guid& sub) const;

    static MediaType rawVideo(int width, int height, AVPixelFormat fmt, AVRational rate);
    static MediaType rawAudio(int sampleRate, int channels, AVSampleFormat fmt);
    static MediaType byteStream();
    // The type of a compressed stream described by FFmpeg's parameters.
    static MediaType fromCodecParameters(const AVCodecParameters* par, AVRational timeBase,
                                         AVRational frameRate);
};

// The subtype that stands for an FFmpeg codec (four-character code, wave
// format tag or one of the MPEG identifiers).
Guid SubtypeForCodec(AVCodecID id, std::uint32_t codecTag);
AVCodecID CodecForSubtype(const Guid& subtype);

// One unit of data travelling between pins: a compressed packet, an
// uncompressed frame, or bytes at a position of a file.
struct MediaSample {
    REFERENCE_TIME start = -1; // -1: no time
    REFERENCE_TIME stop = -1;
    bool syncPoint = false;
    std::shared_ptr<AVPacket> packet; // compressed data, or bytes for a writer
    std::shared_ptr<AVFrame> frame;   // pictures or sound
    std::int64_t bytePosition = -1;   // byte streams: where the bytes go
};
using SamplePtr = std::shared_ptr<MediaSample>;

SamplePtr MakePacketSample(ff::PacketPtr packet);
SamplePtr MakeFrameSample(ff::FramePtr frame);

// Converts between a stream's time base and media time.
REFERENCE_TIME ToMediaTime(std::int64_t ts, AVRational timeBase);
std::int64_t FromMediaTime(REFERENCE_TIME t, AVRational timeBase);

} // namespace zevlo
