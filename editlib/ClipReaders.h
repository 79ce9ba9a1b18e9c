#pragma once
// Reading a clip's source: pictures at media times, conformed to the
// group's size and pixel format, and sound as a continuous run of samples
// in the group's format. Any file FFmpeg reads will do; a still picture is
// decoded and scaled once and then held.

#include "editlib/Transitions.h"

#include <string>

namespace zevlo::edit {

class CVideoReader {
public:
    CVideoReader(const VideoFormat& fmt, StretchMode mode) : fmt_(fmt), mode_(mode) {}

    // False with the reason when the file cannot be read or has no picture.
    bool Open(const std::string& path, std::string& why);
    bool IsStill() const { return still_; }

    // The picture showing at a media time (the last one that began at or
    // before it), in the group's format. The frame is shared and must not be
    // written to. Null when the source gave no picture at all.
    std::shared_ptr<AVFrame> PictureAt(REFERENCE_TIME t);

private:
    bool seek(REFERENCE_TIME t);
    // The next decoded picture; false at the end of the stream.
    bool decode(ff::FramePtr& out);
    REFERENCE_TIME timeOf(const AVFrame* f);
    int chooseLowres(const AVCodec* codec, const AVPacket* first) const;

    VideoFormat fmt_;
    StretchMode mode_;
    ff::InputPtr in_;
    ff::CodecPtr dec_;
    int stream_ = -1;
    bool still_ = false;
    bool ended_ = false;
    bool draining_ = false;
    ff::PacketPtr firstPacket_; // read ahead while opening a still
    CPictureScaler scaler_;
    std::shared_ptr<AVFrame> picture_; // the scaled current picture
    REFERENCE_TIME pictureTime_ = INT64_MIN;
    ff::FramePtr next_; // decoded, not shown yet
    REFERENCE_TIME nextTime_ = INT64_MIN;
    REFERENCE_TIME lastTime_ = INT64_MIN; // of the last decoded frame
    REFERENCE_TIME frameStep_ = 400000;
};

class CAudioReader {
public:
    explicit CAudioReader(const AudioFormat& fmt) : fmt_(fmt) {}

    // Opens the source positioned at a media time. False with the reason
    // when the file cannot be read; a file without sound opens and is
    // silent.
    bool Open(const std::string& path, REFERENCE_TIME from, std::string& why);

    // The next `frames` samples, interleaved float in the group's format;
    // silence after the end of the source.
    void Read(float* out, int frames);

private:
    bool fill(int frames);
    bool push(const AVFrame* frame);

    AudioFormat fmt_;
    ff::InputPtr in_;
    ff::CodecPtr dec_;
    ff::SwrPtr swr_;
    ff::FifoPtr fifo_;
    int stream_ = -1;
    bool ended_ = false;
    bool started_ = false;
    REFERENCE_TIME from_ = 0;
    std::int64_t skip_ = 0; // samples before the position still to drop
};

} // namespace zevlo::edit
