#pragma once
// The bytes of a Video DVD title: the sector ranges of the title, in playing
// order, read from its title set's VOB files. The disc numbers a title set's
// sectors on across its parts VTS_xx_1.VOB ... VTS_xx_9.VOB, each part taking
// up where the one before ends; the ranges are in those numbers.

#include "mediagraph/filters/ByteSources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zevlo {

class CDvdSectorBytes final : public CInterruptibleBytes {
public:
    static constexpr std::int64_t kSectorSize = 2048;

    ~CDvdSectorBytes() override;

    // The title set's parts: pattern names them with a "?" for the part
    // number (".../VTS_01_?.VOB"). Part 1 must be there; the parts after it
    // are taken up to the first one missing. E_FILE_NOT_FOUND and the like
    // when part 1 cannot be opened, E_INVALIDARG without a "?".
    HRESULT open(const std::string& pattern);
    // The same for parts that lie inside one file (a disc image): each
    // part's offset and size in bytes, in part order.
    HRESULT openImage(const std::string& image,
                      const std::vector<std::pair<std::int64_t, std::int64_t>>& parts);
    // Appends the sectors first .. last (both included) to the title. A range
    // that runs backwards or below sector 0 holds nothing; sectors past the
    // last part are not there.
    HRESULT addRange(std::int32_t firstSector, std::int32_t lastSector);

    // The title's bytes: its ranges one after the other.
    HRESULT length(std::int64_t& total, std::int64_t& available) override;
    std::string errorText() const override;

    // How many sectors the parts hold together.
    std::int64_t sectorCount() const { return sectors_; }

protected:
    HRESULT readAt(std::int64_t position, std::int32_t length, std::uint8_t* buffer,
                   std::int32_t& actual) override;

private:
    struct Part {
        int fd = -1;
        std::int64_t firstSector = 0; // where the part takes up
        std::int64_t bytes = 0;
        std::int64_t fileOffset = 0; // where the part begins in its file
    };
    struct Span {
        std::int64_t titleOffset = 0; // where the span begins in the title's bytes
        std::int64_t diskOffset = 0;  // its first byte in the parts' numbering
        std::int64_t bytes = 0;
    };
    void close();
    // Reads up to length bytes at offset of the parts' numbering, within one part.
    HRESULT readParts(std::int64_t offset, std::int32_t length, std::uint8_t* buffer,
                      std::int32_t& actual);

    std::vector<Part> parts_;
    std::vector<Span> spans_;
    std::int64_t sectors_ = 0;
    std::int64_t total_ = 0;
    std::atomic<int> error_{0};
};

} // namespace zevlo
