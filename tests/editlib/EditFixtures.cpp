/*
 * Makes test inputs (one-colour pictures, 16-bit Wave files, timelines with clips), renders a
 * timeline through a target handler into a file, and reads that file back by decoding it with
 * FFmpeg. Render wires the render engine's per-group output pins to the handler's encoder inputs,
 * runs the graph and collects the outcome in a RenderResult. OpenStream and DecodeAll form the
 * shared reading path beneath ForEachPicture, PictureAt and DecodeSound. Times are REFERENCE_TIME
 * units of 10,000,000 per second, converted by Seconds.
 */
#include "EditFixtures.h"

#include "encoding/MPEG4TargetHandler.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/PictureGenerator.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cmath>

namespace zevlo::test {

// Rounds to the nearest unit, so 0.04 s gives 400000.
REFERENCE_TIME Seconds(double s) {
    return static_cast<REFERENCE_TIME>(std::llround(s * 10000000.0));
}

std::string ColorPicture(const std::string& name, int width, int height, int r, int g, int b) {
    tools::PictureOptions opt;
    opt.output = (TestHome() + "/").toStdString() + name;
    opt.width = width;
    opt.height = height;
    opt.red = r;
    opt.green = g;
    opt.blue = b;
    std::string error;
    // Yields an empty string when the generator fails, so callers can test for that.
    return tools::GeneratePicture(opt, error) ? opt.output : std::string{};
}

std::string WaveFile(const std::string& name, double seconds, int rate, int channels,
                     const std::function<double(std::int64_t, int)>& value) {
    const std::string path = (TestHome() + "/").toStdString() + name;
    // Truncates, so 1.5 s at 44100 Hz gives 66150 frames.
    const auto frames = static_cast<std::int64_t>(seconds * rate);
    QByteArray data;
    data.reserve(static_cast<int>(frames * channels * 2));
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const auto v = static_cast<std::int16_t>(
                std::lround(std::clamp(value(i, c), -1.0, 32767.0 / 32768) * 32768));
            data.append(static_cast<char>(v & 0xFF));
            data.append(static_cast<char>((v >> 8) & 0xFF));
        }
    auto le32 = [](QByteArray& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](QByteArray& b, std::uint16_t v) {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>(v >> 8));
    };
    // Canonical 44-byte PCM header: the RIFF size counts the 36 header bytes after it plus the
    // data, the fmt chunk is 16 bytes with format 1 (PCM), byte rate is rate*channels*2 and block
    // align channels*2.
    QByteArray file("RIFF");
    le32(file, static_cast<std::uint32_t>(36 + data.size()));
    file.append("WAVEfmt ");
    le32(file, 16);
    le16(file, 1);
    le16(file, static_cast<std::uint16_t>(channels));
    le32(file, static_cast<std::uint32_t>(rate));
    le32(file, static_cast<std::uint32_t>(rate * channels * 2));
    le16(file, static_cast<std::uint16_t>(channels * 2));
    le16(file, 16);
    file.append("data");
    le32(file, static_cast<std::uint32_t>(data.size()));
    file.append(data);
    QFile f(QString::fromStdString(path));
    // A short write also counts as failure and gives an empty path.
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return {};
    return path;
}

RenderResult Render(const edit::TimelinePtr& timeline, CTargetHandler& handler,
                    const QString& output, REFERENCE_TIME start, REFERENCE_TIME stop) {
    RenderResult result;
    edit::CRenderEngine engine;
    engine.SetTimelineObject(timeline);
    // The range always begins at 0; a later start is applied by the seek further down instead.
    engine.SetRenderRange(0, stop);
    if (FAILED(result.hr = engine.ConnectFrontEnd()))
        return result;
    std::shared_ptr<IGraphBuilder> graph;
    engine.GetFilterGraph(graph);
    PinPtr vin, ain, vout, aout;
    std::unique_ptr<CEncoderHalf> half;
    if (FAILED(result.hr = handler.AddEncoders({output, graph, &vin, &ain}, half)))
        return result;
    // Output pin g belongs to group g, so the order of groups in the timeline decides which pin is
    // video or audio; groups whose kind has no encoder input are skipped.
    for (int g = 0; g < static_cast<int>(timeline->groups().size()); ++g) {
        PinPtr pin;
        engine.GetGroupOutputPin(g, pin);
        const bool video =
            timeline->groups()[static_cast<std::size_t>(g)]->kind() == edit::CGroup::Kind::Video;
        PinPtr& in = video ? vin : ain;
        if (!in)
            continue;
        if (FAILED(result.hr = graph->Connect(pin, in)))
            return result;
        (video ? vout : aout) = pin;
    }
    // The seek goes on the connected video pin if there is one, else the audio pin, and happens
    // before CompleteGraph finishes the encoder side.
    if (start > 0) {
        auto seeking = query<IMediaSeeking>(vout ? vout : aout);
        if (!seeking ||
            FAILED(result.hr = seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning,
                                                     nullptr, AM_SEEKING_NoPositioning)))
            return result;
    }
    if (FAILED(result.hr = half->CompleteGraph()))
        return result;
    auto control = query<IMediaControl>(graph);
    auto events = query<IMediaEvent>(graph);
    if (FAILED(result.hr = control->Run()))
        return result;
    QDeadlineTimer deadline(120000);
    // Polls in 50 ms steps for up to two minutes; on timeout completed stays false while hr keeps
    // the last success.
    while (!deadline.hasExpired()) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        if (events->GetEvent(code, p1, p2, 50) != S_OK)
            continue;
        if (code == EC_COMPLETE) {
            result.completed = true;
            break;
        }
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            // For the abort events the first parameter carries the failing HRESULT.
            result.hr = static_cast<HRESULT>(p1);
            break;
        }
    }
    // Reached after completion, abort or timeout alike, so the error text, the stop and the list
    // of missing sources are gathered in all three cases.
    events->GetErrorText(result.error);
    control->Stop();
    result.missing = engine.source()->MissingSources();
    return result;
}

std::unique_ptr<CTargetHandler> Mp4KeepingTheFormat() {
    auto handler = std::make_unique<CMPEG4TargetHandler>();
    // Size, frame rate, sample rate and channels are left at zero, which the header describes as
    // keeping the source's values.
    handler->videoSettings().scaleMode = 0;
    handler->videoSettings().width = 0;
    handler->videoSettings().height = 0;
    handler->videoSettings().frameRate = 0;
    handler->videoSettings().bitrate = 4000;
    handler->audioSettings().sampleRate = 0;
    handler->audioSettings().channels = 0;
    return handler;
}

namespace {

// Holds the opened container, the decoder for one of its streams and that stream's index, which
// stays -1 until a stream is chosen.
struct Input {
    ff::InputPtr in;
    ff::CodecPtr dec;
    int stream = -1;
};

bool OpenStream(const QString& path, AVMediaType type, Input& s) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    // Stored right after opening, so the later failure returns leave the context held by s.
    s.in.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    s.stream = av_find_best_stream(raw, type, -1, -1, nullptr, 0);
    if (s.stream < 0)
        return false;
    const AVStream* st = raw->streams[s.stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    s.dec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    // Each step must succeed; on false, s may be partly filled.
    return s.dec && avcodec_parameters_to_context(s.dec.get(), st->codecpar) >= 0 &&
           avcodec_open2(s.dec.get(), codec, nullptr) >= 0;
}

// Decodes the stream to the end, handing every frame on.
template <class F> void DecodeAll(Input& s, F&& take) {
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame();
    bool more = true, draining = false;
    // Receives first; on EAGAIN it feeds one more packet, and at end of file it sends a null
    // packet once to flush the decoder. After that, EAGAIN or end-of-stream ends the loop, as does
    // any other error.
    while (more) {
        const int got = avcodec_receive_frame(s.dec.get(), frame.get());
        if (got == 0) {
            // A take that answers false stops decoding early.
            if (!take(frame.get()))
                return;
            av_frame_unref(frame.get());
            continue;
        }
        if (got != AVERROR(EAGAIN) || draining)
            return;
        if (av_read_frame(s.in.get(), pkt.get()) < 0) {
            avcodec_send_packet(s.dec.get(), nullptr);
            draining = true;
            continue;
        }
        // Packets of other streams are read and dropped.
        if (pkt->stream_index == s.stream)
            avcodec_send_packet(s.dec.get(), pkt.get());
        av_packet_unref(pkt.get());
    }
}

} // namespace

bool ForEachPicture(const QString& path, const std::function<bool(double, const AVFrame*)>& f) {
    Input s;
    if (!OpenStream(path, AVMEDIA_TYPE_VIDEO, s))
        return false;
    const AVStream* st = s.in->streams[s.stream];
    // Times are measured from the stream's start time, so the first picture is near 0 s even when
    // the container starts later.
    const std::int64_t origin = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    ff::SwsPtr sws;
    DecodeAll(s, [&](const AVFrame* frame) {
        ff::FramePtr rgb = ff::MakePicture(AV_PIX_FMT_RGB24, frame->width, frame->height);
        // The cached context is reused while size and pixel format stay the same; point sampling
        // at equal size converts without blending neighbours.
        sws.reset(sws_getCachedContext(
            sws.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
        sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, rgb->data,
                  rgb->linesize);
        const double t = (frame->best_effort_timestamp - origin) * av_q2d(st->time_base);
        return f(t, rgb.get());
    });
    // True even when the callback stopped early; false only when the file or its video decoder
    // could not be opened.
    return true;
}

ff::FramePtr PictureAt(const QString& path, double seconds) {
    ff::FramePtr found;
    // Keeps the last picture whose time is at most the asked time plus 1 ms, so asking for 1.0 s
    // at 25 fps gives the picture at 1.0 s even if its time rounds to 0.99999.
    ForEachPicture(path, [&](double t, const AVFrame* rgb) {
        if (t > seconds + 0.001)
            return false;
        // The RGB picture handed in belongs to the conversion step and is dropped after the
        // callback, so it is cloned to outlive it.
        found.reset(av_frame_clone(rgb));
        return true;
    });
    // Null when the asked time lies before the first picture or the file could not be read.
    return found;
}

Rgb MeanColor(const AVFrame* rgb, double x0, double y0, double x1, double y1) {
    Rgb sum;
    if (!rgb)
        return sum;
    // Fractions are truncated to pixel indices: for 320 wide, 0.25 to 0.75 covers columns 80
    // through 239.
    const int xa = static_cast<int>(x0 * rgb->width), xb = static_cast<int>(x1 * rgb->width);
    const int ya = static_cast<int>(y0 * rgb->height), yb = static_cast<int>(y1 * rgb->height);
    double n = 0;
    for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x) {
            // Packed RGB24: three bytes per pixel, rows linesize[0] bytes apart.
            const std::uint8_t* p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
            ++n;
        }
    // A null picture or an empty region gives black (all zeros).
    if (n > 0) {
        sum.r /= n;
        sum.g /= n;
        sum.b /= n;
    }
    return sum;
}

DecodedSound DecodeSound(const QString& path) {
    DecodedSound out;
    Input s;
    if (!OpenStream(path, AVMEDIA_TYPE_AUDIO, s))
        return out;
    out.rate = s.dec->sample_rate;
    out.channels = s.dec->ch_layout.nb_channels;
    ff::SwrPtr swr;
    DecodeAll(s, [&](const AVFrame* frame) {
        // The resampler is built from the first frame and keeps that frame's layout and rate,
        // changing only the sample format to interleaved float.
        if (!swr) {
            SwrContext* raw = nullptr;
            AVChannelLayout layout{};
            av_channel_layout_copy(&layout, &frame->ch_layout);
            swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, &layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                nullptr);
            av_channel_layout_uninit(&layout);
            swr.reset(raw);
            swr_init(raw);
        }
        const std::size_t at = out.samples.size();
        // Grows by the most samples the frame can yield, then shrinks to what swr_convert actually
        // wrote; a negative result adds none.
        out.samples.resize(at + static_cast<std::size_t>(frame->nb_samples) * out.channels);
        std::uint8_t* dst[1] = {reinterpret_cast<std::uint8_t*>(out.samples.data() + at)};
        const int n =
            swr_convert(swr.get(), dst, frame->nb_samples,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        out.samples.resize(at + static_cast<std::size_t>(std::max(n, 0)) * out.channels);
        return true;
    });
    return out;
}

edit::TimelinePtr NewTimeline(int width, int height, AVRational rate) {
    auto tl = std::make_shared<edit::CTimeline>();
    // Video is added first and audio second, so Render sees the video group at index 0 and the
    // audio group at index 1.
    auto video = tl->AddGroup(edit::CGroup::Kind::Video);
    video->video.width = width;
    video->video.height = height;
    video->video.frameRate = rate;
    video->InsertTrack();
    auto audio = tl->AddGroup(edit::CGroup::Kind::Audio);
    audio->InsertTrack();
    return tl;
}

edit::ClipPtr AddClip(const edit::TrackPtr& track, const std::string& source, double from,
                      double to, double mediaFrom, int transition) {
    auto clip = std::make_shared<edit::CClip>(source);
    clip->start = Seconds(from);
    clip->stop = Seconds(to);
    clip->mediaStart = Seconds(mediaFrom);
    // Media span equals timeline span, so the clip plays at normal speed: from 2, to 5, mediaFrom
    // 1 uses media 1 s to 4 s.
    clip->mediaStop = Seconds(mediaFrom + to - from);
    clip->transition = transition;
    track->AddClip(clip);
    return clip;
}

} // namespace zevlo::test
