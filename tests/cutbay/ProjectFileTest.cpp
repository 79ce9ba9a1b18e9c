// The project file on its own: string forms, the layout, and damaged or
// hostile files, which must be refused with a reason and never crash.

#include "cutbay/doc/ProjectFile.h"
#include "editlib/EditingLibrary.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

#ifndef ZEVLO_FUZZ_SEEDS
// Pasted in front of "/Project" by string literal concatenation in WriteSeed, so the seed folder
// comes from the build.
#define ZEVLO_FUZZ_SEEDS ""
#endif

namespace zevlo::cutbay {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds kProjectTrackCount tracks: track 0 is video with height 120 and the rest are audio with
// height 60. It then sets non-default values that a round trip has to carry: a 12-byte effect blob
// on track 2 whose first four bytes hold 12 little-endian, a level on track 3, and one clip each
// on tracks 0 and 5.
Project SampleProject() {
    Project p;
    p.tracks.resize(kProjectTrackCount);
    for (std::size_t i = 0; i < p.tracks.size(); ++i) {
        auto& t = p.tracks[i];
        t.type = i == 0 ? edit::TRACKTYPE_Video : edit::TRACKTYPE_Audio;
        t.height = i == 0 ? 120 : 60;
        t.name = i == 0 ? "Videospur" : "Audiospur " + std::to_string(i);
    }
    p.tracks[2].effects = Bytes{12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    p.tracks[3].level = 0.5f;
    p.tracks[0].clips.push_back({"/m/clip.wmv", 0, 20000000, 5000000, 25000000, 7});
    p.tracks[5].clips.push_back({"/m/ton.mp3", 10000000, 30000000, 0, 20000000, 0});
    return p;
}

Bytes Write(const Project& p) {
    return WriteProject(p);
}

ReadResult Read(const Bytes& b) {
    return ReadProject(b.data(), b.size());
}

// Files for the project reader's fuzzer to start from.
void WriteSeed(const char* name, const Bytes& bytes) {
    // Seeds are written only into an absolute folder that can be created. Any failure to create
    // the folder or open the file is ignored, so no test depends on the seeds.
    const QString dir = QStringLiteral(ZEVLO_FUZZ_SEEDS "/Project");
    if (dir.startsWith(QLatin1Char('/')) && QDir().mkpath(dir)) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
}

TEST(ProjectFile, WritesAndReadsBackTheSameProject) {
    const Project p = SampleProject();
    const Bytes bytes = Write(p);
    WriteSeed("sample.vid", bytes);
    // The same tracks with every clip removed, kept as a second fuzz seed.
    Project empty = p;
    for (auto& t : empty.tracks)
        t.clips.clear();
    WriteSeed("empty.vid", Write(empty));
    const auto r = Read(bytes);
    ASSERT_TRUE(r.project) << r.error;
    EXPECT_EQ(*r.project, p);
    // Writing what was read gives the same bytes, so nothing is lost or reordered on the way
    // through.
    EXPECT_EQ(Write(*r.project), bytes);
    // The layout's start: the count, then the first track's type in memory
    // layout (first field little-endian).
    ASSERT_GE(bytes.size(), 24u);
    // Byte 0 holds 7, the number of tracks SampleProject made. Bytes 4 and 7 are the lowest and
    // highest bytes of the GUID's first 32-bit field.
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[4], 0xBB); // 19E1A2BB
    EXPECT_EQ(bytes[7], 0x19);
}

TEST(ProjectFile, StringLengthForms) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // Lengths up to 254 take one byte. From 255 the length is 0xFF and then a little-endian 16-bit
    // value, so 300 = 0x012C gives FF 2C 01. From 0xFFFE the form is 0xFF, the 16-bit escape
    // 0xFFFF and a 32-bit length, so 70000 = 0x00011170 gives FF FF FF 70 11 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes out;
        WriteArchiveString(out, std::string(c.length, 'x'));
        ASSERT_EQ(out.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.prefix.size())), c.prefix);
        // And the reader takes each form back.
        Project p = SampleProject();
        // A path of the same total length: "/" followed by length - 1 characters, or just "/" for
        // length 0.
        p.tracks[0].clips[0].path = "/" + std::string(c.length ? c.length - 1 : 0, 'p');
        const auto r = Read(Write(p));
        ASSERT_TRUE(r.project) << r.error;
        EXPECT_EQ(r.project->tracks[0].clips[0].path, p.tracks[0].clips[0].path);
    }
}

TEST(ProjectFile, ReadsTheWideStringForm) {
    // Track 0 named in the wide form: 0xFF, 0xFFFE, then the length in
    // UTF-16 units and the units: "Ä€" and a character beyond the BMP.
    Project p = SampleProject();
    p.tracks[0].name = "N";
    Bytes bytes = Write(p);
    // Track 0 has no effects, so its blob is only the 4-byte length, and its name's length byte
    // sits at offset 32.
    const std::size_t at = 4 + 16 + 4 + 4 + 4; // count, GUID, blob, float, height
    ASSERT_EQ(bytes[at], 1);
    ASSERT_EQ(bytes[at + 1], 'N');
    const std::u16string wide = u"Ä€\U0001F600";
    // The form is 0xFF, then 0xFE 0xFF as the 16-bit 0xFFFE marker, then a one-byte unit count,
    // then each unit low byte first. The count is 4 here because the character beyond the BMP
    // takes a surrogate pair.
    Bytes form = {0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(wide.size())};
    for (char16_t u : wide) {
        form.push_back(static_cast<std::uint8_t>(u & 0xFF));
        form.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    // Swaps the one-byte length and 'N' for the wide form, leaving every later byte as it was.
    bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 2);
    bytes.insert(bytes.begin() + static_cast<long>(at), form.begin(), form.end());
    WriteSeed("wide-name.vid", bytes);
    const auto r = Read(bytes);
    ASSERT_TRUE(r.project) << r.error;
    EXPECT_EQ(r.project->tracks[0].name, "Ä€\xF0\x9F\x98\x80");
    // Track 1 reads back unchanged only if the reader consumed exactly the wide form's bytes.
    EXPECT_EQ(r.project->tracks[1], p.tracks[1]);
}

TEST(ProjectFile, RefusesOtherTrackCounts) {
    for (std::int32_t count : {6, 8, 0, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(count);
        Bytes bytes = Write(SampleProject());
        // Overwrites the leading 32-bit track count, which SampleProject writes as 7.
        std::memcpy(bytes.data(), &count, 4);
        const auto r = Read(bytes);
        EXPECT_FALSE(r.project);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(ProjectFile, ShortEffectBlobsAreNotKept) {
    // A stored length of 0-4 is the blob alone and leaves the property unset;
    // it is written back as a single zero.
    for (std::int32_t n : {0, 3, 4, -8}) {
        SCOPED_TRACE(n);
        Project p = SampleProject();
        Bytes bytes = Write(p);
        const std::size_t at = 4 + 16; // track 0's blob
        std::memcpy(bytes.data() + at, &n, 4);
        const auto r = Read(bytes);
        // -8 is read like the short lengths: the project still loads, without the property.
        ASSERT_TRUE(r.project) << r.error;
        EXPECT_FALSE(r.project->tracks[0].effects);
        const Bytes again = Write(*r.project);
        std::int32_t written = -1;
        std::memcpy(&written, again.data() + at, 4);
        EXPECT_EQ(written, 0);
    }
}

TEST(ProjectFile, RefusesEveryTruncation) {
    const Bytes bytes = Write(SampleProject());
    // Every proper prefix, the empty one included, must be refused with a reason.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const auto r = ReadProject(bytes.data(), n);
        ASSERT_FALSE(r.project) << "read from the first " << n << " bytes";
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(ProjectFile, RefusesHostileLengthsWithoutHugeAllocations) {
    const Bytes good = Write(SampleProject());
    const std::size_t blob = 4 + 16;
    const std::size_t name = 4 + 16 + 4 + 4 + 4;
    struct Case {
        const char* what;
        std::size_t at;
        Bytes value;
    };
    // The clip count sits at name + 10 because track 0's name "Videospur" takes one length byte
    // and nine characters. The two wide cases put the 0xFFFE marker right after the 0xFF escape.
    const Case cases[] = {
        {"effect blob of 2 GiB", blob, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"name of 4 GiB", name, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"wide name of 2^32 units", name, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"wide marker twice", name, {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x01}},
        {"clip count of 2^31-1", name + 10, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative clip count", name + 10, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        // A value that runs past the end extends the file with zero bytes, so the copy stays in
        // range.
        if (c.at + c.value.size() > bytes.size())
            bytes.resize(c.at + c.value.size());
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.at));
        const auto r = Read(bytes);
        // Only refusal is checked; each case claims far more data than the file holds.
        EXPECT_FALSE(r.project);
    }
}

} // namespace
} // namespace zevlo::cutbay
