/*
 * Presents a title as one byte stream over the title set's VOB parts. open or openImage fills
 * parts_: one descriptor per part, with its first sector in a numbering that runs across all
 * parts, its byte length and its offset in the file. addRange appends spans_ that map consecutive
 * title offsets to offsets in that joint numbering. readAt walks the spans and hands each piece to
 * readParts, which preads from the one part that holds it. Parts must be opened before ranges are
 * added or bytes read; close drops both lists.
 */
#include "DvdSectorBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevlo {

namespace {
// A title set has at most nine VOB files for its titles.
constexpr int kMaxParts = 9;
} // namespace

CDvdSectorBytes::~CDvdSectorBytes() {
    close();
}

void CDvdSectorBytes::close() {
    for (Part& p : parts_)
        if (p.fd >= 0)
            ::close(p.fd);
    parts_.clear();
    spans_.clear();
    sectors_ = total_ = 0;
}

HRESULT CDvdSectorBytes::open(const std::string& pattern) {
    close();
    // Only the last "?" is replaced by the digits 1 to 9.
    const std::size_t mark = pattern.rfind('?');
    if (mark == std::string::npos)
        return E_INVALIDARG;
    for (int n = 1; n <= kMaxParts; ++n) {
        std::string path = pattern;
        path[mark] = static_cast<char>('0' + n);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        const int err = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : 0;
        if (err != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            // A missing first part fails the open; a missing later part ends the list, so parts
            // must be numbered without gaps from 1.
            if (n > 1)
                break; // the parts end here
            // A first part that opens but is not a regular file carries no errno, so it reports
            // EISDIR.
            error_ = err ? err : EISDIR;
            return HResultFromErrno(error_);
        }
        // A part holds whole sectors; a broken one at the end of a part that
        // others follow has no number and is left out.
        const std::int64_t sectors = st.st_size / kSectorSize;
        // When another part follows, the previous part's trailing partial sector is dropped. A
        // part of 3 sectors plus 100 bytes keeps 3 sectors, so every part starts exactly at
        // firstSector * kSectorSize.
        if (!parts_.empty())
            parts_.back().bytes = (parts_.back().bytes / kSectorSize) * kSectorSize;
        parts_.push_back({fd, sectors_, st.st_size});
        sectors_ += sectors;
    }
    // The last part's broken sector can still be read to its end.
    if (!parts_.empty() && parts_.back().bytes % kSectorSize != 0)
        ++sectors_;
    return S_OK;
}

HRESULT
CDvdSectorBytes::openImage(const std::string& image,
                           const std::vector<std::pair<std::int64_t, std::int64_t>>& parts) {
    close();
    if (parts.empty())
        return E_INVALIDARG;
    for (const auto& [offset, bytes] : parts) {
        // Each part gets its own descriptor on the same image, read at that part's offset.
        const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = errno;
            // Releases the descriptors already opened before reporting the error.
            close();
            return HResultFromErrno(error_);
        }
        if (!parts_.empty())
            parts_.back().bytes = (parts_.back().bytes / kSectorSize) * kSectorSize;
        parts_.push_back({fd, sectors_, bytes, offset});
        sectors_ += bytes / kSectorSize;
    }
    if (parts_.back().bytes % kSectorSize != 0)
        ++sectors_;
    return S_OK;
}

HRESULT CDvdSectorBytes::addRange(std::int32_t firstSector, std::int32_t lastSector) {
    if (parts_.empty())
        return VFW_E_NOT_CONNECTED;
    if (firstSector < 0 || lastSector < firstSector)
        return E_INVALIDARG;
    if (firstSector >= sectors_)
        return S_FALSE; // none of it is there
    // Sectors past the end are dropped, and S_FALSE then reports that the range was cut.
    const std::int64_t last = std::min<std::int64_t>(lastSector, sectors_ - 1);
    const std::int64_t diskOffset = firstSector * kSectorSize;
    const Part& lastPart = parts_.back();
    // The end is also held to the last part's real end. A range that takes in a partial final
    // sector gets only that sector's bytes.
    const std::int64_t diskEnd =
        std::min((last + 1) * kSectorSize, lastPart.firstSector * kSectorSize + lastPart.bytes);
    // Spans follow in call order and are contiguous in title offsets. After ranges 10..19 and
    // 40..49, the second span starts at 10 * kSectorSize.
    spans_.push_back({total_, diskOffset, diskEnd - diskOffset});
    total_ += diskEnd - diskOffset;
    return last == lastSector ? S_OK : S_FALSE;
}

HRESULT CDvdSectorBytes::length(std::int64_t& total, std::int64_t& available) {
    if (parts_.empty())
        return VFW_E_NOT_CONNECTED;
    total = available = total_;
    return S_OK;
}

HRESULT CDvdSectorBytes::readParts(std::int64_t offset, std::int32_t length, std::uint8_t* buffer,
                                   std::int32_t& actual) {
    actual = 0;
    // The last part that begins at or before the offset.
    auto it =
        std::upper_bound(parts_.begin(), parts_.end(), offset, [](std::int64_t o, const Part& p) {
            return o < p.firstSector * kSectorSize;
        });
    if (it == parts_.begin())
        return S_OK;
    const Part& part = *std::prev(it);
    const std::int64_t within = offset - part.firstSector * kSectorSize;
    // Offsets in a dropped partial sector, or past the last part, read 0 bytes.
    if (within >= part.bytes)
        return S_OK;
    // The read stops at the part's end; readAt asks again for the rest from the next part.
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(length, part.bytes - within));
    for (;;) {
        // An interrupted pread is retried; a short read is passed back as it is.
        const ssize_t n = ::pread(part.fd, buffer, wanted, part.fileOffset + within);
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

HRESULT CDvdSectorBytes::readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                                std::int32_t& actual) {
    if (parts_.empty())
        return VFW_E_NOT_CONNECTED;
    if (position < 0 || length < 0)
        return E_INVALIDARG;
    auto span = std::upper_bound(spans_.begin(), spans_.end(), position,
                                 [](std::int64_t p, const Span& s) { return p < s.titleOffset; });
    // With no spans, or a position before the first span, nothing is read and S_OK is returned.
    if (span == spans_.begin())
        return S_OK;
    --span;
    while (actual < length && span != spans_.end() && !interrupted()) {
        const std::int64_t within = position - span->titleOffset;
        // Because spans are contiguous, a position past this span's end lands at the start of the
        // next span.
        if (within >= span->bytes) {
            ++span;
            continue;
        }
        const auto chunk = static_cast<std::int32_t>(
            std::min<std::int64_t>(length - actual, span->bytes - within));
        std::int32_t got = 0;
        const HRESULT hr = readParts(span->diskOffset + within, chunk, buffer + actual, got);
        if (FAILED(hr))
            return hr;
        // A read that returns nothing ends the loop with the bytes gathered so far and S_OK.
        if (got == 0)
            break; // a part is shorter than when it was opened
        actual += got;
        position += got;
    }
    return S_OK;
}

std::string CDvdSectorBytes::errorText() const {
    // This is the last errno recorded by an open or read; it is empty when none was recorded.
    const int e = error_;
    return e ? std::strerror(e) : std::string();
}

} // namespace zevlo
