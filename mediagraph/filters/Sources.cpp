#include "Sources.h"

#include "ByteSources.h"
#include "FilterIds.h"
#include "mediagraph/OpenInput.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zevlo {

// ---------------------------------------------------------------- CFileReader

CFileReader::CFileReader(const Guid& clsid, bool network)
    : CBaseFilter(clsid, network ? "Network Source" : "File Source (Async.)"), network_(network) {
    auto out = std::make_unique<CAsyncReaderPin>(this, "Output");
    output_ = out.get();
    addPin(std::move(out));
}

HRESULT CFileReader::Load(const std::string& path, const MediaType*) {
    if (path.empty())
        return E_INVALIDARG;
    std::shared_ptr<CByteSource> bytes;
    if (network_) {
        // The connection opens with the first read.
        bytes = std::make_shared<CNetworkBytes>(path);
    } else {
        // The file is opened now: a reader that cannot read fails here.
        auto file = std::make_shared<CFileBytes>();
        const HRESULT hr = file->open(path);
        if (FAILED(hr)) {
            reportError(file->errorText());
            return hr;
        }
        bytes = std::move(file);
    }
    output_->reader().setSource(std::move(bytes));
    return fileName_.set(path);
}

HRESULT CFileReader::GetCurFile(std::string& path) const {
    return fileName_.get(path);
}

std::vector<MediaType> CFileReader::outputTypes(const CPin*) const {
    return {MediaType::byteStream()};
}

// ---------------------------------------------------------------- seeking

// Seeking as seen from one output pin: duration of the file, position of
// the last sample that pin delivered.
class CFFmpegDemux::Seeking final : public IMediaSeeking {
public:
    explicit Seeking(CFFmpegDemux* demux) : demux_(demux) {}
    HRESULT GetCapabilities(std::uint32_t& caps) const override {
        caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
               AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
               AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    HRESULT GetDuration(REFERENCE_TIME& d) const override {
        std::lock_guard lock(demux_->mutex_);
        d = demux_->duration_;
        return d > 0 ? S_OK : E_FAIL;
    }
    HRESULT GetCurrentPosition(REFERENCE_TIME& pos) const override {
        pos = std::max<REFERENCE_TIME>(0, position.load());
        return S_OK;
    }
    HRESULT GetStopPosition(REFERENCE_TIME& pos) const override {
        std::lock_guard lock(demux_->mutex_);
        pos = demux_->stopPosition_ >= 0 ? demux_->stopPosition_ : demux_->duration_;
        return S_OK;
    }
    HRESULT SetPositions(REFERENCE_TIME* current, std::uint32_t currentFlags, REFERENCE_TIME* stop,
                         std::uint32_t stopFlags) override {
        const bool seek = current && (currentFlags & 3) == AM_SEEKING_AbsolutePositioning;
        const bool setStop = stop && (stopFlags & 3) == AM_SEEKING_AbsolutePositioning;
        if (demux_->state() != FilterState::Stopped && (seek || setStop))
            return demux_->seekActive(seek ? current : nullptr, setStop ? stop : nullptr);
        std::lock_guard lock(demux_->mutex_);
        if (current && (currentFlags & 3) == AM_SEEKING_AbsolutePositioning)
            demux_->startPosition_ = std::max<REFERENCE_TIME>(0, *current);
        if (stop && (stopFlags & 3) == AM_SEEKING_AbsolutePositioning)
            demux_->stopPosition_ = *stop;
        return S_OK;
    }
    std::atomic<REFERENCE_TIME> position{0};

private:
    CFFmpegDemux* demux_;
};

// ---------------------------------------------------------------- CFFmpegDemux

CFFmpegDemux::CFFmpegDemux(const Guid& clsid, bool ownSource)
    : CBaseFilter(clsid, ownSource ? "Source" : "Demultiplexer"), ownSource_(ownSource) {
    if (!ownSource_) {
        addPin(PinDirection::Input, "Input");
        inputPins_ = 1;
    }
}

CFFmpegDemux::~CFFmpegDemux() {
    onStop();
    close();
}

HRESULT CFFmpegDemux::Load(const std::string& path, const MediaType*) {
    if (!ownSource_)
        return E_NOTIMPL;
    std::shared_ptr<CByteSource> bytes;
    const HRESULT hr = OpenByteSource(path, bytes);
    if (FAILED(hr)) {
        reportError(ResultText(hr));
        return hr;
    }
    return open(std::make_shared<CAsyncReader>(std::move(bytes)), path);
}

HRESULT CFFmpegDemux::GetCurFile(std::string& path) const {
    return fileName_.get(path);
}

HRESULT CFFmpegDemux::checkInputType(const CPin*, const MediaType& mt) const {
    return mt.isStream() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFFmpegDemux::onConnected(CPin* pin) {
    if (pin->direction() != PinDirection::Input)
        return S_OK;
    auto upstream = pin->connectedTo();
    auto reader = query<IAsyncReader>(upstream);
    if (!reader) {
        reportError("the pin upstream offers no bytes to read");
        return VFW_E_NOT_CONNECTED;
    }
    // The name, where the reader has one, helps FFmpeg tell the format.
    auto source = upstream ? query<IFileSourceFilter>(upstream->owner()) : nullptr;
    std::string path;
    if (source)
        source->GetCurFile(path);
    return open(reader, path);
}

void CFFmpegDemux::onDisconnected(CPin* pin) {
    if (pin->direction() == PinDirection::Input)
        close();
}

HRESULT CFFmpegDemux::openInput(const std::shared_ptr<IAsyncReader>& reader,
                                const std::string& path, std::unique_ptr<CReaderIO>& io,
                                ff::InputPtr& input) {
    io = std::make_unique<CReaderIO>(reader, &abort_);
    HRESULT hr = io->open();
    if (FAILED(hr)) {
        reportError(ResultText(hr));
        return hr;
    }
    const AVIOInterruptCB interrupt{&CFFmpegDemux::checkInterrupt, this};
    std::string reason;
    hr = OpenInput(path, io->context(), &interrupt, input, &reason);
    if (FAILED(hr) && !reason.empty())
        reportError(reason);
    return hr;
}

int CFFmpegDemux::checkInterrupt(void* opaque) {
    return static_cast<CFFmpegDemux*>(opaque)->abort_.load() ? 1 : 0;
}

HRESULT CFFmpegDemux::open(const std::shared_ptr<IAsyncReader>& reader, const std::string& path) {
    close();
    abort_ = false;
    std::unique_ptr<CReaderIO> io;
    ff::InputPtr input;
    const HRESULT hr = openInput(reader, path, io, input);
    if (FAILED(hr))
        return hr;

    std::vector<Output> outputs;
    int videos = 0, audios = 0;
    // A disc's streams are numbered by their stream identifiers (the
    // second AC-3 stream is 0x81), whatever order they were found in.
    std::vector<unsigned> order(input->nb_streams);
    for (unsigned i = 0; i < input->nb_streams; ++i)
        order[i] = i;
    if (disc_.subpictures)
        std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
            const AVStream* x = input->streams[a];
            const AVStream* y = input->streams[b];
            return std::pair(x->codecpar->codec_type, x->id) <
                   std::pair(y->codecpar->codec_type, y->id);
        });
    for (unsigned i : order) {
        AVStream* st = input->streams[i];
        const auto type = st->codecpar->codec_type;
        if (disc_.subpictures && type == AVMEDIA_TYPE_SUBTITLE &&
            st->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE) {
            Output o;
            o.streamIndex = static_cast<int>(i);
            o.type = MediaType::fromCodecParameters(st->codecpar, st->time_base, {0, 1});
            o.type.majortype = MEDIATYPE_Subtitle;
            o.type.subtype = MEDIASUBTYPE_DVD_SUBPICTURE;
            o.seeking = std::make_shared<Seeking>(this);
            char name[64];
            std::snprintf(name, sizeof name, "Subpicture (ID 189/%d @ Prog# 0)", st->id);
            o.pin = addPin(PinDirection::Output, name, true);
            outputs.push_back(std::move(o));
            continue;
        }
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (type == AVMEDIA_TYPE_VIDEO &&
            ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->codecpar->width <= 0))
            continue; // cover pictures are not a movie
        if (type == AVMEDIA_TYPE_AUDIO && st->codecpar->sample_rate <= 0)
            continue;
        const bool video = type == AVMEDIA_TYPE_VIDEO;
        int& n = video ? videos : audios;
        std::string name = video ? "Video" : "Audio";
        if (n++ > 0)
            name += " " + std::to_string(n);
        Output o;
        o.streamIndex = static_cast<int>(i);
        o.type = MediaType::fromCodecParameters(st->codecpar, st->time_base,
                                                av_guess_frame_rate(input.get(), st, nullptr));
        o.seeking = std::make_shared<Seeking>(this);
        o.pin = addPin(PinDirection::Output, name, true);
        outputs.push_back(std::move(o));
    }
    if (outputs.empty()) {
        removePinsAfter(inputPins_);
        reportError("no picture or sound stream");
        return VFW_E_UNSUPPORTED_STREAM;
    }
    fileName_.set(path, true);
    std::lock_guard lock(mutex_);
    reader_ = reader;
    io_ = std::move(io);
    fresh_ = true;
    duration_ =
        input->duration > 0 ? av_rescale_q(input->duration, AV_TIME_BASE_Q, ff::kMediaTimeBase) : 0;
    input_ = std::move(input);
    outputs_ = std::move(outputs);
    return S_OK;
}

// Opens the file again, for containers that cannot seek back to their start
// (FLV without an index): the streams must be the ones the pins describe.
HRESULT CFFmpegDemux::rewind() {
    std::unique_ptr<CReaderIO> io;
    ff::InputPtr input;
    const HRESULT hr = openInput(reader_, fileName_.path(), io, input);
    if (FAILED(hr))
        return hr;
    for (const auto& o : outputs_) {
        if (o.streamIndex >= static_cast<int>(input->nb_streams) ||
            input->streams[o.streamIndex]->codecpar->codec_type !=
                input_->streams[o.streamIndex]->codecpar->codec_type ||
            input->streams[o.streamIndex]->codecpar->codec_id !=
                input_->streams[o.streamIndex]->codecpar->codec_id)
            return VFW_E_INVALID_FILE_FORMAT;
    }
    input_ = std::move(input); // before the I/O the old input read through
    io_ = std::move(io);
    return S_OK;
}

void CFFmpegDemux::close() {
    {
        std::lock_guard lock(mutex_);
        outputs_.clear();
        input_.reset(); // before the I/O it reads through
        io_.reset();
        reader_.reset();
        fileName_.clear();
        duration_ = 0;
    }
    removePinsAfter(inputPins_);
}

std::vector<MediaType> CFFmpegDemux::outputTypes(const CPin* pin) const {
    std::lock_guard lock(mutex_);
    for (const auto& o : outputs_)
        if (o.pin == pin)
            return {o.type};
    return {};
}

std::shared_ptr<IMediaSeeking> CFFmpegDemux::seekingFor(const CPin* pin) const {
    std::lock_guard lock(mutex_);
    for (const auto& o : outputs_)
        if (o.pin == pin)
            return o.seeking;
    return nullptr;
}

HRESULT CFFmpegDemux::seekInputLocked(REFERENCE_TIME position, bool early) {
    // To the key frame at or before the position: the decoders need it, and
    // the renderers drop what comes before the position.
    const std::int64_t origin = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
    const std::int64_t target = av_rescale_q(position, ff::kMediaTimeBase, AV_TIME_BASE_Q) + origin;
    // Containers without an index (MPEG transport and program streams)
    // land only near the time asked for. Where the renderers drop what
    // lies before the position (early), aim half a second earlier, so that
    // the key frame found lies before the position, not after it.
    const std::int64_t aim =
        early && position > 0 ? std::max(origin, target - AV_TIME_BASE / 2) : target;
    if (avformat_seek_file(input_.get(), -1, INT64_MIN, aim, target, 0) >= 0)
        return S_OK;
    if (position == 0)
        return rewind();
    return avformat_seek_file(input_.get(), -1, INT64_MIN, target, INT64_MAX, 0) >= 0 ? S_OK
                                                                                      : E_FAIL;
}

REFERENCE_TIME CFFmpegDemux::readFromLocked() const {
    // A disc title is read from a second before its start, so that the
    // pictures' decoding has a key frame before it (a DVD's groups of
    // pictures are shorter than that).
    return disc_.exactRange ? std::max<REFERENCE_TIME>(0, startPosition_ - 10000000)
                            : startPosition_;
}

HRESULT CFFmpegDemux::onStart() {
    {
        std::lock_guard lock(mutex_);
        if (!input_)
            return VFW_E_NOT_CONNECTED;
        abort_ = false;
        io_->resume();
        // A second run starts from the beginning (or the start position)
        // again. The first run from the beginning needs no seek: FFmpeg
        // still holds what it read while opening, a stream that only goes
        // forward (the network) could not seek back to it, and in files
        // without an index (FLV) a failed seek leaves the reading position
        // seconds into the file. When a later run cannot seek back to the
        // start, the input is opened again.
        if (!fresh_ || startPosition_ > 0) {
            const HRESULT hr = seekInputLocked(readFromLocked(), syncSource() != nullptr);
            if (FAILED(hr) && startPosition_ == 0)
                return hr;
        }
        fresh_ = false;
        for (auto& o : outputs_)
            o.seeking->position = startPosition_;
    }
    // Reading starts while paused, so that the renderers have their first
    // samples before the graph runs.
    startStreaming();
    return S_OK;
}

HRESULT CFFmpegDemux::onRun() {
    return S_OK;
}

void CFFmpegDemux::startStreaming() {
    if (thread_.joinable())
        return;
    // Playing against a clock, the queues hold about a second: a seek
    // then has little to throw away. Converting, they are bounded by count
    // only, so that a file whose sound lies far from its pictures still
    // reaches a multiplexer that waits for both.
    const REFERENCE_TIME span = syncSource() ? 10'000'000 : 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& o : outputs_) {
            if (!o.pin->isConnected())
                continue;
            // Video waits for the slower encoder; sound packets are small.
            const std::size_t capacity = o.type.isVideo() ? 48 : 256;
            o.queue = std::make_unique<COutputQueue>(
                o.pin, capacity, [this](HRESULT hr) { notifyError(hr); }, span);
        }
    }
    abort_ = false;
    thread_ = std::thread([this] { readLoop(); });
}

void CFFmpegDemux::stopStreaming() {
    abort_ = true;
    std::vector<COutputQueue*> queues;
    std::shared_ptr<IAsyncReader> reader;
    {
        std::lock_guard lock(mutex_);
        for (auto& o : outputs_)
            if (o.queue)
                queues.push_back(o.queue.get());
        reader = reader_;
    }
    // Ends a read that waits for the network or a slow drive.
    if (reader && thread_.joinable())
        reader->BeginFlush();
    for (auto* q : queues)
        q->abort(); // wakes a reader blocked on a full queue
    if (thread_.joinable()) {
        thread_.join();
        if (reader)
            reader->EndFlush();
    }
    std::lock_guard lock(mutex_);
    for (auto& o : outputs_)
        o.queue.reset();
}

void CFFmpegDemux::onStop() {
    stopStreaming();
}

HRESULT CFFmpegDemux::seekActive(REFERENCE_TIME* position, REFERENCE_TIME* stop) {
    std::lock_guard seekLock(seekMutex_);
    std::vector<CPin*> pins;
    {
        std::lock_guard lock(mutex_);
        for (auto& o : outputs_)
            if (o.pin->isConnected())
                pins.push_back(o.pin);
    }
    // Downstream lets go first, so that the queues' threads return; then
    // the reading stops and nothing is in flight any more.
    for (CPin* p : pins)
        p->deliverBeginFlush();
    stopStreaming();
    for (CPin* p : pins)
        p->deliverEndFlush();
    if (state() == FilterState::Stopped)
        return S_OK;
    HRESULT hr = S_OK;
    {
        std::lock_guard lock(mutex_);
        if (!input_)
            return VFW_E_NOT_CONNECTED;
        if (stop)
            stopPosition_ = *stop;
        if (position)
            startPosition_ =
                std::clamp<REFERENCE_TIME>(*position, 0, std::max<REFERENCE_TIME>(0, duration_));
        abort_ = false;
        io_->resume();
        hr = seekInputLocked(readFromLocked(), true);
        for (auto& o : outputs_)
            o.seeking->position = startPosition_;
    }
    if (FAILED(hr))
        notifyError(hr, "the position cannot be reached");
    startStreaming();
    return hr;
}

void CFFmpegDemux::readLoop() {
    AVFormatContext* in = input_.get();
    const std::int64_t startTime = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
    REFERENCE_TIME stopAt, startAt, duration;
    {
        std::lock_guard lock(mutex_);
        stopAt = stopPosition_;
        startAt = startPosition_;
        duration = duration_;
    }
    std::vector<Output*> byStream(in->nb_streams, nullptr);
    std::size_t streaming = 0;
    for (auto& o : outputs_)
        if (o.queue) {
            byStream[static_cast<std::size_t>(o.streamIndex)] = &o;
            ++streaming;
            // What follows starts at the position asked for; a disc title's
            // times already count from there.
            if (disc_.exactRange)
                o.queue->pushNewSegment(0, stopAt >= 0 ? stopAt - startAt : -1);
            else
                o.queue->pushNewSegment(startAt, stopAt);
        }

    int errorsInRow = 0;
    REFERENCE_TIME lastTime = 0;
    bool failed = false;
    // A disc title counts from its start position and ends exactly at its
    // stop position; pictures are decoded from the key frame before the start
    // and a little past the stop, their decoder drops what lies outside.
    const bool exact = disc_.exactRange;
    const REFERENCE_TIME base = exact ? startAt : 0;
    const REFERENCE_TIME limit = exact && stopAt >= 0 ? stopAt - base : -1;
    constexpr REFERENCE_TIME kPictureOverrun = 10000000;
    std::vector<Output*> subpictureOutputs;
    for (auto& o : outputs_)
        if (o.queue && o.type.majortype == MEDIATYPE_Subtitle)
            subpictureOutputs.push_back(&o);
    const bool clock = disc_.subpictureClock && !subpictureOutputs.empty();
    REFERENCE_TIME lastBeat = std::numeric_limits<REFERENCE_TIME>::min();
    if (exact && limit >= 0)
        for (auto& o : outputs_)
            if (o.queue && o.type.isVideo()) {
                auto marker = std::make_shared<MediaSample>();
                marker->start = limit;
                if (!o.queue->push(std::move(marker)))
                    return;
            }
    std::vector<bool> stopped(in->nb_streams, false);
    std::vector<std::int64_t> delivered(in->nb_streams, 0);
    while (!abort_) {
        ff::PacketPtr pkt = ff::MakePacket();
        const int ret = av_read_frame(in, pkt.get());
        if (abort_ || ret == AVERROR_EXIT || io_->interrupted())
            return; // stopped: nothing more to say
        if (ret == AVERROR_EOF || (ret < 0 && avio_feof(in->pb))) {
            const int ioError = in->pb->error;
            if (ioError < 0 && ioError != AVERROR_EOF) {
                // The reader failed (a broken connection, an unreadable
                // sector): the rest of the stream is missing.
                notifyError(VFW_E_INVALID_FILE_FORMAT, ff::ErrorText(ioError));
                return;
            }
            break;
        }
        if (ret < 0) {
            // A damaged spot: FFmpeg resynchronises on the next read; a file
            // that keeps failing is broken.
            if (++errorsInRow > 50) {
                failed = true;
                notifyError(VFW_E_INVALID_FILE_FORMAT, ff::ErrorText(ret));
                break;
            }
            continue;
        }
        errorsInRow = 0;
        Output* out = byStream[static_cast<std::size_t>(pkt->stream_index)];
        if (!out || stopped[static_cast<std::size_t>(pkt->stream_index)])
            continue;
        const AVRational tb = in->streams[pkt->stream_index]->time_base;
        const std::int64_t offset = av_rescale_q(startTime, AV_TIME_BASE_Q, tb);
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= offset;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts -= offset;
        auto sample = std::make_shared<MediaSample>();
        const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        sample->start = ts != AV_NOPTS_VALUE ? ToMediaTime(ts, tb) : -1;
        if (sample->start >= 0 && pkt->duration > 0)
            sample->stop = sample->start + ToMediaTime(pkt->duration, tb);
        sample->syncPoint = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        if (!exact && stopAt >= 0 && sample->start >= stopAt && sample->syncPoint) {
            stopped[static_cast<std::size_t>(pkt->stream_index)] = true;
            // Every stream past the stop position: the rest is not read.
            if (static_cast<std::size_t>(std::count(stopped.begin(), stopped.end(), true)) >=
                streaming)
                break;
            continue;
        }
        if (sample->start >= 0) {
            out->seeking->position =
                std::max<REFERENCE_TIME>(out->seeking->position.load(), sample->start);
            lastTime = std::max(lastTime, sample->start);
        }
        if (exact && sample->start >= 0) {
            const bool pictures = out->type.isVideo();
            const bool sound = out->type.isAudio();
            sample->start -= base;
            if (sample->stop >= 0)
                sample->stop -= base;
            const std::int64_t shift = FromMediaTime(base, tb);
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= shift;
            if (pkt->dts != AV_NOPTS_VALUE)
                pkt->dts -= shift;
            if (sound && sample->start < 0)
                continue; // before the start: sound needs no run-up
            if (limit >= 0 && sample->start >= limit + (pictures ? kPictureOverrun : 0)) {
                stopped[static_cast<std::size_t>(pkt->stream_index)] = true;
                // Nothing after the stop is read once every stream is there.
                bool all = true;
                for (const auto& o : outputs_)
                    all = all && (!o.queue || stopped[static_cast<std::size_t>(o.streamIndex)] ||
                                  o.type.majortype == MEDIATYPE_Subtitle);
                if (all)
                    break;
                continue;
            }
        }
        if (clock && out->type.majortype != MEDIATYPE_Subtitle && sample->start >= 0 &&
            sample->start > lastBeat + 2000000) {
            lastBeat = sample->start;
            for (Output* s : subpictureOutputs) {
                auto beat = std::make_shared<MediaSample>();
                beat->start = sample->start;
                if (!s->queue->push(std::move(beat)))
                    return;
            }
        }
        ++delivered[static_cast<std::size_t>(pkt->stream_index)];
        sample->packet = std::shared_ptr<AVPacket>(pkt.release(), ff::PacketFree{});
        if (!out->queue->push(std::move(sample))) {
            if (out->queue->failed()) // that chain broke: the graph was told
                failed = true;
            break;
        }
    }
    if (abort_ || failed)
        return;
    // A file whose header promises much more than its streams hold was cut
    // short. What was read still ends its streams properly; the graph is
    // told how much is missing, so that nothing is lost silently.
    const bool headerDuration = in->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    const REFERENCE_TIME end = stopAt >= 0 ? std::min(stopAt, duration) : duration;
    // The length is the pictures' length: sound read alone from a movie may
    // end well before it without anything missing.
    bool picturesHere = false, picturesInFile = false;
    for (const auto& o : outputs_)
        picturesHere = picturesHere || (o.queue && o.type.isVideo());
    for (unsigned i = 0; i < in->nb_streams; ++i)
        picturesInFile =
            picturesInFile || (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                               !(in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC));
    REFERENCE_TIME missing = 0;
    if (headerDuration && (picturesHere || !picturesInFile) && end > 0 &&
        lastTime + 10000000 < end - (end - startAt) / 10)
        missing = end - lastTime;
    // Containers that count their frames in the header (AVI) tell a cut file
    // by the frames that are missing, even where the length is measured.
    for (const auto& o : outputs_) {
        const AVStream* st = in->streams[o.streamIndex];
        const std::int64_t got = delivered[static_cast<std::size_t>(o.streamIndex)];
        if (o.queue && o.type.isVideo() && startAt == 0 && stopAt < 0 && st->nb_frames > 0 &&
            got < st->nb_frames * 9 / 10 && st->nb_frames - got > 25) {
            const AVRational rate =
                st->avg_frame_rate.num > 0 ? st->avg_frame_rate : AVRational{25, 1};
            missing = std::max(missing, av_rescale_q(st->nb_frames - got, av_inv_q(rate),
                                                     AVRational{1, 10000000}));
        }
    }
    if (missing > 0)
        if (auto g = graph())
            g->notifyEvent(EC_SOURCE_CUT_SHORT, static_cast<std::intptr_t>(missing / 10000),
                           reinterpret_cast<std::intptr_t>(this));
    for (auto& o : outputs_) {
        if (o.queue) {
            o.seeking->position = std::max<REFERENCE_TIME>(
                o.seeking->position.load(), stopAt >= 0 ? std::min(stopAt, duration) : duration);
            o.queue->pushEndOfStream();
        }
    }
}

} // namespace zevlo
