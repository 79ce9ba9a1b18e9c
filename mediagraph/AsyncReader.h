#pragma once
// Bytes through the reader pin: a byte source (a file, a network address,
// disc sectors), the pull interface over it with queued reads, the output
// pin that offers it, and FFmpeg I/O that reads through any such pin.

#include "mediagraph/BaseFilter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace zevlo {

// What a reader reads from.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // VFW_S_ESTIMATED when the total is not known: then the bytes can only
    // be read in order.
    virtual HRESULT length(std::int64_t& total, std::int64_t& available) = 0;
    // Up to `length` bytes at `position`; actual is 0 at the end.
    virtual HRESULT read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                         std::int32_t& actual) = 0;
    // While on, reads in progress end at once and new ones fail with
    // VFW_E_WRONG_STATE (stop and flush).
    virtual void interrupt(bool on) = 0;
    // Why the last read or length failed, in words.
    virtual std::string errorText() const { return {}; }
};

// The pull interface over a byte source. Queued reads are served in order
// by a thread of the reader's own, started with the first request.
class CAsyncReader final : public IAsyncReader {
public:
    explicit CAsyncReader(std::shared_ptr<CByteSource> source = nullptr);
    ~CAsyncReader() override;
    void setSource(std::shared_ptr<CByteSource> source);
    std::shared_ptr<CByteSource> source() const;

    HRESULT Length(std::int64_t& total, std::int64_t& available) override;
    HRESULT SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                     std::int32_t& actual) override;
    std::int32_t Alignment() const override { return 1; }
    HRESULT QueueRead(const Request& request) override;
    HRESULT WaitForNext(long timeoutMs, Request& done) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    void serve();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::shared_ptr<CByteSource> source_;
    std::deque<Request> queued_, done_;
    bool flushing_ = false;
    bool quit_ = false;
    std::thread worker_;
};

// A reader's output pin: offers a byte stream and the pull interface.
class CAsyncReaderPin final : public CPin, public IAsyncReader {
public:
    CAsyncReaderPin(CBaseFilter* owner, std::string name);
    CAsyncReader& reader() { return reader_; }

    HRESULT Length(std::int64_t& total, std::int64_t& available) override;
    HRESULT SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                     std::int32_t& actual) override;
    std::int32_t Alignment() const override { return reader_.Alignment(); }
    HRESULT QueueRead(const Request& request) override { return reader_.QueueRead(request); }
    HRESULT WaitForNext(long timeoutMs, Request& done) override;
    HRESULT BeginFlush() override { return reader_.BeginFlush(); }
    HRESULT EndFlush() override { return reader_.EndFlush(); }

private:
    // A failed read tells the graph why, through the filter.
    HRESULT reported(HRESULT hr);
    CAsyncReader reader_;
};

// FFmpeg I/O over a pull interface: sequential reads become SyncRead calls
// at the position FFmpeg is at; seekable when the reader knows its length.
// Reads end with AVERROR_EXIT once `abort` is set or the reader flushes.
class CReaderIO {
public:
    CReaderIO(std::shared_ptr<IAsyncReader> reader, const std::atomic<bool>* abort);
    // E_OUTOFMEMORY when FFmpeg's buffers cannot be had.
    HRESULT open();
    AVIOContext* context() const { return io_.get(); }
    bool seekable() const { return seekable_; }
    bool interrupted() const;
    // After a stop: reading goes on (FFmpeg keeps the failure of the
    // interrupted read otherwise).
    void resume();

private:
    static int readPacket(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    std::shared_ptr<IAsyncReader> reader_;
    const std::atomic<bool>* abort_;
    std::int64_t position_ = 0;
    bool seekable_ = false;
    bool flushed_ = false;
    ff::IOPtr io_;
};

} // namespace zevlo
