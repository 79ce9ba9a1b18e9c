#pragma once
// Title set information files (VTS_xx_0.IFO) written byte by byte, for cases
// an authoring program does not make: a title whose parts name several
// program chains, exact sector counts, odd stream attributes. The layout is
// the one authoring programs use: the header in sector 0, the part-of-title
// table from sector 1, the program chain table in the sectors after it.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace zevlo::test {

struct IfoCell {
    std::uint32_t firstSector = 0; // first VOBU start sector
    std::uint32_t lastSector = 0;  // last VOBU end sector
};

struct IfoChain {
    int hours = 0, minutes = 0, seconds = 0; // playing time
    std::vector<IfoCell> cells;
    // Entry cell (1-based) of each program; empty: one program per cell.
    std::vector<std::uint8_t> programs;
};

struct IfoTitleSet {
    std::vector<std::array<std::uint8_t, 8>> audio; // attribute records
    std::vector<std::uint16_t> subtitleLanguages;   // code bytes, high first
    std::vector<IfoChain> chains;
    // Per title, the program chain number (1-based) of each part.
    std::vector<std::vector<std::uint16_t>> titles;
};

// The attribute record of an audio stream: format (bits 7..5 of byte 0),
// channels less one (bits 2..0 of byte 1), language code.
std::array<std::uint8_t, 8> AudioRecord(int format, int channelsLess1, const char* language);
std::uint16_t LanguageCode(const char* language);

QByteArray BuildIfo(const IfoTitleSet& set);

// Big-endian patches of an existing file, for damaged variants.
void Put16(QByteArray& data, qsizetype at, std::uint16_t value);
void Put32(QByteArray& data, qsizetype at, std::uint32_t value);
std::uint32_t Get32(const QByteArray& data, qsizetype at);

} // namespace zevlo::test
