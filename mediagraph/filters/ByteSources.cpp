/*
 * Supplies the bytes readers take, from a local file or an http or https address. read is the one
 * public read: it fails while interrupted and otherwise calls the derived source's readAt. The
 * file source reads with pread at any offset and keeps the last errno for errorText. The network
 * source opens an FFmpeg I/O context on its first length or read, under mutex_, seeks only when
 * the asked position differs from where the stream stands, and its interrupt callback lets
 * interrupt() end blocking network waits.
 */
#include "ByteSources.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevlo {

// ---------------------------------------------------------------- CInterruptibleBytes

HRESULT CInterruptibleBytes::read(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                                  std::int32_t& actual) {
    // Cleared before the check, so a refused read reports no bytes.
    actual = 0;
    if (interrupted_)
        return VFW_E_WRONG_STATE;
    return readAt(position, length, buffer, actual);
}

// ---------------------------------------------------------------- CFileBytes

CFileBytes::~CFileBytes() {
    if (fd_ >= 0)
        ::close(fd_);
}

HRESULT CFileBytes::open(const std::string& path) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return HResultFromErrno(errno);
    }
    struct stat st {};
    // Opening a directory read-only succeeds, so it is refused here with EISDIR.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        error_ = EISDIR;
        return HResultFromErrno(EISDIR);
    }
    return S_OK;
}

HRESULT CFileBytes::length(std::int64_t& total, std::int64_t& available) {
    struct stat st {};
    if (fd_ < 0)
        return VFW_E_NOT_CONNECTED;
    if (::fstat(fd_, &st) != 0) {
        error_ = errno;
        return HResultFromErrno(errno);
    }
    total = available = st.st_size;
    return S_OK;
}

HRESULT CFileBytes::readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                           std::int32_t& actual) {
    if (fd_ < 0)
        return VFW_E_NOT_CONNECTED;
    for (;;) {
        // pread takes the position itself, so concurrent reads share the descriptor without a
        // seek; a short count, or 0 at end of file, is success.
        const ssize_t n = ::pread(fd_, buffer, static_cast<std::size_t>(length), position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = errno;
            return HResultFromErrno(errno);
        }
        actual = static_cast<std::int32_t>(n);
        return S_OK;
    }
}

std::string CFileBytes::errorText() const {
    const int e = error_;
    return e ? std::strerror(e) : std::string();
}

// ---------------------------------------------------------------- CNetworkBytes

int CNetworkBytes::checkInterrupt(void* opaque) {
    // FFmpeg polls this in blocking operations; non-zero makes them fail with AVERROR_EXIT.
    return static_cast<CNetworkBytes*>(opaque)->interrupted() ? 1 : 0;
}

HRESULT CNetworkBytes::failed(int err) {
    error_ = ff::ErrorText(err);
    // AVERROR_EXIT comes from the interrupt callback, so it maps to the same code as a read
    // refused while interrupted.
    if (err == AVERROR_EXIT)
        return VFW_E_WRONG_STATE;
    return err == AVERROR(ENOENT) || err == AVERROR_HTTP_NOT_FOUND ? E_FILE_NOT_FOUND
                                                                   : VFW_E_NOT_FOUND;
}

HRESULT CNetworkBytes::connect() {
    // A failed connect leaves io_ empty, so the next call tries again.
    if (io_)
        return S_OK;
    const AVIOInterruptCB cb{&CNetworkBytes::checkInterrupt, this};
    AVIOContext* raw = nullptr;
    const int ret = avio_open2(&raw, url_.c_str(), AVIO_FLAG_READ, &cb, nullptr);
    if (ret < 0)
        return failed(ret);
    io_.reset(raw);
    position_ = 0;
    return S_OK;
}

HRESULT CNetworkBytes::length(std::int64_t& total, std::int64_t& available) {
    std::lock_guard lock(mutex_);
    const HRESULT hr = connect();
    if (FAILED(hr))
        return hr;
    const std::int64_t size = avio_size(io_.get());
    // available is how far the stream has been read; total is negative when the size is unknown.
    available = position_;
    total = size;
    if (size >= 0 && (io_->seekable & AVIO_SEEKABLE_NORMAL)) {
        available = size;
        return S_OK;
    }
    return VFW_S_ESTIMATED;
}

HRESULT CNetworkBytes::readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                              std::int32_t& actual) {
    std::lock_guard lock(mutex_);
    HRESULT hr = connect();
    if (FAILED(hr))
        return hr;
    // Consecutive reads skip the seek: after 4096 bytes from 0, a read at 4096 goes straight on.
    if (position != position_) {
        const std::int64_t at = avio_seek(io_.get(), position, SEEK_SET);
        if (at < 0)
            return failed(static_cast<int>(at));
        position_ = at;
    }
    const int n = avio_read_partial(io_.get(), buffer, length);
    // End of stream is success with actual left at 0.
    if (n == AVERROR_EOF || n == 0)
        return S_OK;
    if (n < 0)
        return failed(n);
    actual = n;
    position_ += n;
    return S_OK;
}

std::string CNetworkBytes::errorText() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// ---------------------------------------------------------------- helpers

bool IsNetworkAddress(const std::string& path) {
    // rfind from 0 matches only a prefix, and case-sensitively.
    return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
}

HRESULT OpenByteSource(const std::string& path, std::shared_ptr<CByteSource>& out) {
    out.reset();
    if (path.empty())
        return E_INVALIDARG;
    if (IsNetworkAddress(path)) {
        out = std::make_shared<CNetworkBytes>(path);
        return S_OK;
    }
    auto file = std::make_shared<CFileBytes>();
    const HRESULT hr = file->open(path);
    if (FAILED(hr))
        return hr;
    out = std::move(file);
    return S_OK;
}

} // namespace zevlo
