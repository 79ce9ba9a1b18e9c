// The bytes of a DVD title read from its title set's VOB files: sectors
// numbered on across the parts, ranges in playing order, and FFmpeg reading
// an authored title through them.

#include "mediagraph/filters/DvdSectorBytes.h"
#include "flickport/devices/dvd/VideoTs.h"
#include "mediagraph/AsyncReader.h"
#include "mediagraph/OpenInput.h"
#include "support/DvdAuthoring.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

namespace zevlo {
namespace {

// Bytes in a DVD sector. This value sizes the numbered sectors and gives the byte offsets of
// expected data.
constexpr qsizetype kSector = 2048;

// Each sector holds its own number, for telling where bytes came from.
QByteArray sectorsNumbered(int first, int count) {
    // Each sector is its number as a big-endian 32-bit value repeated 512 times, so sector 3 is 00
    // 00 00 03 over and over. count sectors make count * 2048 bytes.
    QByteArray data;
    for (int s = first; s < first + count; ++s)
        for (int i = 0; i < kSector / 4; ++i)
            for (int shift : {24, 16, 8, 0})
                data += static_cast<char>((s >> shift) & 0xFF);
    return data;
}

// The ASSERTs return only from this helper, so a failed write does not stop the calling test.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// Reads from offset 0 in chunks, moving on by the count actually returned, until a read gives 0
// bytes. The last request may reach past the end and relies on a short read. At the end, the total
// must equal length().
QByteArray readAll(CDvdSectorBytes& bytes, std::int32_t chunk) {
    std::int64_t total = 0, available = 0;
    EXPECT_EQ(bytes.length(total, available), S_OK);
    QByteArray out;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
    for (std::int64_t at = 0;;) {
        std::int32_t actual = -1;
        EXPECT_EQ(bytes.read(at, chunk, buffer.data(), actual), S_OK);
        if (actual <= 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), actual);
        at += actual;
    }
    EXPECT_EQ(out.size(), total);
    return out;
}

TEST(DvdSectorBytes, SectorsRunOnAcrossTheParts) {
    // Parts of 3, 5 and 2 sectors: sectors 0-2, 3-7, 8-9.
    const QString dir = test::TestHome() + QStringLiteral("/VIDEO_TS");
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/VTS_01_1.VOB"), sectorsNumbered(0, 3));
    writeFile(dir + QStringLiteral("/VTS_01_2.VOB"), sectorsNumbered(3, 5));
    writeFile(dir + QStringLiteral("/VTS_01_3.VOB"), sectorsNumbered(8, 2));
    // There is no part 4, so part 5 is never counted: sectorCount stays 10.
    writeFile(dir + QStringLiteral("/VTS_01_5.VOB"), sectorsNumbered(10, 4)); // after a gap
    // The ? is the place of the part number.
    const std::string pattern =
        QFile::encodeName(dir + QStringLiteral("/VTS_01_?.VOB")).toStdString();

    struct Range {
        std::int32_t first, last;
        HRESULT result;
    };
    // Ranges are added in order and may repeat. A range running past sector 9 gives S_FALSE and
    // keeps what exists (9..15 keeps sector 9). One wholly past the end (10..12) adds nothing. A
    // backwards or negative range gives E_INVALIDARG and adds nothing.
    struct Case {
        const char* name;
        std::vector<Range> ranges;
        QByteArray bytes;
    } cases[] = {
        {"one sector", {{0, 0, S_OK}}, sectorsNumbered(0, 1)},
        {"across parts 1 and 2", {{2, 4, S_OK}}, sectorsNumbered(2, 3)},
        {"to the end of the last part", {{7, 9, S_OK}}, sectorsNumbered(7, 3)},
        {"all of them", {{0, 9, S_OK}}, sectorsNumbered(0, 10)},
        {"in playing order, a range again",
         {{8, 9, S_OK}, {1, 1, S_OK}, {8, 9, S_OK}},
         sectorsNumbered(8, 2) + sectorsNumbered(1, 1) + sectorsNumbered(8, 2)},
        {"past the last part: what is there",
         {{9, 15, S_FALSE}, {10, 12, S_FALSE}, {0, 0, S_OK}},
         sectorsNumbered(9, 1) + sectorsNumbered(0, 1)},
        {"backwards and below 0 hold nothing",
         {{5, 4, E_INVALIDARG}, {-1, 3, E_INVALIDARG}, {3, 3, S_OK}},
         sectorsNumbered(3, 1)},
        {"no ranges", {}, {}},
    };
    // Each case opens a fresh reader, so ranges from earlier cases do not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDvdSectorBytes bytes;
        ASSERT_EQ(bytes.open(pattern), S_OK);
        EXPECT_EQ(bytes.sectorCount(), 10);
        for (const Range& r : c.ranges)
            EXPECT_EQ(bytes.addRange(r.first, r.last), r.result) << r.first << ".." << r.last;
        // These chunk sizes are smaller than, equal to, larger than and far above a sector. Every
        // size must give the same bytes across sector, part and range boundaries.
        for (std::int32_t chunk : {1000, 2048, 7000, 1 << 20})
            EXPECT_EQ(readAll(bytes, chunk), c.bytes) << chunk;

        // Reads past the end give nothing; reads in the middle what is there.
        std::uint8_t buffer[16];
        std::int32_t actual = -1;
        // A read that starts past the end succeeds with 0 bytes, not an error.
        EXPECT_EQ(bytes.read(c.bytes.size() + 5, 16, buffer, actual), S_OK);
        EXPECT_EQ(actual, 0);
        if (c.bytes.size() >= 16) {
            // 16 bytes asked for 10 before the end return only those 10.
            EXPECT_EQ(bytes.read(c.bytes.size() - 10, 16, buffer, actual), S_OK);
            EXPECT_EQ(actual, 10);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer), 10), c.bytes.right(10));
        }
    }

    // A part whose last sector is broken: the last part's can still be read,
    // one that others follow gives its whole sectors only.
    const QString broken = test::TestHome() + QStringLiteral("/broken");
    QDir().mkpath(broken);
    // Part 1 has 2 whole sectors and 3 stray bytes. Part 2 has 1 sector and 3 stray bytes.
    writeFile(broken + QStringLiteral("/VTS_02_1.VOB"), sectorsNumbered(0, 2) + "abc");
    writeFile(broken + QStringLiteral("/VTS_02_2.VOB"), sectorsNumbered(2, 1) + "xyz");
    CDvdSectorBytes bytes;
    ASSERT_EQ(bytes.open(QFile::encodeName(broken + QStringLiteral("/VTS_02_?.VOB")).toStdString()),
              S_OK);
    // 4 = 2 whole sectors of part 1 + part 2's sector + the partial sector at its end. Part 1's
    // stray bytes are dropped.
    EXPECT_EQ(bytes.sectorCount(), 4);
    EXPECT_EQ(bytes.addRange(1, 3), S_OK);
    // Range 1..3 gives sector 1, then sector 2 from the next part (skipping "abc"), then only the
    // 3 bytes that exist of sector 3.
    EXPECT_EQ(readAll(bytes, 4096), sectorsNumbered(1, 2) + "xyz");

    // Interrupted, reads fail at once.
    bytes.interrupt(true);
    std::uint8_t buffer[16];
    std::int32_t actual = -1;
    EXPECT_EQ(bytes.read(0, 16, buffer, actual), VFW_E_WRONG_STATE);
    bytes.interrupt(false);
    EXPECT_EQ(bytes.read(0, 16, buffer, actual), S_OK);
    EXPECT_EQ(actual, 16);
}

TEST(DvdSectorBytes, OpeningFails) {
    const QString dir = test::TestHome();
    // A folder named like part 1 makes open fail with EISDIR converted to an HRESULT.
    QDir().mkpath(dir + QStringLiteral("/VTS_03_1.VOB")); // a folder, not a file
    writeFile(dir + QStringLiteral("/VTS_04_2.VOB"), sectorsNumbered(0, 1));
    writeFile(dir + QStringLiteral("/VTS_05_1.VOB"), sectorsNumbered(0, 1));
    struct Case {
        const char* pattern;
        HRESULT result;
    } cases[] = {
        {"/VTS_03_?.VOB", HResultFromErrno(EISDIR)},
        {"/VTS_04_?.VOB", E_FILE_NOT_FOUND}, // no part 1
        {"/VTS_05_1.VOB", E_INVALIDARG},     // no place for the part number
        {"/VTS_05_?.VOB", S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        CDvdSectorBytes bytes;
        EXPECT_EQ(bytes.open(QFile::encodeName(dir).toStdString() + c.pattern), c.result);
        std::int64_t total = 0, available = 0;
        EXPECT_EQ(SUCCEEDED(bytes.length(total, available)), c.result == S_OK);
        // After a failed open, length fails and addRange answers VFW_E_NOT_CONNECTED.
        EXPECT_EQ(bytes.addRange(0, 0), c.result == S_OK ? S_OK : VFW_E_NOT_CONNECTED);
    }
}

// A title of an authored disc, its VOB split into parts as a disc splits
// them, read by FFmpeg through the reader pin's I/O: the same bytes as the
// title's sectors in the one file, and the streams that were authored.
TEST(DvdSectorBytes, FFmpegReadsAnAuthoredTitle) {
    const QString home = test::TestHome();
    test::DvdTitleSet set;
    // Two AC-3 audio streams, counted later among FFmpeg's streams.
    set.audio = {test::DvdAudio{"de", "ac3", 2, 440}, test::DvdAudio{"en", "ac3", 2, 880}};
    test::DvdTitle first, second;
    first.seconds = 2;
    second.seconds = 3;
    second.chapters = {0, 1, 2};
    set.titles = {first, second};
    QString error;
    ASSERT_TRUE(test::AuthorDvd(home + QStringLiteral("/disc"), {set}, error))
        << error.toStdString();
    const QString videoTs = home + QStringLiteral("/disc/VIDEO_TS");
    TitleSetList sets;
    TitleList titles;
    ReadVideoTs(videoTs, sets, titles);
    ASSERT_EQ(titles.size(), 2u);
    // The second title, authored at 3 seconds.
    const CTitleInfo& title = *titles[1];
    // One range means the expected bytes are a single slice of the unsplit VOB.
    ASSERT_EQ(title.ranges.size(), 1u);
    const CSectorRange range = title.ranges[0];

    // Parts of 60 sectors each, the way a disc's files of 1 GB hold the set.
    const QByteArray vob = [&] {
        QFile f(videoTs + QStringLiteral("/VTS_01_1.VOB"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // More than 120 sectors guarantees at least 3 parts of 60 sectors.
    ASSERT_GT(vob.size(), 120 * kSector);
    const QString split = home + QStringLiteral("/split/VIDEO_TS");
    QDir().mkpath(split);
    int parts = 0;
    // Parts are numbered from 1, and the last one may be shorter than 60 sectors.
    for (qsizetype at = 0; at < vob.size(); at += 60 * kSector)
        writeFile(split + QStringLiteral("/VTS_01_%1.VOB").arg(++parts), vob.mid(at, 60 * kSector));
    ASSERT_GE(parts, 3);
    // This keeps part numbers to one digit, the single place the ? in the pattern takes.
    ASSERT_LE(parts, 9);

    auto bytes = std::make_shared<CDvdSectorBytes>();
    ASSERT_EQ(bytes->open(QFile::encodeName(split + QStringLiteral("/VTS_01_?.VOB")).toStdString()),
              S_OK);
    for (const CSectorRange& r : title.ranges)
        ASSERT_EQ(bytes->addRange(r.firstSector, r.lastSector), S_OK);
    const QByteArray want =
        vob.mid(range.firstSector * kSector, (range.lastSector - range.firstSector + 1) * kSector);
    EXPECT_EQ(readAll(*bytes, 65536), want);

    auto reader = std::make_shared<CAsyncReader>(bytes);
    // The abort flag is never set, so the I/O is never cancelled.
    const std::atomic<bool> abort{false};
    CReaderIO io(reader, &abort);
    ASSERT_EQ(io.open(), S_OK);
    ff::InputPtr input;
    std::string reason;
    ASSERT_EQ(OpenInput("title", io.context(), nullptr, input, &reason), S_OK) << reason;
    int video = 0, audio = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        // Each comparison adds 1 when true, counting the streams of each codec.
        video += p->codec_id == AV_CODEC_ID_MPEG2VIDEO;
        audio += p->codec_id == AV_CODEC_ID_AC3;
    }
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 2);
    const double seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    // FFmpeg's estimate from the stream gets 0.3 s of leeway. The title's length read from the IFO
    // must be exactly 3.
    EXPECT_NEAR(seconds, 3.0, 0.3);
    EXPECT_EQ(title.durationSeconds, 3);
}

} // namespace
} // namespace zevlo
