#include "VideoTs.h"

#include "flickport/devices/dvd/DvdLanguages.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace zevlo {

namespace {

constexpr std::uint64_t kSectorSize = 2048;
// Information files are a few hundred kilobytes at most; bytes beyond this
// are not read and count as outside the file.
constexpr qint64 kMaxIfoSize = 16 << 20;
constexpr int kMaxTitleSets = 99;
// The title set header has room for this many stream attribute records; a
// larger count names records that do not exist.
constexpr std::uint32_t kMaxAudioStreams = 8;
constexpr std::uint32_t kMaxSubpictureStreams = 32;
// A title set has at most 99 titles and a title at most 999 parts; more is
// damage, and walking it would only cost time.
constexpr std::uint32_t kMaxTitlesPerSet = 99;
constexpr std::uint64_t kMaxPartsPerTitle = 999;
// Titles shorter than this are menus' stills and similar, not worth offering.
constexpr std::uint64_t kMinTitleSectors = 100;

// Offsets within the title set header (VTSI_MAT).
constexpr std::uint64_t kPartOfTitleTable = 0xC8;  // sector of VTS_PTT_SRPT
constexpr std::uint64_t kProgramChainTable = 0xCC; // sector of VTS_PGCIT
constexpr std::uint64_t kAudioAttributes = 0x200;  // video attributes, count, records
constexpr std::uint64_t kSubpictureAttributes = 0x254;
// Offsets within a program chain.
constexpr std::uint64_t kChainProgramMap = 0xE6;
constexpr std::uint64_t kChainCellTable = 0xE8;
constexpr std::uint64_t kCellRecordSize = 24;

// Big-endian numbers of the file, read only where the file has them; a read
// outside it answers false and notes that the file is cut short.
class IfoBytes {
public:
    explicit IfoBytes(const QByteArray& data)
        : data_(reinterpret_cast<const std::uint8_t*>(data.constData())),
          size_(static_cast<std::uint64_t>(data.size())) {}

    bool cutShort() const { return cutShort_; }

    bool read(std::uint64_t at, int bytes, std::uint32_t& value) {
        if (at > size_ || static_cast<std::uint64_t>(bytes) > size_ - at) {
            cutShort_ = true;
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data_[at + static_cast<std::uint64_t>(i)];
        return true;
    }
    bool u8(std::uint64_t at, std::uint32_t& value) { return read(at, 1, value); }
    bool u16(std::uint64_t at, std::uint32_t& value) { return read(at, 2, value); }
    bool u32(std::uint64_t at, std::uint32_t& value) { return read(at, 4, value); }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
    bool cutShort_ = false;
};

int bcd(std::uint32_t byte) {
    return static_cast<int>((byte & 0x0F) + 10 * (byte >> 4));
}

struct Chain {
    CSectorRange range;
    std::int32_t seconds = 0;
    bool usable = false; // its sectors could be read and make sense
};

// The k-th program chain of the table at tableAt: from the first cell of
// its first program to the end of its last cell.
Chain readChain(IfoBytes& f, std::uint64_t tableAt, std::uint32_t k) {
    Chain chain;
    std::uint32_t offset = 0;
    if (!f.u32(tableAt + 8 * std::uint64_t{k} + 12, offset))
        return chain;
    const std::uint64_t p = tableAt + offset;
    std::uint32_t programs = 0, cells = 0, hours = 0, minutes = 0, seconds = 0;
    if (!f.u8(p + 2, programs) || !f.u8(p + 3, cells) || !f.u8(p + 4, hours) ||
        !f.u8(p + 5, minutes) || !f.u8(p + 6, seconds))
        return chain;
    chain.seconds = (bcd(hours) * 60 + bcd(minutes)) * 60 + bcd(seconds);

    std::uint32_t mapOffset = 0, cellOffset = 0;
    if (!f.u16(p + kChainProgramMap, mapOffset) || !f.u16(p + kChainCellTable, cellOffset))
        return chain;
    if (programs == 0)
        return chain; // nothing to play
    std::uint32_t firstCell = 0, lastEntryCell = 0;
    if (!f.u8(p + mapOffset, firstCell) || !f.u8(p + mapOffset + programs - 1, lastEntryCell))
        return chain;
    // Entry cells count from 1 and ascend with the programs.
    if (firstCell < 1 || lastEntryCell < firstCell || lastEntryCell > cells)
        return chain;

    const std::uint64_t cellTable = p + cellOffset;
    std::uint32_t first = 0;
    if (!f.u32(cellTable + (firstCell - 1) * kCellRecordSize + 8, first))
        return chain;
    // The last program runs to the chain's last cell, not only its entry cell.
    std::uint32_t last = 0;
    for (std::uint32_t c = firstCell; c <= cells; ++c) {
        std::uint32_t end = 0;
        if (!f.u32(cellTable + (c - 1) * kCellRecordSize + 20, end))
            return chain;
        last = std::max(last, end);
    }
    constexpr auto kMaxSector =
        static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (first > kMaxSector || last > kMaxSector || last < first)
        return chain;
    chain.range = {static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    chain.usable = true;
    return chain;
}

void readStreams(IfoBytes& f, CTitleSetInfo& set) {
    std::uint32_t count = 0;
    if (f.u16(kAudioAttributes + 2, count)) {
        count = std::min(count, kMaxAudioStreams);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::array<std::uint8_t, 8> record{};
            bool whole = true;
            for (std::uint32_t b = 0; b < record.size() && whole; ++b) {
                std::uint32_t v = 0;
                whole = f.u8(kAudioAttributes + 4 + 8 * i + b, v);
                record[b] = static_cast<std::uint8_t>(v);
            }
            if (!whole)
                break;
            set.audioStreams << DvdAudioDescription(record);
        }
    }
    if (f.u16(kSubpictureAttributes, count)) {
        count = std::min(count, kMaxSubpictureStreams);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t language = 0;
            if (!f.u16(kSubpictureAttributes + 2 + 6 * i + 2, language))
                break;
            set.subtitleStreams << DvdLanguageName(static_cast<std::uint8_t>(language >> 8),
                                                   static_cast<std::uint8_t>(language));
        }
    }
}

// The program chain table, each chain read when a title first names it: a
// chain no title names cannot spoil the set, however damaged it is.
class ChainTable {
public:
    explicit ChainTable(IfoBytes& f) : f_(f) {
        std::uint32_t sector = 0, count = 0;
        if (f.u32(kProgramChainTable, sector) && f.u16(sector * kSectorSize, count)) {
            at_ = sector * kSectorSize;
            chains_.resize(count);
        }
    }
    // Chain g (1-based); null when the table has no such chain.
    const Chain* get(std::uint32_t g) {
        if (g == 0 || g > chains_.size())
            return nullptr;
        std::optional<Chain>& chain = chains_[g - 1];
        if (!chain)
            chain = readChain(f_, at_, g - 1);
        return &*chain;
    }

private:
    IfoBytes& f_;
    std::uint64_t at_ = 0;
    std::vector<std::optional<Chain>> chains_;
};

} // namespace

bool ReadTitleSet(const QByteArray& ifo, CTitleSetInfo& set, TitleList& titles) {
    IfoBytes f(ifo);
    readStreams(f, set);
    ChainTable chains(f);

    std::uint32_t sector = 0, count = 0, tableEnd = 0;
    if (!f.u32(kPartOfTitleTable, sector))
        return false;
    const std::uint64_t table = sector * kSectorSize;
    if (!f.u16(table, count) || !f.u32(table + 4, tableEnd))
        return false;
    for (std::uint32_t j = 0; j < std::min(count, kMaxTitlesPerSet); ++j) {
        // The title's parts run from its offset to the next title's, the
        // last title's to the end of the table.
        std::uint32_t from = 0, to = tableEnd;
        if (!f.u32(table + 8 + 4 * std::uint64_t{j}, from) ||
            (j + 1 < count && !f.u32(table + 8 + 4 * (std::uint64_t{j} + 1), to)))
            break;

        auto title = std::make_unique<CTitleInfo>(&set);
        bool whole = to <= from || to - from <= 4 * kMaxPartsPerTitle;
        bool cut = false;
        std::int64_t seconds = 0;
        std::uint64_t sectors = 0;
        std::int64_t previous = -1;
        for (std::uint64_t o = from; whole && o < to; o += 4) {
            std::uint32_t g = 0;
            if (!f.u16(table + o, g)) {
                whole = false;
                cut = true;
                break;
            }
            if (g == previous)
                continue;
            previous = g;
            const Chain* chain = chains.get(g);
            if (!chain)
                continue; // names no chain
            if (!chain->usable) {
                whole = false;
                break;
            }
            title->ranges.push_back(chain->range);
            seconds += chain->seconds;
            sectors +=
                static_cast<std::uint64_t>(chain->range.lastSector - chain->range.firstSector);
        }
        if (cut)
            break; // the rest of the table lies beyond the file
        if (!whole || set.audioStreams.isEmpty() || sectors < kMinTitleSectors)
            continue;
        title->durationSeconds = static_cast<std::int32_t>(
            std::min<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::max()));
        titles.push_back(std::move(title));
    }
    return !f.cutShort();
}

void ReadVideoTs(const QString& folder, TitleSetList& titleSets, TitleList& titles) {
    for (int n = 1; n <= kMaxTitleSets; ++n) {
        const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        QString path = folder + QStringLiteral("/VTS_") + number + QStringLiteral("_0.IFO");
        if (!QFileInfo(path).isFile()) {
            // A disc mounted without its own names shows them in lower case.
            path = folder + QStringLiteral("/vts_") + number + QStringLiteral("_0.ifo");
            if (!QFileInfo(path).isFile())
                return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = file.read(std::min(file.size(), kMaxIfoSize));
        if (file.error() != QFileDevice::NoError)
            return;
        auto set = std::make_unique<CTitleSetInfo>(path);
        const bool whole = ReadTitleSet(data, *set, titles);
        titleSets.push_back(std::move(set));
        if (!whole)
            return;
    }
}

} // namespace zevlo
