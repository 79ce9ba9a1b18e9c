#pragma once
// The byte sources of the installed readers: a local file and a network
// address (http, https).

#include "mediagraph/AsyncReader.h"

namespace zevlo {

// A byte source whose reads fail at once while it is interrupted.
class CInterruptibleBytes : public CByteSource {
public:
    HRESULT read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                 std::int32_t& actual) final;
    void interrupt(bool on) final { interrupted_ = on; }

protected:
    // A read while not interrupted; actual is 0 on entry.
    virtual HRESULT readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                           std::int32_t& actual) = 0;
    bool interrupted() const { return interrupted_.load(); }

private:
    std::atomic<bool> interrupted_{false};
};

// A local file read with pread: no lock, no copy beyond the caller's buffer.
class CFileBytes final : public CInterruptibleBytes {
public:
    ~CFileBytes() override;
    // E_FILE_NOT_FOUND and the like when the file cannot be opened.
    HRESULT open(const std::string& path);
    HRESULT length(std::int64_t& total, std::int64_t& available) override;
    std::string errorText() const override;

protected:
    HRESULT readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                   std::int32_t& actual) override;

private:
    int fd_ = -1;
    std::atomic<int> error_{0};
};

// A network address through FFmpeg's protocols, opened with the first read.
// Seekable when the server tells the length and takes ranges. Every wait
// for the network ends at once when interrupted.
class CNetworkBytes final : public CInterruptibleBytes {
public:
    explicit CNetworkBytes(std::string url) : url_(std::move(url)) {}
    HRESULT length(std::int64_t& total, std::int64_t& available) override;
    std::string errorText() const override;

protected:
    HRESULT readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                   std::int32_t& actual) override;

private:
    struct IOClose {
        void operator()(AVIOContext* io) const { avio_closep(&io); }
    };
    HRESULT connect(); // with mutex_ held
    HRESULT failed(int err);
    static int checkInterrupt(void* opaque);

    std::string url_;
    mutable std::mutex mutex_;
    std::unique_ptr<AVIOContext, IOClose> io_;
    std::int64_t position_ = 0;
    std::string error_;
};

// The byte source for a path or address: the network for http:// and
// https://, the file otherwise. Fails as opening the file fails.
HRESULT OpenByteSource(const std::string& path, std::shared_ptr<CByteSource>& out);
bool IsNetworkAddress(const std::string& path);

} // namespace zevlo
