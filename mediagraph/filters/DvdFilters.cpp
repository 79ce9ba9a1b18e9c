/*
 * Reads and decodes DVD titles: a sector reader that serves a title set's bytes from files or a
 * disc image and refuses the whole title once any sector it hands out proves CSS-scrambled, a
 * demultiplexer whose committed settings switch disc timing and subpictures, a reader for a title
 * set's subpicture palette, and an MPEG-1/2 video decoder that burns DVD subpictures into its
 * pictures. The decoder's picture pin and subpicture pin run separately. Subpicture packets and
 * progress markers advance a clock under subMutex_, and each decoded picture waits until that
 * clock reaches its time, or the subpicture stream ends, stalls, stops or is flushed, before the
 * overlays current at that time are blended in.
 */
#include "DvdFilters.h"

#include "Decoders.h"
#include "DvdImage.h"
#include "FilterIds.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace zevlo {

// ---------------------------------------------------------------- scrambled sectors

std::string ScrambledTitleText() {
    // The user-facing reason, in German, reported when a title turns out to be CSS-scrambled.
    return "Die DVD ist kopiergeschützt (CSS-verschlüsselt); verschlüsselte Titel können "
           "nicht umgewandelt werden.";
}

bool IsScrambledSector(const std::uint8_t* s, std::size_t size) {
    // Only sectors that start with a pack header (00 00 01 BA) are examined; anything else, or
    // fewer than 14 bytes, counts as not scrambled.
    if (size < 14 || s[0] != 0 || s[1] != 0 || s[2] != 1 || s[3] != 0xBA)
        return false;
    // MPEG-2 pack headers carry stuffing; MPEG-1 ones are 12 bytes.
    std::size_t p = (s[4] & 0xC0) == 0x40 ? 14 + (s[13] & 7) : 12;
    // Walks the packets from the end of the pack header; with an MPEG-2 header whose stuffing
    // length (low 3 bits of byte 13) is 0, the first packet starts at byte 14. Each packet needs 7
    // bytes so that byte 6 can be read.
    while (p + 7 <= size) {
        if (s[p] != 0 || s[p + 1] != 0 || s[p + 2] != 1)
            return false;
        const std::uint8_t id = s[p + 3];
        // The 16-bit big-endian length counts the bytes after the 6-byte packet header, so p + 6 +
        // length is the next packet.
        const std::size_t length = (std::size_t(s[p + 4]) << 8) | s[p + 5];
        // System header, padding and navigation packets are never scrambled.
        if (id == 0xBB || id == 0xBE || id == 0xBF) {
            p += 6 + length;
            continue;
        }
        // The first media packet decides: private stream 1 or an MPEG audio or video stream id
        // with byte 6 at 0x90 (scrambling bits 01) counts as scrambled, while 0x80 does not.
        // Running past the data or meeting a missing start code ends with not scrambled.
        const bool media = id == 0xBD || (id >= 0xC0 && id <= 0xEF);
        // MPEG-2 PES header: '10', then the two scrambling control bits.
        return media && (s[p + 6] & 0xC0) == 0x80 && (s[p + 6] & 0x30) != 0;
    }
    return false;
}

namespace {

// The title's bytes with every sector looked at before it is handed on.
class CScrambleCheckedBytes final : public CByteSource {
public:
    // Wraps the sector source the reader pin reads from, passing lengths and interrupts straight
    // through.
    explicit CScrambleCheckedBytes(std::shared_ptr<CByteSource> inner) : inner_(std::move(inner)) {}

    HRESULT length(std::int64_t& total, std::int64_t& available) override {
        return inner_->length(total, available);
    }
    HRESULT read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                 std::int32_t& actual) override {
        // Once a scrambled sector has been seen, every later read fails with E_ACCESSDENIED, so
        // the whole title stops rather than yielding partial data.
        if (scrambled_)
            return refuse(actual);
        const HRESULT hr = inner_->read(position, length, buffer, actual);
        // Failed or empty reads are passed through unchecked.
        if (FAILED(hr) || actual <= 0)
            return hr;
        constexpr std::int64_t S = CDvdSectorBytes::kSectorSize;
        const std::int64_t end = position + actual;
        // Every sector the read touches is checked, starting from the sector boundary at or below
        // position. For a read of 2S bytes at S + 100 (S the sector size), sector S began before
        // the read and is read again whole for its head, sector 2S is checked in the buffer with S
        // bytes, and sector 3S with the 100 bytes read.
        for (std::int64_t sector = position / S * S; sector < end; sector += S) {
            if (sector < position) {
                // A read that begins inside a sector: its head is read for the look.
                std::uint8_t head[S];
                std::int32_t got = 0;
                // A failed re-read of the head leaves that sector unchecked.
                if (SUCCEEDED(inner_->read(sector, static_cast<std::int32_t>(S), head, got)) &&
                    got > 0 && IsScrambledSector(head, static_cast<std::size_t>(got)))
                    return refuse(actual);
                continue;
            }
            const std::size_t here = static_cast<std::size_t>(std::min(S, end - sector));
            // A tail of fewer than 32 bytes is too short to look at and is passed on unchecked.
            if (here >= 32 && IsScrambledSector(buffer + (sector - position), here))
                return refuse(actual);
        }
        return hr;
    }
    void interrupt(bool on) override { inner_->interrupt(on); }
    std::string errorText() const override {
        // While scrambled, the refusal text replaces the inner source's error.
        return scrambled_ ? ScrambledTitleText() : inner_->errorText();
    }

private:
    // Sets the lasting flag and reports that nothing was read.
    HRESULT refuse(std::int32_t& actual) {
        scrambled_ = true;
        actual = 0;
        return E_ACCESSDENIED;
    }
    std::shared_ptr<CByteSource> inner_;
    std::atomic<bool> scrambled_{false};
};

} // namespace

// ---------------------------------------------------------------- CDvdSectorReader

CDvdSectorReader::CDvdSectorReader() : CBaseFilter(CLSID_DvdSectorReader, "DVD Sector Reader") {
    auto out = std::make_unique<CAsyncReaderPin>(this, "Output");
    output_ = out.get();
    addPin(std::move(out));
}

// The media type argument is ignored; only the path matters.
HRESULT CDvdSectorReader::Load(const std::string& path, const MediaType*) {
    if (path.empty())
        return E_INVALIDARG;
    auto sectors = std::make_shared<CDvdSectorBytes>();
    // The path is first opened as ordinary files; only when that fails and the path names a file
    // inside a disc image is the image tried.
    HRESULT hr = sectors->open(path);
    std::string image, inner;
    if (FAILED(hr) && SplitImagePath(path, image, inner)) {
        // The title set's parts inside a disc image, up to the first missing.
        std::vector<std::pair<std::int64_t, std::int64_t>> parts;
        // The last '?' in the inner path is replaced by 1 to 9: for VTS_01_?.VOB the parts
        // VTS_01_1.VOB, VTS_01_2.VOB and so on are looked up until one is missing, and their
        // offsets and sizes in the image make up one title.
        const std::size_t mark = inner.rfind('?');
        for (char n = '1'; mark != std::string::npos && n <= '9'; ++n) {
            std::string part = inner;
            part[mark] = n;
            std::int64_t offset = 0, size = 0;
            if (!ImageFileExtent(image, part, offset, size))
                break;
            parts.emplace_back(offset, size);
        }
        if (!parts.empty())
            hr = sectors->openImage(image, parts);
    }
    if (FAILED(hr)) {
        // The sector source's own text is preferred to the generic text of the result code.
        reportError(sectors->errorText().empty() ? ResultText(hr) : sectors->errorText());
        return hr;
    }
    // The unwrapped source is kept for AddRange while the pin reads through the scramble check;
    // the file name is recorded only after everything opened.
    sectors_ = sectors;
    output_->reader().setSource(std::make_shared<CScrambleCheckedBytes>(std::move(sectors)));
    return fileName_.set(path);
}

HRESULT CDvdSectorReader::GetCurFile(std::string& path) const {
    return fileName_.get(path);
}

// Ranges limit the title to sectors firstSector..lastSector; they can only be added after Load and
// before the output is connected.
HRESULT CDvdSectorReader::AddRange(std::int32_t firstSector, std::int32_t lastSector) {
    if (!sectors_)
        return VFW_E_WRONG_STATE;
    if (output_->isConnected())
        return VFW_E_ALREADY_CONNECTED; // the reader behind it measured the title already
    return sectors_->addRange(firstSector, lastSector);
}

std::vector<MediaType> CDvdSectorReader::outputTypes(const CPin*) const {
    return {MediaType::byteStream()};
}

// ---------------------------------------------------------------- CDvdDemux

CDvdDemux::CDvdDemux() : CFFmpegDemux(CLSID_Demultiplexer2, false) {}

bool CDvdDemux::knowsKey(const Guid& key) const {
    return key == KEY_DemuxDiscTiming || key == KEY_DemuxProbeBytes ||
           key == KEY_DemuxAudioOffset || key == KEY_DemuxProgram || key == KEY_DemuxSubpictures ||
           key == KEY_DemuxSubpictureClock;
}

HRESULT CDvdDemux::Commit(Variant* result) {
    const HRESULT hr = CFilterSettings::Commit(result);
    if (FAILED(hr))
        return hr;
    // The three flags are copied into the disc options only after the base commit succeeded, so a
    // failed commit leaves the previous options.
    disc_.exactRange = settingOr(KEY_DemuxDiscTiming, 0) != 0;
    disc_.subpictures = settingOr(KEY_DemuxSubpictures, 0) != 0;
    disc_.subpictureClock = settingOr(KEY_DemuxSubpictureClock, 0) != 0;
    return hr;
}

// ---------------------------------------------------------------- palette

namespace {
std::uint32_t be32(const std::string& b, std::int64_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data()) + at;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
std::uint8_t clamp8(double v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}
} // namespace

bool ReadDvdPalette(const std::string& ifoPath, std::array<std::uint32_t, 16>& rgb) {
    // At most 4 MiB is read, from a plain file when it opens, otherwise from inside the disc image
    // the path names.
    constexpr std::int64_t kMaxIfo = 4 << 20; // information files are small
    std::string ifo, image, inner;
    std::ifstream file(ifoPath, std::ios::binary);
    if (file) {
        ifo.resize(kMaxIfo);
        file.read(ifo.data(), static_cast<std::streamsize>(ifo.size()));
        ifo.resize(static_cast<std::size_t>(file.gcount()));
    } else if (!SplitImagePath(ifoPath, image, inner) ||
               !ReadImageFile(image, inner, ifo, kMaxIfo)) {
        return false;
    }
    const auto size = static_cast<std::int64_t>(ifo.size());
    // The data must begin with the title-set signature and be long enough for the 32-bit value at
    // 0xCC, which ends at 0xD0.
    if (size < 0xD0 || ifo.compare(0, 12, "DVDVIDEO-VTS") != 0)
        return false;
    // That value is taken as a sector number: times 2048 it gives the byte offset of the program
    // chain table, which must hold at least 16 bytes.
    const std::int64_t pgcit = std::int64_t(be32(ifo, 0xCC)) * 2048;
    if (pgcit <= 0 || pgcit + 16 > size)
        return false;
    // The 32-bit value 12 bytes into the table is the offset of the first program chain from the
    // table's start; 16 palette entries of 4 bytes each are read 0xA4 bytes into that chain.
    const std::int64_t pgc = pgcit + be32(ifo, pgcit + 8 + 4);
    if (pgc + 0xA4 + 64 > size)
        return false;
    for (int i = 0; i < 16; ++i) {
        const auto* e = reinterpret_cast<const std::uint8_t*>(ifo.data()) + pgc + 0xA4 + 4 * i;
        // Each entry is read as an unused byte, then Y, Cr and Cb, converted with BT.601
        // studio-range factors to 0xRRGGBB: Y 235 with Cr and Cb at 128 gives 1.164 * 219, about
        // 254.9, in every channel, so white 0xFFFFFF.
        const double y = 1.164 * (e[1] - 16), cr = e[2] - 128.0, cb = e[3] - 128.0;
        rgb[static_cast<std::size_t>(i)] =
            (std::uint32_t(clamp8(y + 1.596 * cr)) << 16) |
            (std::uint32_t(clamp8(y - 0.813 * cr - 0.391 * cb)) << 8) | clamp8(y + 2.018 * cb);
    }
    return true;
}

// ---------------------------------------------------------------- CDvdVideoDecoder

CDvdVideoDecoder::CDvdVideoDecoder() : CBaseFilter(CLSID_MPEG12Decoder, "MPEG-1/2 Video Decoder") {
    // Pin 0 takes the pictures, pin 1 the DVD subpictures, and pin 2 delivers the decoded
    // pictures.
    addPin(PinDirection::Input, "In");
    addPin(PinDirection::Input, "SubPicture In");
    addPin(PinDirection::Output, "Out", true);
}

CDvdVideoDecoder::~CDvdVideoDecoder() = default;

bool CDvdVideoDecoder::knowsKey(const Guid& key) const {
    return key == KEY_DecoderTimingMode || key == KEY_DecoderFrameRate;
}

HRESULT CDvdVideoDecoder::checkInputType(const CPin* pin, const MediaType& mt) const {
    if (pin->direction() != PinDirection::Input || !mt.codec)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The subpicture pin takes only DVD subtitle streams, the picture pin only MPEG-1 or MPEG-2
    // video.
    if (pin == this->pin(1))
        return mt.codec->codec_id == AV_CODEC_ID_DVD_SUBTITLE ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    const auto id = mt.codec->codec_id;
    return mt.codec->codec_type == AVMEDIA_TYPE_VIDEO &&
                   (id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDvdVideoDecoder::onConnected(CPin* pin) {
    // Only the picture pin sets the output type; connecting subpictures changes nothing
    // downstream.
    if (pin != this->pin(0))
        return S_OK;
    const MediaType in = pin->mediaType();
    const AVCodecParameters* par = in.codec.get();
    const auto fmt =
        par->format >= 0 ? static_cast<AVPixelFormat>(par->format) : AV_PIX_FMT_YUV420P;
    outputType_ = MediaType::rawVideo(par->width, par->height, fmt, in.video.frameRate);
    outputType_.video.aspect = par->sample_aspect_ratio;
    return S_OK;
}

std::vector<MediaType> CDvdVideoDecoder::outputTypes(const CPin*) const {
    if (!pin(0)->isConnected())
        return {};
    return {outputType_};
}

HRESULT CDvdVideoDecoder::onStart() {
    const MediaType in = pin(0)->mediaType();
    {
        // The picture decoder is set up under mutex_, which is released before subMutex_ is taken,
        // so the two locks are not nested here.
        std::lock_guard lock(mutex_);
        std::string why;
        if (const HRESULT hr = OpenStreamDecoder(in, codec_, why); FAILED(hr)) {
            if (!why.empty())
                reportError(why);
            return hr;
        }
        streamTimeBase_ = in.streamTimeBase;
        frameDuration_ = DecoderFrameDuration(*this, in);
        nextTime_ = 0;
        limit_ = -1;
        packets_ = badPackets_ = 0;
    }

    std::lock_guard lock(subMutex_);
    overlays_.clear();
    subClock_ = std::numeric_limits<REFERENCE_TIME>::min();
    subCodec_.reset();
    // Without a connected subpicture pin the subpicture stream counts as already ended, so
    // pictures never wait for it.
    subActive_ = pin(1)->isConnected();
    subEnded_ = !subActive_;
    if (!subActive_)
        return S_OK;
    const MediaType sub = pin(1)->mediaType();
    const AVCodec* subDec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    ff::CodecPtr ctx(subDec ? avcodec_alloc_context3(subDec) : nullptr);
    // Codec parameters are copied only when the subpicture type carries them.
    if (!ctx || (sub.codec && avcodec_parameters_to_context(ctx.get(), sub.codec.get()) < 0))
        return E_OUTOFMEMORY;
    ctx->pkt_timebase = sub.streamTimeBase;
    AVDictionary* options = nullptr;
    // The colours are the title set's: its information file lies next to
    // the VOB files the stream is read from (".../VTS_01_?.VOB").
    std::string pattern;
    if (auto up = pin(1)->connectedTo())
        if (auto source = query<IFileSourceFilter>(up->owner()))
            source->GetCurFile(pattern);
    // The upstream file pattern's _?. marks the title set: .../VTS_01_?.VOB leads to
    // .../VTS_01_0.IFO.
    const std::size_t mark = pattern.rfind("_?.");
    std::array<std::uint32_t, 16> palette{};
    if (mark != std::string::npos && ReadDvdPalette(pattern.substr(0, mark) + "_0.IFO", palette)) {
        std::string text;
        char colour[8];
        // The palette goes to the decoder's palette option as sixteen comma-separated six-digit
        // hex colours; without a readable information file the decoder opens without one.
        for (std::uint32_t c : palette) {
            std::snprintf(colour, sizeof colour, "%06x", c & 0xFFFFFF);
            text += (text.empty() ? "" : ",") + std::string(colour);
        }
        av_dict_set(&options, "palette", text.c_str(), 0);
    }
    const int ret = avcodec_open2(ctx.get(), subDec, &options);
    av_dict_free(&options);
    if (ret < 0) {
        reportError(ff::ErrorText(ret));
        return VFW_E_CODEC_NOT_FOUND;
    }
    subCodec_ = std::move(ctx);
    return S_OK;
}

void CDvdVideoDecoder::onStop() {
    {
        // The wake-up happens under subMutex_ alone, before the picture codec is touched.
        std::lock_guard lock(subMutex_);
        subEnded_ = true; // a picture waiting for subpictures goes on
        subCv_.notify_all();
    }
    // From here both locks are held, mutex_ first, while the codecs and overlays are released.
    std::lock_guard lock(mutex_);
    codec_.reset();
    std::lock_guard subLock(subMutex_);
    subCodec_.reset();
    overlays_.clear();
}

HRESULT CDvdVideoDecoder::onReceive(CPin* pin, const SamplePtr& sample) {
    // Each input pin has its own path: subpictures feed the overlay list and clock, pictures go to
    // the codec.
    return pin == this->pin(1) ? receiveSubpicture(sample) : receivePicture(sample);
}

// Pictures arrive under the picture pin's streaming lock, which stopping
// and the end of a flush take too: the codec needs no lock of its own here,
// and none is held while the pictures go downstream.
HRESULT CDvdVideoDecoder::receivePicture(const SamplePtr& sample) {
    if (!codec_)
        return VFW_E_WRONG_STATE;
    if (!sample->packet) {
        // The demultiplexer tells where the title stops.
        limit_ = sample->start;
        return S_OK;
    }
    ++packets_;
    int ret = avcodec_send_packet(codec_.get(), sample->packet.get());
    if (ret == AVERROR(EAGAIN)) {
        const HRESULT hr = drain();
        if (FAILED(hr))
            return hr;
        ret = avcodec_send_packet(codec_.get(), sample->packet.get());
    }
    if (ret < 0 && ret != AVERROR_EOF) {
        // The same damage rule as the plain decoder: fatal once more than 25 packets failed and
        // they are over half of all.
        if (++badPackets_ > 25 && badPackets_ * 2 > packets_)
            return VFW_E_INVALID_FILE_FORMAT;
        return S_OK;
    }
    return drain();
}

HRESULT CDvdVideoDecoder::receiveSubpicture(const SamplePtr& sample) {
    std::lock_guard lock(subMutex_);
    if (!sample->packet) {
        subClock_ = std::max(subClock_, sample->start); // read this far: nothing earlier comes
        subCv_.notify_all();
        return S_OK;
    }
    // Without a subpicture codec the packets are dropped and do not advance the clock.
    if (!subCodec_)
        return S_OK;
    AVSubtitle sub{};
    int got = 0;
    AVPacket* pkt = sample->packet.get();
    if (avcodec_decode_subtitle2(subCodec_.get(), &sub, &got, pkt) >= 0 && got) {
        // Times count from the packet's own, also before the title's start
        // (a subtitle that began earlier shows only for the rest of its time).
        const REFERENCE_TIME origin = sample->start != -1 ? sample->start : 0;
        // Display times are milliseconds, times 10000 in 100 ns units: a packet at 1 s (10000000)
        // with start_display_time 500 shows from 15000000.
        const REFERENCE_TIME at = origin + REFERENCE_TIME(sub.start_display_time) * 10000;
        // A new subpicture ends the one shown before it.
        for (Overlay& o : overlays_)
            if (o.stop > at)
                o.stop = at;
        // An end no later than the start, or the all-ones value, leaves the subpicture open until
        // a later one cuts it.
        const REFERENCE_TIME stop =
            sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
                ? origin + REFERENCE_TIME(sub.end_display_time) * 10000
                : std::numeric_limits<REFERENCE_TIME>::max();
        for (unsigned r = 0; r < sub.num_rects; ++r) {
            const AVSubtitleRect* rect = sub.rects[r];
            if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0])
                continue;
            Overlay o;
            o.start = at;
            o.stop = stop;
            o.x = rect->x;
            o.y = rect->y;
            o.width = rect->w;
            o.height = rect->h;
            // The bitmap is copied row by row without the line padding, so indexes holds width *
            // height palette indexes.
            o.indexes.resize(std::size_t(rect->w) * std::size_t(rect->h));
            for (int row = 0; row < rect->h; ++row)
                std::copy_n(rect->data[0] + std::ptrdiff_t(row) * rect->linesize[0], rect->w,
                            o.indexes.begin() + std::ptrdiff_t(row) * rect->w);
            // At most 256 palette colours are copied from the rectangle's second plane; with no
            // palette plane the overlay's colours stay as a fresh Overlay has them.
            const int colours = std::clamp(rect->nb_colors, 0, 256);
            if (rect->data[1])
                std::copy_n(reinterpret_cast<const std::uint32_t*>(rect->data[1]), colours,
                            o.argb.begin());
            overlays_.push_back(std::move(o));
        }
        avsubtitle_free(&sub);
    }
    // A packet with a known time moves the clock forward even if it decoded to nothing; the clock
    // never goes back.
    if (sample->start >= 0)
        subClock_ = std::max(subClock_, sample->start);
    subCv_.notify_all();
    return S_OK;
}

void CDvdVideoDecoder::waitForSubpictures(REFERENCE_TIME t) {
    std::unique_lock lock(subMutex_);
    // A stream that stops telling its progress is not waited for long.
    REFERENCE_TIME seen = subClock_;
    // Waits until the subpicture stream has reached t or has ended, or the filter is stopping or
    // the picture pin is flushing, rechecking at least every 50 ms; if the clock has not moved for
    // 2 seconds, the picture goes on without it.
    auto since = std::chrono::steady_clock::now();
    while (!subEnded_ && subClock_ < t && !isStopping() && !pin(0)->isFlushing()) {
        subCv_.wait_for(lock, std::chrono::milliseconds(50));
        if (subClock_ != seen) {
            seen = subClock_;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(2)) {
            break;
        }
    }
}

void CDvdVideoDecoder::drawSubpictures(AVFrame* frame, REFERENCE_TIME t) {
    std::lock_guard lock(subMutex_);
    // Overlays are kept in arrival order; only those at the front that ended by t are dropped, and
    // later ended ones are skipped by the test below.
    while (!overlays_.empty() && overlays_.front().stop <= t)
        overlays_.pop_front();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Blending is done only on 8-bit planar YUV pictures with at least three components; other
    // formats go out without subpictures.
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_RGB) || desc->nb_components < 3 ||
        desc->comp[0].depth != 8 || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
        return;
    bool writable = false;
    for (const Overlay& o : overlays_) {
        if (o.start > t || o.stop <= t)
            continue;
        // The frame is made writable once, and only if some overlay is visible at t, so pictures
        // without subpictures are left as they are.
        if (!writable) {
            if (av_frame_make_writable(frame) < 0)
                return;
            writable = true;
        }
        const int cw = desc->log2_chroma_w, ch = desc->log2_chroma_h;
        for (int row = 0; row < o.height; ++row) {
            const int y = o.y + row;
            if (y < 0 || y >= frame->height)
                continue;
            for (int col = 0; col < o.width; ++col) {
                const int x = o.x + col;
                if (x < 0 || x >= frame->width)
                    continue;
                const std::uint32_t c = o.argb[o.indexes[std::size_t(row) * o.width + col]];
                const int a = int(c >> 24);
                if (a == 0)
                    continue;
                const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                // BT.601 studio-range conversion from the overlay's RGB.
                const int Y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
                std::uint8_t& py = frame->data[0][std::ptrdiff_t(y) * frame->linesize[0] + x];
                // Alpha blend: a = 128 over luma 16 with Y 235 gives (16 * 127 + 235 * 128) / 255
                // = 125.
                py = std::uint8_t((py * (255 - a) + Y * a) / 255);
                // Chroma is blended once per subsampled block, from its top-left pixel: for 4:2:0
                // only at even x and y.
                if ((x & ((1 << cw) - 1)) || (y & ((1 << ch) - 1)))
                    continue;
                const int U = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
                const int V = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
                const std::ptrdiff_t cx = x >> cw, cy = y >> ch;
                std::uint8_t& pu = frame->data[1][cy * frame->linesize[1] + cx];
                std::uint8_t& pv = frame->data[2][cy * frame->linesize[2] + cx];
                pu = std::uint8_t((pu * (255 - a) + U * a) / 255);
                pv = std::uint8_t((pv * (255 - a) + V * a) / 255);
            }
        }
    }
}

HRESULT CDvdVideoDecoder::drain() {
    for (;;) {
        ff::FramePtr frame = ff::MakeFrame();
        const int ret = avcodec_receive_frame(codec_.get(), frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return S_OK;
        if (ret < 0)
            return S_OK;
        // A frame without any time follows the previous one.
        REFERENCE_TIME t = frame->best_effort_timestamp != AV_NOPTS_VALUE
                               ? ToMediaTime(frame->best_effort_timestamp, streamTimeBase_)
                               : nextTime_;
        // Containers that time their packets in decoding order only (AVI)
        // give a reordered picture the time of the packet that let it out.
        if (frame->pts == AV_NOPTS_VALUE && frame->best_effort_timestamp != AV_NOPTS_VALUE &&
            t >= 0 && codec_->has_b_frames > 0 && frameDuration_ > 0)
            t = std::max<REFERENCE_TIME>(0, t - codec_->has_b_frames * frameDuration_);
        if (t < 0)
            continue; // decoded only to reach the start
        if (limit_ >= 0 && t >= limit_)
            continue; // past the stop
        const REFERENCE_TIME length = frame->pkt_duration > 0
                                          ? ToMediaTime(frame->pkt_duration, streamTimeBase_)
                                          : frameDuration_;
        nextTime_ = t + length;
        // With subpictures connected, a picture is held until the subpicture stream has caught up
        // with its time, then the current overlays are drawn in before delivery.
        if (subActive_) {
            waitForSubpictures(t);
            drawSubpictures(frame.get(), t);
        }
        frame->pts = t;
        auto sample = MakeFrameSample(std::move(frame));
        sample->start = t;
        sample->stop = t + length;
        const HRESULT hr = pin(2)->deliver(sample);
        if (FAILED(hr))
            return hr;
    }
}

HRESULT CDvdVideoDecoder::onBeginFlush(CPin* pin) {
    {
        // A picture waiting for its subpictures lets go.
        std::lock_guard lock(subMutex_);
        // The wake-up lets waitForSubpictures see the flushing state; only a flush of the picture
        // pin is passed downstream.
        subCv_.notify_all();
    }
    if (pin == this->pin(1))
        return S_OK;
    return this->pin(2)->deliverBeginFlush();
}

HRESULT CDvdVideoDecoder::onEndFlush(CPin* pin) {
    if (pin == this->pin(1)) {
        // The subpictures start again at the new position.
        std::lock_guard lock(subMutex_);
        if (subCodec_)
            avcodec_flush_buffers(subCodec_.get());
        overlays_.clear();
        subClock_ = std::numeric_limits<REFERENCE_TIME>::min();
        // The subpicture stream counts as running again after its flush.
        subEnded_ = !subActive_;
        return S_OK;
    }
    // Under the picture pin's streaming lock: nothing is being decoded. What
    // the codec still holds (a reference picture, a reordered one) belongs
    // to the old position, and so does where the old stream was to stop.
    if (codec_)
        avcodec_flush_buffers(codec_.get());
    nextTime_ = 0;
    limit_ = -1;
    return this->pin(2)->deliverEndFlush();
}

HRESULT CDvdVideoDecoder::onEndOfStream(CPin* pin) {
    if (pin == this->pin(1)) {
        std::lock_guard lock(subMutex_);
        // The end of the subpicture stream releases every picture from waiting; it is not passed
        // downstream, only the picture pin's end is.
        subEnded_ = true;
        subCv_.notify_all();
        return S_OK;
    }
    if (codec_) {
        // A null packet drains the held-back pictures before the end goes on.
        avcodec_send_packet(codec_.get(), nullptr);
        const HRESULT hr = drain();
        if (FAILED(hr))
            return hr;
    }
    return this->pin(2)->deliverEndOfStream();
}

} // namespace zevlo
