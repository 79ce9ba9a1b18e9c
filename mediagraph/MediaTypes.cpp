/*
 * Builds the media types that connections carry: raw pictures, raw sound, byte streams, and
 * compressed streams described by FFmpeg parameters. One table maps FFmpeg codec IDs to subtype
 * GUIDs and is searched in both directions. FFmpeg packets and frames are wrapped into shared
 * samples, and stream timestamps are converted to and from media time.
 */
#include "MediaTypes.h"

#include <map>

namespace zevlo {

bool MediaType::matches(const Guid& major, const Guid& sub) const {
    return (major.isNull() || major == majortype) && (sub.isNull() || sub == subtype);
}

// The subtype is always I420 whatever fmt is; the exact layout travels in pixelFormat. The codec
// field stays null, so isRaw holds.
MediaType MediaType::rawVideo(int width, int height, AVPixelFormat fmt, AVRational rate) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_I420;
    mt.formattype = FORMAT_VideoInfo;
    mt.video.width = width;
    mt.video.height = height;
    mt.video.pixelFormat = fmt;
    mt.video.frameRate = rate;
    // The time per frame is in 100-ns units. For example, 30000/1001 gives 10,000,000 × 1001 /
    // 30000, rounded to 333,667. An unknown rate leaves 0.
    if (rate.num > 0 && rate.den > 0)
        mt.video.avgTimePerFrame = av_rescale(10000000, rate.den, rate.num);
    return mt;
}

MediaType MediaType::rawAudio(int sampleRate, int channels, AVSampleFormat fmt) {
    MediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    // Packed and planar float both count as IEEE float, with format tag 3; every other format
    // counts as PCM, with tag 1.
    mt.subtype = fmt == AV_SAMPLE_FMT_FLT || fmt == AV_SAMPLE_FMT_FLTP ? MEDIASUBTYPE_IEEE_FLOAT
                                                                       : MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    mt.audio.formatTag = mt.subtype == MEDIASUBTYPE_PCM ? 1 : 3;
    mt.audio.sampleRate = sampleRate;
    mt.audio.channels = channels;
    mt.audio.sampleFormat = fmt;
    // For example, planar float is 4 bytes, so 32 bits, and a negative (absent) format gives 0.
    mt.audio.bitsPerSample = fmt >= 0 ? av_get_bytes_per_sample(fmt) * 8 : 0;
    return mt;
}

// Only the major and format types are set; the subtype keeps its default.
MediaType MediaType::byteStream() {
    MediaType mt;
    mt.majortype = MEDIATYPE_Stream;
    mt.formattype = FORMAT_None;
    return mt;
}

MediaType MediaType::fromCodecParameters(const AVCodecParameters* par, AVRational timeBase,
                                         AVRational frameRate) {
    MediaType mt;
    mt.codec = ff::ShareParameters(par); // null without memory: no decoder takes the type
    mt.streamTimeBase = timeBase;
    mt.subtype = SubtypeForCodec(par->codec_id, par->codec_tag);
    // The frame rate comes from the argument, not from par. Codec types other than video and audio
    // set only the subtype, codec and time base.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        mt.majortype = MEDIATYPE_Video;
        mt.formattype = FORMAT_VideoInfo;
        mt.video.width = par->width;
        mt.video.height = par->height;
        mt.video.pixelFormat = par->format;
        mt.video.frameRate = frameRate;
        mt.video.aspect = par->sample_aspect_ratio;
        if (frameRate.num > 0 && frameRate.den > 0)
            mt.video.avgTimePerFrame = av_rescale(10000000, frameRate.den, frameRate.num);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        mt.majortype = MEDIATYPE_Audio;
        mt.formattype = FORMAT_WaveFormatEx;
        mt.audio.sampleRate = par->sample_rate;
        mt.audio.channels = par->ch_layout.nb_channels;
        mt.audio.bitsPerSample = par->bits_per_coded_sample;
        // The format tag is the low 16 bits of the subtype's first field.
        mt.audio.formatTag = static_cast<int>(mt.subtype.data1 & 0xFFFF);
    }
    return mt;
}

namespace {
struct CodecSubtype {
    AVCodecID id;
    Guid subtype;
};
// The table is searched front to back in both directions. MP1 and MP2 share one subtype, so that
// subtype maps back to MP2, the first entry with it.
const CodecSubtype kCodecSubtypes[] = {
    {AV_CODEC_ID_H264, Guid::fromFourCC("H264")},
    {AV_CODEC_ID_HEVC, Guid::fromFourCC("HEVC")},
    {AV_CODEC_ID_MPEG4, Guid::fromFourCC("mp4v")},
    {AV_CODEC_ID_H263, Guid::fromFourCC("H263")},
    {AV_CODEC_ID_MSMPEG4V3, Guid::fromFourCC("DIV3")},
    {AV_CODEC_ID_MPEG1VIDEO, MEDIASUBTYPE_MPEG1Video},
    {AV_CODEC_ID_MPEG2VIDEO, MEDIASUBTYPE_MPEG2_VIDEO},
    {AV_CODEC_ID_WMV1, Guid::fromFourCC("WMV1")},
    {AV_CODEC_ID_WMV2, Guid::fromFourCC("WMV2")},
    {AV_CODEC_ID_WMV3, Guid::fromFourCC("WMV3")},
    {AV_CODEC_ID_VC1, Guid::fromFourCC("WVC1")},
    {AV_CODEC_ID_VP8, Guid::fromFourCC("VP80")},
    {AV_CODEC_ID_VP9, Guid::fromFourCC("VP90")},
    {AV_CODEC_ID_FLV1, Guid::fromFourCC("FLV1")},
    {AV_CODEC_ID_MJPEG, Guid::fromFourCC("MJPG")},
    {AV_CODEC_ID_AAC, MEDIASUBTYPE_RAW_AAC1},
    {AV_CODEC_ID_AC3, MEDIASUBTYPE_DOLBY_AC3},
    {AV_CODEC_ID_MP3, Guid::fromWaveFormatTag(0x0055)},
    {AV_CODEC_ID_MP2, Guid::fromWaveFormatTag(0x0050)},
    {AV_CODEC_ID_MP1, Guid::fromWaveFormatTag(0x0050)},
    {AV_CODEC_ID_WMAV1, Guid::fromWaveFormatTag(0x0160)},
    {AV_CODEC_ID_WMAV2, Guid::fromWaveFormatTag(0x0161)},
    {AV_CODEC_ID_PCM_S16LE, MEDIASUBTYPE_PCM},
};
} // namespace

Guid SubtypeForCodec(AVCodecID id, std::uint32_t codecTag) {
    for (const auto& c : kCodecSubtypes)
        if (c.id == id)
            return c.subtype;
    // Any other codec: its container tag when it has one, else a code made
    // from FFmpeg's own codec number so that the type is still distinct.
    if (codecTag != 0)
        return Guid{codecTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // The codec ID's low 16 bits fill the low half of the first field. For example, ID 0x1234
    // gives 0x5A461234.
    return Guid{0x5A460000u | (static_cast<std::uint32_t>(id) & 0xFFFF),
                0x0000,
                0x0011,
                {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Only subtypes in the table map back; tag-based and generated subtypes give AV_CODEC_ID_NONE.
AVCodecID CodecForSubtype(const Guid& subtype) {
    for (const auto& c : kCodecSubtypes)
        if (c.subtype == subtype)
            return c.id;
    return AV_CODEC_ID_NONE;
}

SamplePtr MakePacketSample(ff::PacketPtr packet) {
    auto s = std::make_shared<MediaSample>();
    // Ownership moves from the unique pointer into a shared one with FFmpeg's freeing deleter, so
    // copies of the sample share one packet. Times stay at -1 for the caller to fill.
    s->packet = std::shared_ptr<AVPacket>(packet.release(), ff::PacketFree{});
    return s;
}

SamplePtr MakeFrameSample(ff::FramePtr frame) {
    auto s = std::make_shared<MediaSample>();
    s->frame = std::shared_ptr<AVFrame>(frame.release(), ff::FrameFree{});
    return s;
}

REFERENCE_TIME ToMediaTime(std::int64_t ts, AVRational timeBase) {
    // FFmpeg's missing timestamp becomes -1, the value MediaSample uses for no time.
    if (ts == AV_NOPTS_VALUE)
        return -1;
    return av_rescale_q(ts, timeBase, ff::kMediaTimeBase);
}

std::int64_t FromMediaTime(REFERENCE_TIME t, AVRational timeBase) {
    // Unlike ToMediaTime, -1 is not treated as special here; it is rescaled like any other time.
    return av_rescale_q(t, ff::kMediaTimeBase, timeBase);
}

} // namespace zevlo
