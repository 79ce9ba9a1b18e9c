/*
 * Builds a title set IFO image in memory for tests: big-endian writers that grow the buffer with
 * zeros as they go, small record encoders, and BuildIfo, which lays out the header, a
 * part-of-title table starting at sector 1, and a program chain table in the next free whole
 * sector. Offsets inside each table are relative to that table's start, and the result is padded
 * to whole 2048-byte sectors.
 */
#include "IfoBuilder.h"

namespace zevlo::test {

namespace {

constexpr qsizetype kSector = 2048;

// Two decimal digits in two nibbles: 25 gives 0x25. Values above 99 do not fit.
std::uint8_t bcd(int value) {
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

// Grows with zero bytes only; never shrinks.
void ensure(QByteArray& data, qsizetype size) {
    if (data.size() < size)
        data.append(size - data.size(), '\0');
}

} // namespace

// Most significant byte first, growing the buffer as needed; Put32 is two such halves.
void Put16(QByteArray& data, qsizetype at, std::uint16_t value) {
    ensure(data, at + 2);
    data[at] = static_cast<char>(value >> 8);
    data[at + 1] = static_cast<char>(value);
}

void Put32(QByteArray& data, qsizetype at, std::uint32_t value) {
    Put16(data, at, static_cast<std::uint16_t>(value >> 16));
    Put16(data, at + 2, static_cast<std::uint16_t>(value));
}

// Reads four bytes big-endian without bounds checks; at + 4 must lie inside data.
std::uint32_t Get32(const QByteArray& data, qsizetype at) {
    std::uint32_t v = 0;
    for (qsizetype i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(data[at + i]);
    return v;
}

// Two ASCII letters as one big-endian word: "de" gives 'd' << 8 | 'e'.
std::uint16_t LanguageCode(const char* language) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(language[0]) << 8) |
                                      static_cast<std::uint8_t>(language[1]));
}

std::array<std::uint8_t, 8> AudioRecord(int format, int channelsLess1, const char* language) {
    std::array<std::uint8_t, 8> r{};
    r[0] = static_cast<std::uint8_t>((format << 5) | 0x04); // a language is given
    r[1] = static_cast<std::uint8_t>(channelsLess1 & 7);
    r[2] = static_cast<std::uint8_t>(language[0]);
    r[3] = static_cast<std::uint8_t>(language[1]);
    return r;
}

QByteArray BuildIfo(const IfoTitleSet& set) {
    QByteArray data(kSector, '\0');
    data.replace(0, 12, "DVDVIDEO-VTS");
    Put32(data, 0xC8, 1); // part-of-title table; the program chain table follows it

    // Audio count at 0x202, then one 8-byte record per stream from 0x204.
    Put16(data, 0x202, static_cast<std::uint16_t>(set.audio.size()));
    for (std::size_t i = 0; i < set.audio.size(); ++i)
        for (std::size_t b = 0; b < 8; ++b)
            data[0x204 + static_cast<qsizetype>(8 * i + b)] = static_cast<char>(set.audio[i][b]);
    Put16(data, 0x254, static_cast<std::uint16_t>(set.subtitleLanguages.size()));
    // Subtitle streams take 6 bytes each from 0x256, with the language code in bytes 2 and 3 of
    // each.
    for (std::size_t i = 0; i < set.subtitleLanguages.size(); ++i)
        Put16(data, 0x256 + static_cast<qsizetype>(6 * i) + 2, set.subtitleLanguages[i]);

    // Part-of-title table: count, end address (its last byte), offsets, parts.
    const qsizetype ptt = kSector;
    // Titles' offsets start after the 8-byte head and one 4-byte offset per title. Titles of 2 and
    // 1 parts give offsets 16 and 24, parts at 16, 20 and 24, at 28 and an end address of 27.
    qsizetype at = 8 + 4 * static_cast<qsizetype>(set.titles.size());
    Put16(data, ptt, static_cast<std::uint16_t>(set.titles.size()));
    for (std::size_t j = 0; j < set.titles.size(); ++j) {
        Put32(data, ptt + 8 + 4 * static_cast<qsizetype>(j), static_cast<std::uint32_t>(at));
        for (std::size_t k = 0; k < set.titles[j].size(); ++k) {
            Put16(data, ptt + at, set.titles[j][k]);
            Put16(data, ptt + at + 2, static_cast<std::uint16_t>(k + 1));
            at += 4;
        }
    }
    Put32(data, ptt + 4, static_cast<std::uint32_t>(at - 1));

    // Program chain table: count, end address, search pointers, chains.
    const qsizetype pgcit = (ptt + at + kSector - 1) / kSector * kSector;
    Put32(data, 0xCC, static_cast<std::uint32_t>(pgcit / kSector));
    ensure(data, pgcit + 8);
    Put16(data, pgcit, static_cast<std::uint16_t>(set.chains.size()));
    // Chains start after the 8-byte head and one 8-byte search pointer per chain.
    at = 8 + 8 * static_cast<qsizetype>(set.chains.size());
    for (std::size_t k = 0; k < set.chains.size(); ++k) {
        const IfoChain& c = set.chains[k];
        std::vector<std::uint8_t> programs = c.programs;
        // No programs given means one program per cell, program i starting at cell i.
        if (programs.empty())
            for (std::size_t i = 0; i < c.cells.size(); ++i)
                programs.push_back(static_cast<std::uint8_t>(i + 1));
        const qsizetype p = pgcit + at;
        Put32(data, pgcit + 8 + 8 * static_cast<qsizetype>(k), 0x81000000u); // entry chain
        Put32(data, pgcit + 8 + 8 * static_cast<qsizetype>(k) + 4, static_cast<std::uint32_t>(at));
        ensure(data, p + 0xEC);
        data[p + 2] = static_cast<char>(programs.size());
        data[p + 3] = static_cast<char>(c.cells.size());
        data[p + 4] = static_cast<char>(bcd(c.hours));
        data[p + 5] = static_cast<char>(bcd(c.minutes));
        data[p + 6] = static_cast<char>(bcd(c.seconds));
        data[p + 7] = static_cast<char>(0x40); // 25 frames a second, frame 0
        const qsizetype map = 0xEC;
        // The cell table follows the program map, whose length is rounded up to even: 3 programs
        // put cells at 0xEC + 4.
        const qsizetype cells = map + ((static_cast<qsizetype>(programs.size()) + 1) & ~1);
        Put16(data, p + 0xE6, static_cast<std::uint16_t>(map));
        Put16(data, p + 0xE8, static_cast<std::uint16_t>(cells));
        for (std::size_t i = 0; i < programs.size(); ++i) {
            ensure(data, p + map + static_cast<qsizetype>(i) + 1);
            data[p + map + static_cast<qsizetype>(i)] = static_cast<char>(programs[i]);
        }
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            // Each cell record is 24 bytes with its first sector at +8 and its last at +20.
            const qsizetype r = p + cells + 24 * static_cast<qsizetype>(i);
            ensure(data, r + 24);
            Put32(data, r + 8, c.cells[i].firstSector);
            Put32(data, r + 20, c.cells[i].lastSector);
        }
        // The next chain starts right after this chain's cell table, expressed relative to the
        // table start.
        at = cells + 24 * static_cast<qsizetype>(c.cells.size()) + (p - pgcit);
    }
    Put32(data, pgcit + 4, static_cast<std::uint32_t>(at - 1));
    // Pads the image to a whole number of sectors.
    ensure(data, (data.size() + kSector - 1) / kSector * kSector);
    return data;
}

} // namespace zevlo::test
