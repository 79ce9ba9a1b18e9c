/*
 * Serves reads from a byte source: CAsyncReader holds the source under one mutex, answers
 * synchronous reads by looping over the source, and queues asynchronous requests for a worker
 * thread that it starts on the first request. Finished requests collect in a second queue that
 * WaitForNext empties. BeginFlush and EndFlush switch every path into and out of a state where
 * reads are refused. CAsyncReaderPin passes each call to its reader and reports failures to its
 * filter. CReaderIO turns FFmpeg's read and seek callbacks into Length and SyncRead calls on any
 * pull interface.
 */
#include "AsyncReader.h"

#include <chrono>

namespace zevlo {

// ---------------------------------------------------------------- CAsyncReader

CAsyncReader::CAsyncReader(std::shared_ptr<CByteSource> source) : source_(std::move(source)) {}

// quit_ is set under the lock so that serve's wait predicate sees it. The source is interrupted
// before the join so that a read blocking on the worker thread returns first.
CAsyncReader::~CAsyncReader() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    // source() takes mutex_ itself, so it is called only after the block above has released the
    // lock.
    if (auto s = source())
        s->interrupt(true);
    cv_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// Reads already running keep the old source through their own copy of the pointer.
void CAsyncReader::setSource(std::shared_ptr<CByteSource> source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

std::shared_ptr<CByteSource> CAsyncReader::source() const {
    std::lock_guard lock(mutex_);
    return source_;
}

HRESULT CAsyncReader::Length(std::int64_t& total, std::int64_t& available) {
    auto s = source();
    // Both outputs are zeroed first, so an unconnected reader answers 0 and 0 with
    // VFW_E_NOT_CONNECTED.
    total = available = 0;
    return s ? s->length(total, available) : VFW_E_NOT_CONNECTED;
}

HRESULT CAsyncReader::SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                               std::int32_t& actual) {
    actual = 0;
    if (position < 0 || length < 0 || (!buffer && length > 0))
        return E_INVALIDARG;
    // The source is copied under the lock and read outside it, so a slow read does not block
    // QueueRead, WaitForNext or a flush.
    std::shared_ptr<CByteSource> s;
    {
        std::lock_guard lock(mutex_);
        if (flushing_)
            return VFW_E_WRONG_STATE;
        s = source_;
    }
    if (!s)
        return VFW_E_NOT_CONNECTED;
    // A source answers what it has at hand; a full request reads on.
    while (actual < length) {
        std::int32_t got = 0;
        const HRESULT hr = s->read(position + actual, length - actual, buffer + actual, got);
        if (FAILED(hr))
            return hr;
        if (got <= 0)
            break;
        actual += got;
    }
    // A short read at the end is S_FALSE. For example, a request for 100 bytes where the source
    // gives 60 and then 0 leaves actual at 60.
    return actual == length ? S_OK : S_FALSE;
}

// Requests are refused while flushing. The worker thread is made only once, when the first request
// arrives.
HRESULT CAsyncReader::QueueRead(const Request& request) {
    if (request.position < 0 || request.length < 0 || (!request.buffer && request.length > 0))
        return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (flushing_)
        return VFW_E_WRONG_STATE;
    if (!source_)
        return VFW_E_NOT_CONNECTED;
    queued_.push_back(request);
    if (!worker_.joinable())
        worker_ = std::thread([this] { serve(); });
    cv_.notify_all();
    return S_OK;
}

// The lock is dropped for each SyncRead, and SyncRead takes mutex_ briefly itself. The predicate
// leaves queued requests alone while flushing, so WaitForNext can hand them back as cancelled.
void CAsyncReader::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return quit_ || (!queued_.empty() && !flushing_); });
        if (quit_)
            return;
        Request r = queued_.front();
        queued_.pop_front();
        lock.unlock();
        r.result = SyncRead(r.position, r.length, r.buffer, r.actual);
        lock.lock();
        done_.push_back(r);
        cv_.notify_all();
    }
}

// A negative timeout counts as 0, and E_ABORT means nothing arrived in time. A finished read
// returns S_OK even when done.result holds another failure; only VFW_E_WRONG_STATE is passed up.
HRESULT CAsyncReader::WaitForNext(long timeoutMs, Request& done) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return !done_.empty() || (flushing_ && !queued_.empty()); };
    if (!cv_.wait_for(lock, std::chrono::milliseconds(std::max<long>(0, timeoutMs)), ready))
        return E_ABORT;
    if (!done_.empty()) {
        done = done_.front();
        done_.pop_front();
        return done.result == VFW_E_WRONG_STATE ? VFW_E_WRONG_STATE : S_OK;
    }
    // Flushing: a request that was never read comes back cancelled.
    done = queued_.front();
    queued_.pop_front();
    done.actual = 0;
    done.result = VFW_E_WRONG_STATE;
    return VFW_E_WRONG_STATE;
}

// flushing_ is set before the source is interrupted, so a SyncRead starting in between is already
// refused. The notify wakes WaitForNext to drain the queue.
HRESULT CAsyncReader::BeginFlush() {
    std::shared_ptr<CByteSource> s;
    {
        std::lock_guard lock(mutex_);
        flushing_ = true;
        s = source_;
    }
    if (s)
        s->interrupt(true);
    cv_.notify_all();
    return S_OK;
}

// Requests still queued and not yet handed back are served by the worker again after the notify.
HRESULT CAsyncReader::EndFlush() {
    std::shared_ptr<CByteSource> s;
    {
        std::lock_guard lock(mutex_);
        flushing_ = false;
        s = source_;
    }
    if (s)
        s->interrupt(false);
    cv_.notify_all();
    return S_OK;
}

// ---------------------------------------------------------------- CAsyncReaderPin

CAsyncReaderPin::CAsyncReaderPin(CBaseFilter* owner, std::string name)
    : CPin(owner, PinDirection::Output, std::move(name)) {}

// VFW_E_WRONG_STATE is the answer to a stop or flush, so it is not reported. The source's own text
// is preferred over the generic one.
HRESULT CAsyncReaderPin::reported(HRESULT hr) {
    if (FAILED(hr) && hr != VFW_E_WRONG_STATE) {
        auto s = reader_.source();
        const std::string text = s ? s->errorText() : std::string();
        filter()->reportError(text.empty() ? ResultText(hr) : text);
    }
    return hr;
}

HRESULT CAsyncReaderPin::Length(std::int64_t& total, std::int64_t& available) {
    return reported(reader_.Length(total, available));
}

HRESULT CAsyncReaderPin::SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                                  std::int32_t& actual) {
    return reported(reader_.SyncRead(position, length, buffer, actual));
}

HRESULT CAsyncReaderPin::WaitForNext(long timeoutMs, Request& done) {
    // Only a successful wait leaves a finished request in done, so only then is its result
    // reported. The caller still gets the wait's own result.
    const HRESULT hr = reader_.WaitForNext(timeoutMs, done);
    if (SUCCEEDED(hr))
        reported(done.result);
    return hr;
}

// ---------------------------------------------------------------- CReaderIO

CReaderIO::CReaderIO(std::shared_ptr<IAsyncReader> reader, const std::atomic<bool>* abort)
    : reader_(std::move(reader)), abort_(abort) {}

HRESULT CReaderIO::open() {
    if (!reader_)
        return VFW_E_NOT_CONNECTED;
    std::int64_t total = 0, available = 0;
    const HRESULT hr = reader_->Length(total, available);
    if (FAILED(hr))
        return hr;
    // VFW_S_ESTIMATED also succeeds but is not S_OK, so a source of unknown length makes FFmpeg
    // read in order only.
    seekable_ = hr == S_OK && total >= 0;
    // Large enough that a plain file is read in few calls, as FFmpeg's own
    // file reading does.
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (!buffer)
        return E_OUTOFMEMORY;
    // The write flag is 0 and no write callback is given, so the context only reads.
    io_.reset(avio_alloc_context(buffer, kBuffer, 0, this, &CReaderIO::readPacket, nullptr,
                                 &CReaderIO::seek));
    if (!io_) {
        // The buffer is freed here only because no context took it.
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    io_->seekable = seekable_ ? AVIO_SEEKABLE_NORMAL : 0;
    position_ = 0;
    return S_OK;
}

bool CReaderIO::interrupted() const {
    return flushed_ || (abort_ && abort_->load());
}

// FFmpeg keeps error and eof_reached from the interrupted read, and they must be cleared before it
// reads again.
void CReaderIO::resume() {
    flushed_ = false;
    if (io_) {
        io_->error = 0;
        io_->eof_reached = 0;
    }
}

int CReaderIO::readPacket(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<CReaderIO*>(opaque);
    // The abort flag is checked before every read, so a set flag stops FFmpeg without touching the
    // reader.
    if (self->abort_ && self->abort_->load())
        return AVERROR_EXIT;
    std::int32_t actual = 0;
    // A short S_FALSE read at the end still returns its byte count. The next call then gets 0
    // bytes and ends with AVERROR_EOF.
    const HRESULT hr = self->reader_->SyncRead(self->position_, size, buf, actual);
    if (hr == VFW_E_WRONG_STATE) {
        self->flushed_ = true;
        return AVERROR_EXIT;
    }
    self->flushed_ = false;
    if (FAILED(hr))
        return AVERROR(EIO);
    if (actual <= 0)
        return AVERROR_EOF;
    self->position_ += actual;
    return actual;
}

std::int64_t CReaderIO::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<CReaderIO*>(opaque);
    std::int64_t total = -1, available = 0;
    // The length is asked only for AVSEEK_SIZE and SEEK_END, and only an S_OK answer counts. An
    // estimated length makes both answer ENOSYS.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE || (whence & ~AVSEEK_FORCE) == SEEK_END) {
        if (self->reader_->Length(total, available) != S_OK)
            total = -1;
    }
    // For example, with a total of 1000, SEEK_END at -10 gives 990, and SEEK_CUR at +20 from
    // position 500 gives 520.
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return total >= 0 ? total : AVERROR(ENOSYS);
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = self->position_ + offset;
        break;
    case SEEK_END:
        if (total < 0)
            return AVERROR(ENOSYS);
        to = total + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    // A reader that cannot seek still reads forward from here on; the
    // position is checked when the bytes are asked for.
    self->position_ = to;
    return to;
}

} // namespace zevlo
