/*
 * Decodes the best audio stream of a media file through FFmpeg into an IAudioSink as interleaved
 * 16-bit samples, and checks whether a file holds a decodable audio or video stream. Probe scores
 * a file. Open reads the stream's rate, channels and length into fields and keeps the path and
 * sink. Start runs run() on a worker thread, which reopens the file, decodes, resamples and writes
 * blocks to the sink. While it runs, it updates the atomics state_ (-1 running, 1 failed, 0
 * otherwise) and progress_, which GetState and GetProgress read from other threads. A worker that
 * has finished still counts as joinable, so Open and Start refuse to run again until Cancel (or
 * the destructor) joins it.
 */
#include "editlib/ImportFilter.h"

#include "mediagraph/FFmpeg.h"

#include <algorithm>

namespace zevlo::edit {

namespace {

// Semicolon-separated wildcards; GetInformation uses the same text for both the visible label and
// the filter part.
const char16_t kPatterns[] = u"*.wav;*.mp3;*.m4a;*.aac;*.flac;*.ogg;*.oga;*.opus;*.wma;*.mp2;"
                             u"*.ac3;*.aif;*.aiff;*.mka;*.wmv;*.asf;*.mp4;*.mov;*.avi;*.mkv;*.mpg";

// in holds the opened format context; stream stays -1 until a stream of the wanted kind is found.
struct Opened {
    ff::InputPtr in;
    int stream = -1;
};

// Opens the file and finds its best stream of a kind.
HRESULT OpenStream(const std::string& path, AVMediaType kind, Opened& out) {
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input frees the context itself and nulls raw, so there is nothing
    // to take over yet.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return VFW_E_UNKNOWN_FILE_TYPE;
    // Ownership is taken before stream probing, so the early returns below still release the
    // context through out.in.
    out.in.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return VFW_E_INVALID_FILE_FORMAT;
    // Returns a stream index, or a negative AVERROR when no stream of that kind exists.
    out.stream = av_find_best_stream(raw, kind, -1, -1, nullptr, 0);
    if (out.stream < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    return S_OK;
}

// Gives the length in 100-ns units, preferring the stream's own duration over the container's, and
// 0 when neither is known. Example: time_base 1/44100 and duration 441000 is 10 s, which gives
// 100,000,000.
REFERENCE_TIME Length(const AVFormatContext* in, const AVStream* st) {
    if (st->duration > 0)
        return av_rescale_q(st->duration, st->time_base, AVRational{1, 10000000});
    if (in->duration > 0)
        return av_rescale(in->duration, 10000000, AV_TIME_BASE);
    return 0;
}

} // namespace

HRESULT ProbeVideoFile(const std::string& path, REFERENCE_TIME& duration) {
    // Zeroed first, so every failure path reports a length of 0.
    duration = 0;
    Opened o;
    const HRESULT hr = OpenStream(path, AVMEDIA_TYPE_VIDEO, o);
    if (FAILED(hr))
        return hr;
    const AVStream* st = o.in->streams[o.stream];
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return VFW_E_UNSUPPORTED_STREAM; // a cover picture is no movie
    // The container may name a codec for which no decoder is built in.
    if (!avcodec_find_decoder(st->codecpar->codec_id))
        return VFW_E_CODEC_NOT_FOUND;
    duration = Length(o.in.get(), st);
    return S_OK;
}

CFFmpegImportFilter::~CFFmpegImportFilter() {
    // Joins the worker before the members go away; run() uses this, and destroying a joinable
    // std::thread calls std::terminate.
    Cancel();
}

HRESULT CFFmpegImportFilter::Probe(const std::string& path) {
    // Reset first, so a failed probe leaves a score of 0.
    score_ = 0;
    Opened o;
    const HRESULT hr = OpenStream(path, AVMEDIA_TYPE_AUDIO, o);
    if (FAILED(hr))
        return hr;
    const AVCodecParameters* par = o.in->streams[o.stream]->codecpar;
    if (!avcodec_find_decoder(par->codec_id))
        return VFW_E_CODEC_NOT_FOUND;
    // A general reader: a filter made for one format may outbid it.
    score_ = 50;
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetScore(std::int16_t& score) const {
    score = score_;
    return S_OK;
}

HRESULT CFFmpegImportFilter::Open(const std::string& path,
                                  const std::shared_ptr<IAudioSink>& sink) {
    if (!sink)
        return E_POINTER;
    // A worker that has not been joined, even one that has finished, blocks reopening.
    if (worker_.joinable())
        return VFW_E_WRONG_STATE;
    Opened o;
    HRESULT hr = OpenStream(path, AVMEDIA_TYPE_AUDIO, o);
    if (FAILED(hr))
        return hr;
    // Only the format values are kept; the context closes when o goes out of scope, and run()
    // opens the file again from path_.
    const AVStream* st = o.in->streams[o.stream];
    rate_ = st->codecpar->sample_rate;
    channels_ = static_cast<std::int16_t>(st->codecpar->ch_layout.nb_channels);
    // Decoded sound is delivered as 16-bit samples whatever the source held.
    bits_ = 16;
    duration_ = Length(o.in.get(), st);
    path_ = path;
    sink_ = sink;
    state_ = 0;
    progress_ = 0;
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetInformation(std::u16string& entry, std::u16string& patterns) const {
    patterns = kPatterns;
    // Builds a label/pattern pair separated by '|', each part ending in '|'.
    entry = u"Audio-Dateien (" + patterns + u")|" + patterns + u"|";
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetFormat(std::int32_t& sampleRate, std::int16_t& channels) const {
    sampleRate = rate_;
    channels = channels_;
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetSampleBits(std::int16_t& bits) const {
    bits = bits_;
    return S_OK;
}

HRESULT CFFmpegImportFilter::Start() {
    if (!sink_ || worker_.joinable())
        return VFW_E_WRONG_STATE;
    // Cleared here because an earlier Cancel leaves abort_ true. state_ is set to -1 before the
    // thread exists, so a caller that polls right after Start never sees an old 0.
    abort_ = false;
    state_ = -1;
    worker_ = std::thread([this] { run(); });
    return S_OK;
}

HRESULT CFFmpegImportFilter::Cancel() {
    // With no worker running, this only sets the flag, and the flag then stays set until the next
    // Start.
    abort_ = true;
    if (worker_.joinable())
        worker_.join();
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetState(std::int32_t& state) const {
    state = state_;
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetProgress(double& fraction) const {
    fraction = progress_;
    return S_OK;
}

HRESULT CFFmpegImportFilter::GetName(std::u16string& name) const {
    // When there is no '/', npos + 1 wraps to 0 and the whole path is used. Example: "/a/b.mp3"
    // gives "b.mp3".
    const std::string base = path_.substr(path_.find_last_of('/') + 1);
    name = u"Audio wird dekodiert: " + Utf8ToUtf16(base);
    return S_OK;
}

void CFFmpegImportFilter::run() {
    // Every failure sets state 1 and returns without FinishStream. Only a full decode finishes the
    // sink.
    const auto fail = [this] { state_ = 1; };
    Opened o;
    if (FAILED(OpenStream(path_, AVMEDIA_TYPE_AUDIO, o)))
        return fail();
    // FFmpeg polls this during blocking I/O. Returning 1 makes the read fail, so Cancel can end a
    // stalled av_read_frame. The lambda captures nothing, so it converts to the plain function
    // pointer FFmpeg expects.
    o.in->interrupt_callback.callback = [](void* self) {
        return static_cast<CFFmpegImportFilter*>(self)->abort_.load() ? 1 : 0;
    };
    o.in->interrupt_callback.opaque = this;
    const AVStream* st = o.in->streams[o.stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    ff::CodecPtr dec(avcodec_alloc_context3(codec));
    if (!codec || !dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0 ||
        avcodec_open2(dec.get(), codec, nullptr) < 0)
        return fail();
    AVChannelLayout outLayout;
    // The output layout is the default for the channel count taken in Open, matching what
    // PrepareStream announces below. It is released at the end of run().
    av_channel_layout_default(&outLayout, channels_);
    ff::SwrPtr swr;
    // Records the input sample format the current resampler was built for. Only a change in that
    // format causes a rebuild.
    AVSampleFormat swrInFormat = AV_SAMPLE_FMT_NONE;
    if (FAILED(sink_->PrepareStream(rate_, channels_)) || FAILED(sink_->StartStream()))
        return fail();
    std::vector<std::int16_t> block;
    auto deliver = [&](const AVFrame* frame) -> bool {
        if (!swr || frame->format != swrInFormat) {
            AVChannelLayout inLayout;
            // Frames that carry no channel layout are treated as having the default layout for
            // channels_.
            if (frame->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&inLayout, &frame->ch_layout);
            else
                av_channel_layout_default(&inLayout, channels_);
            SwrContext* raw = nullptr;
            const int ret = swr_alloc_set_opts2(
                &raw, &outLayout, AV_SAMPLE_FMT_S16, rate_, &inLayout,
                static_cast<AVSampleFormat>(frame->format),
                frame->sample_rate > 0 ? frame->sample_rate : rate_, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            // Stored before the init check, so a context that fails init is still released by swr.
            swr.reset(raw);
            if (ret < 0 || swr_init(raw) < 0)
                return false;
            swrInFormat = static_cast<AVSampleFormat>(frame->format);
        }
        // Upper bound on output frames for this input plus what the resampler already buffers.
        const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
        if (room < 0)
            return false;
        // Packed S16 output, so the buffer needs room frames times channels_ samples.
        block.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
        auto* out = reinterpret_cast<std::uint8_t*>(block.data());
        const int got =
            swr_convert(swr.get(), &out, room,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0)
            return false;
        if (got > 0 && FAILED(sink_->WriteBlock(block.data(), got)))
            return false;
        // Example: pts 220500 in 1/44100 is 5 s, or 50,000,000 units; with duration_ 100,000,000
        // this gives 0.5. The clamp covers timestamps that start late or run past the estimated
        // length.
        if (duration_ > 0 && frame->pts != AV_NOPTS_VALUE) {
            const auto t = av_rescale_q(frame->pts, st->time_base, AVRational{1, 10000000});
            progress_ =
                std::clamp(static_cast<double>(t) / static_cast<double>(duration_), 0.0, 1.0);
        }
        return true;
    };
    auto pkt = ff::MakePacket();
    auto frame = ff::MakeFrame();
    // Pulls every frame that is ready. EAGAIN means more input is needed and EOF follows the
    // flush, so only a failed delivery returns false.
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = avcodec_receive_frame(dec.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return true; // a damaged frame is left out
            const bool ok = deliver(frame.get());
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    };
    bool ok = true;
    // Any negative read result, whether end of file or an error, ends reading and moves on to the
    // flush below.
    while (ok && !abort_) {
        const int r = av_read_frame(o.in.get(), pkt.get());
        if (r < 0)
            break;
        // Both branches drain, so frames already decoded are taken even when a packet is refused.
        // Packets from other streams are only unreferenced.
        if (pkt->stream_index == o.stream && avcodec_send_packet(dec.get(), pkt.get()) >= 0)
            ok = drain();
        else if (pkt->stream_index == o.stream)
            ok = drain();
        av_packet_unref(pkt.get());
    }
    if (ok && !abort_) {
        // A null packet puts the decoder into draining mode, so it emits the frames it holds until
        // receive returns AVERROR_EOF.
        avcodec_send_packet(dec.get(), nullptr);
        ok = drain();
        // What the resampler still holds.
        if (ok && swr) {
            const int room = swr_get_out_samples(swr.get(), 0);
            if (room > 0) {
                block.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
                auto* out = reinterpret_cast<std::uint8_t*>(block.data());
                // Null input with count 0 flushes the resampler's delayed samples.
                const int got = swr_convert(swr.get(), &out, room, nullptr, 0);
                if (got > 0)
                    ok = SUCCEEDED(sink_->WriteBlock(block.data(), got));
            }
        }
    }
    av_channel_layout_uninit(&outLayout);
    // A cancel also ends in state 1, and the sink is left without FinishStream.
    if (!ok || abort_)
        return fail();
    sink_->FinishStream();
    // Set to 1 even when the last timestamp fell short of duration_.
    progress_ = 1.0;
    state_ = 0;
}

} // namespace zevlo::edit
