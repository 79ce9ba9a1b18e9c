/*
 * Two file-writing filters that encode raw input with FFmpeg and hand packets to a CFileMuxer: an
 * ASF writer with a video and an audio pin, and a single-pin WAV or MP3 writer. In each, onStart
 * opens the file, opens the encoders, adds their streams and writes the header. onReceive then
 * encodes each sample under mutex_. End of stream drains the encoders and writes the trailer
 * before notifyComplete is sent outside the lock. onStop, which the destructors also call,
 * abandons the muxer and closes the encoders, so a run cut short never finishes its file.
 */
#include "MediaWriters.h"

#include <algorithm>

namespace zevlo {

namespace {
// Accepts only raw media of the asked kind; `video` picks video over audio.
bool rawOf(const MediaType& mt, bool video) {
    return mt.isRaw() && (video ? mt.isVideo() : mt.isAudio());
}
} // namespace

// ---------------------------------------------------------------- ASF

CAsfWriter::CAsfWriter() : CBaseFilter(CLSID_WMAsfWriter, "WM ASF Writer") {
    // Pin 0 is treated as video and pin 1 as audio throughout: checkInputType, onReceive and
    // onEndOfStream tell them apart by comparing against pin(0) or pin(1).
    addPin(PinDirection::Input, "Video Input 01");
    addPin(PinDirection::Input, "Audio Input 01");
}

CAsfWriter::~CAsfWriter() {
    onStop();
}

// Only checks that the profile has at least one audio or video stream; it is stored and takes
// effect at the next onStart.
HRESULT CAsfWriter::ConfigureFilterUsingProfile(const std::shared_ptr<IWMProfile>& profile) {
    if (!profile)
        return E_POINTER;
    bool audio = false, video = false;
    for (const auto& s : profile->streams()) {
        audio = audio || s.isAudio();
        video = video || s.isVideo();
    }
    if (!audio && !video)
        return NS_E_INVALID_PROFILE;
    std::lock_guard lock(mutex_);
    profile_ = profile;
    return S_OK;
}

std::shared_ptr<IWMProfile> CAsfWriter::GetCurrentProfile() const {
    std::lock_guard lock(mutex_);
    return profile_;
}

HRESULT CAsfWriter::checkInputType(const CPin* pin, const MediaType& mt) const {
    // The pin decides which kind is accepted, so audio offered to the video pin is refused.
    return rawOf(mt, pin == this->pin(0)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAsfWriter::onStart() {
    const std::string path = fileName();
    std::lock_guard lock(mutex_);
    if (!profile_ || path.empty())
        return VFW_E_WRONG_STATE;
    const WMStreamConfig *vcfg = nullptr, *acfg = nullptr;
    // Only the profile's first video and first audio stream are used; further streams are ignored.
    for (const auto& s : profile_->streams()) {
        if (s.isVideo() && !vcfg)
            vcfg = &s;
        if (s.isAudio() && !acfg)
            acfg = &s;
    }
    // A stream is written only when the profile has one and the matching pin is connected; each
    // missing input simply drops its stream.
    const bool wantVideo = vcfg && pin(0)->isConnected();
    const bool wantAudio = acfg && pin(1)->isConnected();
    if (!wantVideo && !wantAudio)
        return VFW_E_NOT_CONNECTED;
    // The muxer is created before any stream is added, and writeHeader comes only after both
    // streams exist.
    HRESULT hr = muxer_.create("asf", path);
    if (FAILED(hr))
        return hr;
    // The sound encoder's first packet lies before zero (it only primes the
    // decoder). ASF keeps such times inside its preroll; shifting every
    // stream instead would start the pictures late and make the file longer
    // than what was written into it.
    muxer_.context()->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    videoStream_ = audioStream_ = -1;
    if (wantVideo) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        if (!codec)
            return VFW_E_CODEC_NOT_FOUND;
        video_.reset(avcodec_alloc_context3(codec));
        if (!video_)
            return E_OUTOFMEMORY;
        AVCodecContext* c = video_.get();
        // Sizes are rounded up to even for 4:2:0 chroma: 641 becomes 642, and 640 stays 640.
        c->width = (vcfg->width + 1) & ~1;
        c->height = (vcfg->height + 1) & ~1;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // avgTimePerFrame is in 100 ns units, so 333667 gives about 29.97 fps; av_d2q with
        // denominators up to 1001 yields 30000/1001, and the time base is its inverse.
        AVRational rate = av_d2q(10000000.0 / static_cast<double>(vcfg->avgTimePerFrame), 1001);
        c->framerate = rate;
        c->time_base = av_inv_q(rate);
        c->sample_aspect_ratio = {1, 1};
        // Without a key-frame spacing, 10 s is used: at 30000/1001 that is 299 frames, clamped to
        // 1..600.
        const double seconds = vcfg->maxKeyFrameSpacing > 0 ? vcfg->maxKeyFrameSpacing / 1e7 : 10.0;
        c->gop_size = std::clamp(static_cast<int>(seconds * av_q2d(rate)), 1, 600);
        if (vcfg->vbr || vcfg->bitrate <= 0) {
            // Quality-constrained VBR: quality 100 is the finest quantiser (2),
            // every ten points less one step coarser.
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // For example, vbrQuality 75 gives 2 + 2 = 4 (integer division), 100 gives 2, 0 gives
            // 12, and anything above 100 is clamped back to 2.
            const int q = std::clamp(2 + (100 - vcfg->vbrQuality) / 10, 2, 31);
            c->global_quality = FF_QP2LAMBDA * q;
        } else {
            c->bit_rate = vcfg->bitrate;
        }
        // The codec headers go into extradata for the container's stream header instead of into
        // the packets.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return VFW_E_CODEC_NOT_FOUND;
        videoStream_ = muxer_.addStream(c);
        // Each start begins a fresh frame grid and a new scaler setup.
        lastPts_ = -1;
        converter_.reset();
    }
    if (wantAudio) {
        // Format tag 0x0160 selects WMAV1; every other tag selects WMAV2.
        const AVCodecID id = acfg->formatTag == 0x0160 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2;
        const std::int64_t bits =
            acfg->avgBytesPerSec > 0 ? acfg->avgBytesPerSec * 8LL : std::max(acfg->bitrate, 32000);
        hr = audio_.open(avcodec_find_encoder(id), acfg->sampleRate, std::min(acfg->channels, 2),
                         bits, true);
        if (FAILED(hr))
            return hr;
        audioStream_ = muxer_.addStream(audio_.context());
    }
    hr = muxer_.writeHeader();
    // A stream that was never created counts as already ended, so finishIfDone waits only for the
    // inputs that are in use.
    videoEnded_ = videoStream_ < 0;
    audioEnded_ = audioStream_ < 0;
    finished_ = false;
    return hr;
}

void CAsfWriter::onStop() {
    std::lock_guard lock(mutex_);
    muxer_.abandon();
    video_.reset();
    converter_.reset();
    audio_.close();
}

HRESULT CAsfWriter::onReceive(CPin* pin, const SamplePtr& sample) {
    const AVFrame* in = sample->frame.get();
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    if (finished_)
        return VFW_E_WRONG_STATE;
    if (pin == this->pin(1)) {
        // Sound arriving for a file without an audio stream is accepted and dropped.
        if (audioStream_ < 0)
            return S_OK;
        return audio_.push(in, sample->start, [&](AVPacket* p) {
            return muxer_.write(p, audioStream_, audio_.context()->time_base);
        });
    }
    if (videoStream_ < 0)
        return S_OK;
    AVCodecContext* c = video_.get();
    // Pictures land on the profile's frame grid; one that falls on a slot
    // already taken is left out (the profile's rate is the file's rate).
    const std::int64_t pts =
        sample->start >= 0 ? FromMediaTime(sample->start, c->time_base) : lastPts_ + 1;
    if (pts <= lastPts_)
        return S_OK;
    ff::FramePtr frame = converter_.convert(in, c->width, c->height, c->pix_fmt);
    if (!frame)
        return E_OUTOFMEMORY;
    frame->pts = pts;
    // Clears any picture type carried over from the decoder, so the encoder chooses key frames by
    // its own GOP.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    lastPts_ = pts;
    return encodeVideo(frame.get());
}

HRESULT CAsfWriter::encodeVideo(const AVFrame* frame) {
    AVCodecContext* c = video_.get();
    return EncodeFrame(c, frame,
                       [&](AVPacket* p) { return muxer_.write(p, videoStream_, c->time_base); });
}

HRESULT CAsfWriter::finishIfDone() {
    // The file is finished once, when every used input has ended; further calls do nothing.
    if (!videoEnded_ || !audioEnded_ || finished_)
        return S_OK;
    finished_ = true;
    HRESULT hr = S_OK;
    if (video_) {
        // A null frame drains the video encoder's delayed packets before the audio flush and the
        // trailer.
        hr = encodeVideo(nullptr);
        if (FAILED(hr))
            return hr;
    }
    if (audioStream_ >= 0)
        hr = audio_.finish([&](AVPacket* p) {
            return muxer_.write(p, audioStream_, audio_.context()->time_base);
        });
    if (SUCCEEDED(hr))
        hr = muxer_.finish();
    return hr;
}

HRESULT CAsfWriter::onEndOfStream(CPin* pin) {
    HRESULT hr;
    bool done;
    {
        std::lock_guard lock(mutex_);
        (pin == this->pin(0) ? videoEnded_ : audioEnded_) = true;
        hr = finishIfDone();
        done = finished_;
    }
    // notifyComplete is called after mutex_ is released, and only when this call actually finished
    // the file.
    if (SUCCEEDED(hr) && done)
        notifyComplete();
    return hr;
}

// ---------------------------------------------------------------- WAV and MP3

CAudioFileWriter::CAudioFileWriter(Kind kind)
    : CBaseFilter(kind == Kind::Wav ? CLSID_WavWriter : CLSID_MP3Writer,
                  kind == Kind::Wav ? "WAV Writer" : "MP3 Writer"),
      kind_(kind) {
    addPin(PinDirection::Input, "In");
}

CAudioFileWriter::~CAudioFileWriter() {
    onStop();
}

HRESULT CAudioFileWriter::checkInputType(const CPin*, const MediaType& mt) const {
    // Besides raw audio, a positive sample rate is required because the encoder is opened at
    // exactly that rate.
    return rawOf(mt, false) && mt.audio.sampleRate > 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioFileWriter::onStart() {
    const MediaType in = pin(0)->mediaType();
    const std::string path = fileName();
    std::lock_guard lock(mutex_);
    if (path.empty())
        return E_INVALIDARG;
    HRESULT hr = muxer_.create(kind_ == Kind::Wav ? "wav" : "mp3", path);
    if (FAILED(hr))
        return hr;
    // A reported channel count of 0 or less is treated as mono; MP3 is further capped at stereo.
    const int channels = std::max(1, in.audio.channels);
    if (kind_ == Kind::Wav) {
        // WAV stores 16-bit little-endian PCM at the incoming rate and channel count.
        hr = encoder_.open(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), in.audio.sampleRate,
                           channels, 0, false);
    } else {
        // MP3 knows these rates only; anything else is resampled to the nearest.
        const int rate = NearestRate(
            in.audio.sampleRate, {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000});
        hr = encoder_.open(avcodec_find_encoder_by_name("libmp3lame"), rate, std::min(channels, 2),
                           0, false, [](AVCodecContext* c) {
                               c->flags |= AV_CODEC_FLAG_QSCALE;
                               // The callback sets fixed-quantiser VBR on the LAME context before
                               // it is opened.
                               c->global_quality = FF_QP2LAMBDA * 2; // LAME -V 2
                           });
    }
    if (FAILED(hr))
        return hr;
    stream_ = muxer_.addStream(encoder_.context());
    AVDictionary* opts = nullptr;
    if (kind_ == Kind::Wav)
        av_dict_set(&opts, "rf64", "auto", 0); // RF64 once the file passes 4 GiB
    hr = muxer_.writeHeader(&opts);
    // The option dictionary is freed whether or not the header succeeded.
    av_dict_free(&opts);
    return hr;
}

void CAudioFileWriter::onStop() {
    std::lock_guard lock(mutex_);
    muxer_.abandon();
    encoder_.close();
}

HRESULT CAudioFileWriter::onReceive(CPin*, const SamplePtr& sample) {
    if (!sample->frame)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    return encoder_.push(sample->frame.get(), sample->start, [&](AVPacket* p) {
        return muxer_.write(p, stream_, encoder_.context()->time_base);
    });
}

HRESULT CAudioFileWriter::onEndOfStream(CPin*) {
    HRESULT hr;
    {
        std::lock_guard lock(mutex_);
        // The encoder is drained first; the trailer is written only if that succeeded, and
        // completion is signalled only when both did.
        hr = encoder_.finish(
            [&](AVPacket* p) { return muxer_.write(p, stream_, encoder_.context()->time_base); });
        if (SUCCEEDED(hr))
            hr = muxer_.finish();
    }
    if (SUCCEEDED(hr))
        notifyComplete();
    return hr;
}

} // namespace zevlo
