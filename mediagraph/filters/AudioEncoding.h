#pragma once
// Sound into an encoder: converts whatever arrives (rate, layout, sample
// format) to what the encoder takes, cuts it into the encoder's frames and
// hands out the packets. Used by the writers that encode their own sound.

#include "mediagraph/MediaTypes.h"
#include "mediagraph/filters/AudioConverter.h"
#include "platform/HResult.h"

#include <functional>

namespace zevlo {

using PacketSink = std::function<HRESULT(AVPacket*)>;

// The one encode loop: sends a frame to an opened encoder (nullptr drains
// it) and hands every packet that comes out to sink.
HRESULT EncodeFrame(AVCodecContext* c, const AVFrame* frame, const PacketSink& sink);

class CAudioEncoding {
public:
    using PacketSink = zevlo::PacketSink;

    ~CAudioEncoding();
    // Opens the encoder for rate and channels; tweak may set more on the
    // context before it opens.
    HRESULT open(const AVCodec* codec, int sampleRate, int channels, std::int64_t bitRate,
                 bool globalHeader, const std::function<void(AVCodecContext*)>& tweak = {});
    HRESULT push(const AVFrame* in, REFERENCE_TIME start, const PacketSink& sink);
    // Sends what is left and drains the encoder.
    HRESULT finish(const PacketSink& sink);
    void close();
    AVCodecContext* context() const { return codec_.get(); }

private:
    HRESULT toFifo(ff::FramePtr frame);
    HRESULT encodeFrames(bool all, const PacketSink& sink);

    ff::CodecPtr codec_;
    CAudioConverter converter_;
    ff::FifoPtr fifo_;
    std::int64_t samplesOut_ = 0;
    std::int64_t startSamples_ = -1;
};

// The sample rate of `rates` (ascending or not) nearest to `wanted`.
int NearestRate(int wanted, std::initializer_list<int> rates);

// A container file written by FFmpeg's muxer directly (the writer filters
// are the end of their graphs). Packets from several threads are serialised.
class CFileMuxer {
public:
    ~CFileMuxer();
    HRESULT create(const char* format, const std::string& path);
    AVFormatContext* context() const { return ctx_.get(); }
    // Adds a stream with the encoder's parameters; answers its index.
    int addStream(const AVCodecContext* enc);
    HRESULT writeHeader(AVDictionary** options = nullptr);
    // Rescales from the encoder's time base and interleaves.
    HRESULT write(AVPacket* pkt, int stream, AVRational encoderTimeBase);
    HRESULT finish();
    // Closes without the trailer (a stopped graph).
    void abandon();

private:
    static int writeBytes(void* opaque, uint8_t* buf, int size);
    static int64_t seekBytes(void* opaque, int64_t offset, int whence);
    void closeFile();

    ff::IOPtr io_;      // our own I/O over fd_
    ff::OutputPtr ctx_; // writes through io_
    int fd_ = -1;
    int ioErrno_ = 0;
    bool headerWritten_ = false;
};

} // namespace zevlo
