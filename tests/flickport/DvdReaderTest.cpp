// The Video DVD structure reader on real folders authored by dvdauthor,
// checked against what was authored, against lsdvd and against the
// navigation packs of the VOB files; on hand-made information files for the
// cases no authoring program makes; and on damaged and hostile files.

#include "flickport/devices/dvd/DvdLanguages.h"
#include "flickport/devices/dvd/TitleInfo.h"
#include "flickport/devices/dvd/VideoTs.h"
#include "resources/Strings.h"
#include "support/DvdAuthoring.h"
#include "support/IfoBuilder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zevlo {
namespace {

using test::AudioRecord;
using test::BuildIfo;
using test::IfoCell;
using test::IfoChain;
using test::IfoTitleSet;
using test::LanguageCode;

// Where the tests leave their information files and source strings as seeds
// for the fuzzers.
#ifndef ZEVLO_FUZZ_SEEDS
#define ZEVLO_FUZZ_SEEDS ""
#endif

// Captured before any test moves TMPDIR into its own folder: the authored
// disc outlives single tests.
const QString g_baseTemp = QDir::tempPath();

// Tests the Video DVD structure reader from three sides: the title sets and titles that
// ReadVideoTs and ReadTitleSet build, the stream and language names they give, and the source
// string a CTitleInfo writes and reads back. The first test that calls Disc() authors the disc
// with dvdauthor, and every later test shares that disc. Each test that needs it guards itself
// with REQUIRE_DISC, so a failed authoring fails those tests with its reason instead of crashing
// them. The other inputs are information files built with BuildIfo and damaged copies of the
// authored ones. Through writeSeed, these inputs and the source strings are also kept as fuzzer
// seeds when a seed folder is set at build time.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Creates the parent folders first, so a case may name a file several folders deep. The ASSERT
// only leaves this helper, so the calling test goes on after a failed open.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened reads as an empty array, so the callers treat a missing file the
// same as an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes only when a seed folder was given at build time; otherwise the call does nothing. Each
// fuzzer gets its own subfolder named after it.
void writeSeed(const char* fuzzer, const QString& name, const QByteArray& data) {
    const QString dir = QStringLiteral(ZEVLO_FUZZ_SEEDS);
    if (!dir.isEmpty())
        writeFile(dir + u'/' + QString::fromLatin1(fuzzer) + u'/' + name, data);
}

// Installs the product's string table before each test, so that the language, format and "no
// audio" texts resolve to the expected strings.
class DvdTest : public ::testing::Test {
protected:
    void SetUp() override { StringTable::setCurrent(&resources::FlickportStrings()); }
};

// ---- the disc authored once for all tests -------------------------------

// Title set 1: German stereo and English 5.1 AC-3, German and French
// subtitles; a title of three chapters, a title of one chapter in two cells,
// and a title too short to offer. Title set 2: no sound. Title set 3: French
// MPEG-1 mono, a title of two chapters.
struct AuthoredDisc {
    // Owns the temporary folder. Because Disc keeps it in a static, the disc stays on disk for the
    // whole run.
    std::unique_ptr<QTemporaryDir> dir;
    // Empty when authoring failed; error then holds the reason that REQUIRE_DISC prints.
    QString videoTs;
    QString error;
};

// The function-local static is built on the first call only, and every later call returns the same
// disc. The folder goes under g_baseTemp and not under a test's own TMPDIR, so it survives the end
// of the test that built it.
const AuthoredDisc& Disc() {
    static AuthoredDisc disc = [] {
        AuthoredDisc d;
        d.dir = std::make_unique<QTemporaryDir>(g_baseTemp + QStringLiteral("/zevlo-dvd-XXXXXX"));
        using test::DvdAudio;
        using test::DvdTitle;
        using test::DvdTitleSet;
        QList<DvdTitleSet> sets;
        DvdTitleSet one;
        one.audio = {DvdAudio{"de", "ac3", 2, 440}, DvdAudio{"en", "ac3", 6, 880}};
        one.subtitleLanguages = {"de", "fr"};
        DvdTitle chapters;
        chapters.seconds = 3;
        chapters.chapters = {0, 1, 2};
        chapters.subtitleStreams = 2;
        DvdTitle twoCells;
        twoCells.seconds = 2;
        // One split inside the title gives it two cells within one chapter, which is the case the
        // range test further down checks.
        twoCells.cellSplits = {1};
        DvdTitle tiny;
        // Shorter than one second, so this title is authored but the reader must leave it out.
        tiny.seconds = 0.2;
        one.titles = {chapters, twoCells, tiny};
        DvdTitleSet silent;
        // A default title in a set without audio, so neither the set's title nor its audio list
        // may be offered.
        silent.titles = {DvdTitle{}};
        DvdTitleSet three;
        three.audio = {DvdAudio{"fr", "mp2", 1, 300}};
        DvdTitle two;
        two.chapters = {0, 1};
        three.titles = {two};
        sets = {one, silent, three};
        // On failure d is returned with videoTs still empty, which is what REQUIRE_DISC tests for.
        if (!test::AuthorDvd(d.dir->path(), sets, d.error))
            return d;
        d.videoTs = d.dir->path() + QStringLiteral("/VIDEO_TS");
        // Keeps each authored information file, VTS_01_0.IFO to VTS_03_0.IFO, as a seed.
        for (int n = 1; n <= 3; ++n)
            writeSeed("videots", QStringLiteral("authored-%1.ifo").arg(n),
                      readFile(d.videoTs + QStringLiteral("/VTS_0%1_0.IFO").arg(n)));
        return d;
    }();
    return disc;
}

// Stops the current test with the authoring error when the shared disc could not be made.
#define REQUIRE_DISC()                                                                             \
    ASSERT_FALSE(Disc().videoTs.isEmpty()) << "authoring failed: " << Disc().error.toStdString()

// The extent of each VOB of a title set as its navigation packs tell it:
// VOB id -> first and last sector. A navigation pack carries its own sector
// number, its VOBU's last sector and the VOB id in its DSI packet.
std::map<int, CSectorRange> vobExtents(const QString& vobFile) {
    // Keyed by VOB id, so each VOB ends up with one range covering all of its navigation packs.
    std::map<int, CSectorRange> extents;
    const QByteArray data = readFile(vobFile);
    auto at = [&](qsizetype i) { return static_cast<std::uint8_t>(data[i]); };
    // Steps through whole 2048-byte sectors only; a partial sector at the end of the file is
    // ignored.
    for (qsizetype s = 0; s + 2048 <= data.size(); s += 2048) {
        const QByteArray start = QByteArray::fromHex("000001BA");
        const QByteArray privateStream2 = QByteArray::fromHex("000001BF");
        // A sector counts as a navigation pack only if it starts with a pack header and carries
        // private stream 2 packets at 0x26 and at 0x400, the PCI and the DSI. Every other sector
        // is skipped.
        if (data.mid(s, 4) != start || data.mid(s + 0x26, 4) != privateStream2 ||
            data.mid(s + 0x400, 4) != privateStream2)
            continue;
        // The pack's own sector number, read big-endian from the DSI.
        const auto lbn = static_cast<std::int32_t>(test::Get32(data, s + 0x40B));
        // The VOBU's end is stored relative to the pack, so it is added to lbn. For example, lbn
        // 11 with a relative end of 5 gives a last sector of 16.
        const auto lastOfVobu = lbn + static_cast<std::int32_t>(test::Get32(data, s + 0x40F));
        // The VOB id is a big-endian 16-bit value.
        const int vob = (at(s + 0x41F) << 8) | at(s + 0x420);
        // The first pack of a VOB seeds its range, and later packs only widen it. Packs at 0
        // (ending at 10) and at 11 (ending at 16) give {0, 16}.
        auto [it, fresh] = extents.try_emplace(vob, CSectorRange{lbn, lastOfVobu});
        if (!fresh) {
            it->second.firstSector = std::min(it->second.firstSector, lbn);
            it->second.lastSector = std::max(it->second.lastSector, lastOfVobu);
        }
    }
    return extents;
}

// One title as lsdvd reports it. audioFormats and audioChannels run parallel to audio, one entry
// per audio element in document order.
struct LsdvdTitle {
    int vts = 0, ttn = 0;
    double length = 0;
    QStringList audio, subtitles; // language codes
    QStringList audioFormats;     // ac3, mpeg1, mpeg2ext, lpcm, dts
    QList<int> audioChannels;
};

// lsdvd's view of the disc, an independent reader (libdvdread).
std::vector<LsdvdTitle> runLsdvd(const QString& discRoot, QString& error) {
    // Asks lsdvd for its full description of the disc as XML.
    QProcess p;
    p.start(QStringLiteral("lsdvd"), {"-x", "-Ox", discRoot});
    // A start failure, a timeout after 60 seconds or a non-zero exit gives the error text and no
    // titles.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        error = p.errorString() + QString::fromLocal8Bit(p.readAllStandardError());
        return {};
    }
    std::vector<LsdvdTitle> titles;
    // libdvdread prints a notice before the document.
    QByteArray out = p.readAllStandardOutput();
    // If there is no XML declaration, indexOf returns -1, the max turns that into 0, and nothing
    // is removed.
    out.remove(0, std::max<qsizetype>(0, out.indexOf("<?xml")));
    QXmlStreamReader xml(out);
    // A stack of open element names. Joined, it gives the location of each text node, such as
    // lsdvd/track/audio/langcode.
    QStringList path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            // Each track element starts a new title, and later text fills the most recent one.
            if (path.join(u'/') == u"lsdvd/track")
                titles.emplace_back();
        } else if (xml.isEndElement()) {
            path.removeLast();
        } else if (xml.isCharacters() && !titles.empty() && !xml.isWhitespace()) {
            const QString where = path.join(u'/');
            const QString text = xml.text().toString();
            LsdvdTitle& t = titles.back();
            if (where == u"lsdvd/track/vts")
                t.vts = text.toInt();
            else if (where == u"lsdvd/track/ttn")
                t.ttn = text.toInt();
            else if (where == u"lsdvd/track/length")
                t.length = text.toDouble();
            else if (where == u"lsdvd/track/audio/langcode")
                t.audio << text;
            else if (where == u"lsdvd/track/audio/format")
                t.audioFormats << text;
            else if (where == u"lsdvd/track/audio/channels")
                t.audioChannels << text.toInt();
            else if (where == u"lsdvd/track/subp/langcode")
                t.subtitles << text;
        }
    }
    // A parse error is reported through error, but the titles parsed up to that point are still
    // returned.
    if (xml.hasError())
        error = xml.errorString();
    return titles;
}

// Finds the title's set by pointer identity in the list and gives its position, or -1 when the
// title belongs to no set in the list.
int setIndex(const TitleSetList& sets, const CTitleInfo& title) {
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i].get() == title.titleSet)
            return static_cast<int>(i);
    return -1;
}

// ---- the authored disc --------------------------------------------------

TEST_F(DvdTest, AuthoredDiscGivesItsTitlesStreamsAndLengths) {
    REQUIRE_DISC();
    TitleSetList sets;
    TitleList titles;
    // Fills the set list and the title list from the folder in a single call.
    ReadVideoTs(Disc().videoTs, sets, titles);

    // All three sets are listed, including the silent one: a set stays in the list even when none
    // of its titles is offered.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0]->ifoPath, Disc().videoTs + QStringLiteral("/VTS_01_0.IFO"));
    // The VOB pattern keeps the IFO's folder and set number and puts ? where the 0 was, so it
    // covers all of the set's VOB parts.
    EXPECT_EQ(sets[0]->GetVobPattern(), Disc().videoTs + QStringLiteral("/VTS_01_?.VOB"));
    EXPECT_EQ(sets[0]->audioStreams, QStringList({S("Deutsch (Dolby Digital, Stereo)"),
                                                  S("Englisch (Dolby Digital, 5.1 Surround)")}));
    EXPECT_EQ(sets[0]->subtitleStreams, QStringList({S("Deutsch"), S("Französich")}));
    EXPECT_TRUE(sets[1]->audioStreams.isEmpty());
    // dvdauthor marks MPEG audio as stereo whatever it holds.
    EXPECT_EQ(sets[2]->audioStreams, QStringList({S("Französich (MPEG-1, Stereo)")}));
    EXPECT_TRUE(sets[2]->subtitleStreams.isEmpty());

    // The short title and the title without sound are not offered.
    ASSERT_EQ(titles.size(), 3u);
    // The first two offered titles come from set 1 (index 0) and the third from set 3 (index 2).
    const int expectedSet[] = {0, 0, 2};
    const int expectedSeconds[] = {3, 2, 2};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(i);
        const CTitleInfo& t = *titles[i];
        EXPECT_EQ(setIndex(sets, t), expectedSet[i]);
        EXPECT_EQ(t.vobPattern, t.titleSet->GetVobPattern());
        EXPECT_EQ(t.durationSeconds, expectedSeconds[i]);
        EXPECT_EQ(t.audioStream, 0);
        EXPECT_EQ(t.subtitleStream, 0);
        // -1 is the default start and stop, which the source string also writes out.
        EXPECT_EQ(t.startTime, -1);
        EXPECT_EQ(t.stopTime, -1);
        // Every part of a title names its one program chain: one range.
        EXPECT_EQ(t.ranges.size(), 1u);
    }

    // The sectors are those of the title's VOB as its navigation packs say,
    // the whole of it: the second title's chapter of two cells included.
    const auto extents1 = vobExtents(Disc().videoTs + QStringLiteral("/VTS_01_1.VOB"));
    const auto extents3 = vobExtents(Disc().videoTs + QStringLiteral("/VTS_03_1.VOB"));
    ASSERT_EQ(extents1.size(), 3u);
    ASSERT_EQ(extents3.size(), 1u);
    // Each offered title's single range is the full extent of its VOB. VOB 3 of set 1 belongs to
    // the short title, which is not offered.
    EXPECT_EQ(titles[0]->ranges[0], extents1.at(1));
    EXPECT_EQ(titles[1]->ranges[0], extents1.at(2));
    EXPECT_EQ(titles[2]->ranges[0], extents3.at(1));
    // The title VOBs number their sectors from 0, so the first title starts there.
    EXPECT_EQ(titles[0]->ranges[0].firstSector, 0);
}

TEST_F(DvdTest, AuthoredDiscAgreesWithLsdvd) {
    REQUIRE_DISC();
    TitleSetList sets;
    TitleList titles;
    ReadVideoTs(Disc().videoTs, sets, titles);
    QString error;
    const std::vector<LsdvdTitle> theirs = runLsdvd(Disc().dir->path(), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Five titles: three in set 1, one in the silent set and one in set 3.
    ASSERT_EQ(theirs.size(), 5u); // every title, the ones not worth offering too

    // Ours are theirs less the short one and the one without sound, in order.
    std::vector<const LsdvdTitle*> offered;
    // The same rule the reader applies: a title is offered only if it has audio and lasts at least
    // one second.
    for (const LsdvdTitle& t : theirs)
        if (!t.audio.isEmpty() && t.length >= 1)
            offered.push_back(&t);
    ASSERT_EQ(offered.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(setIndex(sets, *titles[i]) + 1, offered[i]->vts);
        // The reader gives whole seconds and lsdvd gives fractions. The 1e-6 keeps a length such
        // as 2.9999995 from flooring to 2 instead of 3.
        EXPECT_EQ(titles[i]->durationSeconds,
                  static_cast<int>(std::floor(offered[i]->length + 1e-6)));
    }

    // lsdvd shows the streams a title's chain lets play; the title set has
    // them all, the most any of its titles shows.
    const std::map<QString, QString> formats{{"ac3", "Dolby Digital"},
                                             {"mpeg1", "MPEG-1"},
                                             {"mpeg2ext", "MPEG-2"},
                                             {"lpcm", "LPCM"},
                                             {"dts", "DTS"}};
    // Goes through the reader's own language table, so only the codes and formats are compared,
    // not the wording.
    auto language = [](const QString& code) {
        return DvdLanguageName(static_cast<std::uint8_t>(code[0].unicode()),
                               static_cast<std::uint8_t>(code[1].unicode()));
    };
    std::map<int, QStringList> audio, subtitles;
    for (const LsdvdTitle& t : theirs) {
        ASSERT_EQ(t.audioFormats.size(), t.audio.size());
        ASSERT_EQ(t.audioChannels.size(), t.audio.size());
        QStringList a, s;
        for (int i = 0; i < t.audio.size(); ++i) {
            const int channels = t.audioChannels[i];
            ASSERT_TRUE(formats.contains(t.audioFormats[i])) << t.audioFormats[i].toStdString();
            // Builds the expected "name (format, layout)" text: 2 channels give Stereo, 6 give 5.1
            // Surround, and any other count gives the number of channels.
            a << QStringLiteral("%1 (%2, %3)")
                     .arg(language(t.audio[i]), formats.at(t.audioFormats[i]),
                          channels == 2   ? S("Stereo")
                          : channels == 6 ? S("5.1 Surround")
                                          : QStringLiteral("%1 Kanäle").arg(channels));
        }
        for (const QString& code : t.subtitles)
            s << language(code);
        // For each title set, keeps the longest list that any one of its titles shows.
        if (a.size() > audio[t.vts].size())
            audio[t.vts] = a;
        if (s.size() > subtitles[t.vts].size())
            subtitles[t.vts] = s;
    }
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE(i);
        // lsdvd numbers title sets from 1, while the list counts from 0.
        const int vts = static_cast<int>(i) + 1;
        EXPECT_EQ(sets[i]->audioStreams, audio[vts]);
        EXPECT_EQ(sets[i]->subtitleStreams, subtitles[vts]);
    }
    // Makes sure the subtitle comparison is not passing simply because both sides are empty.
    EXPECT_EQ(subtitles[1].size(), 2);
}

// Folders as Linux shows them: a disc mounted without its own names has
// them in lower case; a folder above VIDEO_TS may hold any text.
TEST_F(DvdTest, FolderNamesAndGaps) {
    REQUIRE_DISC();
    // A folder of the test's own, so each case can build its own VIDEO_TS beside the others.
    const QString home = test::TestHome();
    struct Case {
        const char* name;
        // Each entry is source=copy: the name of a file on the authored disc, then the name it
        // gets in the test folder.
        QStringList files; // copied from the disc, as name=copy
        int sets;
        int titles;
        const char* pattern; // of the first set, after the folder
    } cases[] = {
        {"upper",
         {"VTS_01_0.IFO=VTS_01_0.IFO", "VTS_02_0.IFO=VTS_02_0.IFO"},
         2,
         2,
         "/VTS_01_?.VOB"},
        {"lower",
         {"VTS_01_0.IFO=vts_01_0.ifo", "VTS_02_0.IFO=vts_02_0.ifo"},
         2,
         2,
         "/vts_01_?.vob"},
        {"gap", {"VTS_01_0.IFO=VTS_01_0.IFO", "VTS_03_0.IFO=VTS_03_0.IFO"}, 1, 2, "/VTS_01_?.VOB"},
        {"missing first", {"VTS_02_0.IFO=VTS_02_0.IFO", "VTS_03_0.IFO=VTS_03_0.IFO"}, 0, 0, ""},
        {"a_0.IFO folder", {"VTS_03_0.IFO=VTS_01_0.IFO"}, 1, 1, "/VTS_01_?.VOB"},
    };
    // The gap case shows that reading stops at the first missing set number, so set 3 is never
    // reached. The last case shows that a file is read as the set its name gives, whatever set it
    // was authored as.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder =
            home + u'/' + QString::fromLatin1(c.name) + QStringLiteral("/VIDEO_TS");
        QDir().mkpath(folder);
        for (const QString& f : c.files) {
            // parts[0] is the disc file and parts[1] is the name it is given in the case folder.
            const QStringList parts = f.split(u'=');
            ASSERT_TRUE(QFile::copy(Disc().videoTs + u'/' + parts[0], folder + u'/' + parts[1]));
        }
        TitleSetList sets;
        TitleList titles;
        ReadVideoTs(folder, sets, titles);
        EXPECT_EQ(static_cast<int>(sets.size()), c.sets);
        EXPECT_EQ(static_cast<int>(titles.size()), c.titles);
        if (!sets.empty()) {
            // The pattern follows the case of the name that was found, so lower-case files give a
            // lower-case pattern.
            EXPECT_EQ(sets[0]->GetVobPattern(), folder + QString::fromLatin1(c.pattern));
        }
    }

    // Something that is not a file under the name ends the reading as a
    // missing file does: a folder, or a pipe that would never give its end.
    const QString folderNamed = home + QStringLiteral("/folder/VIDEO_TS");
    // mkpath here makes a folder whose name is the information file's name.
    QDir().mkpath(folderNamed + QStringLiteral("/VTS_01_0.IFO"));
    const QString pipeNamed = home + QStringLiteral("/pipe/VIDEO_TS");
    QDir().mkpath(pipeNamed);
    // No writer ever opens this pipe, so a reader that opened it and read to its end would block
    // the test forever.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(pipeNamed + QStringLiteral("/VTS_01_0.IFO")).constData(), 0600),
        0);
    for (const QString& odd : {folderNamed, pipeNamed}) {
        TitleSetList sets;
        TitleList titles;
        ReadVideoTs(odd, sets, titles);
        EXPECT_TRUE(sets.empty()) << odd.toStdString();
        EXPECT_TRUE(titles.empty()) << odd.toStdString();
    }
}

// ---- hand-made information files ----------------------------------------

IfoChain chain(int seconds, std::vector<IfoCell> cells) {
    IfoChain c;
    c.hours = seconds / 3600;
    c.minutes = seconds / 60 % 60;
    c.seconds = seconds % 60;
    c.cells = std::move(cells);
    return c;
}

// One German AC-3 5.1 record, the first case of StreamDescriptions. It is needed because a set
// without audio offers no titles.
IfoTitleSet germanSet() {
    IfoTitleSet s;
    s.audio = {AudioRecord(0, 5, "de")};
    return s;
}

// The ranges and whole-second duration expected for one offered title.
struct TitleExpectation {
    std::vector<CSectorRange> ranges;
    int seconds;
};

TEST_F(DvdTest, TitlesAreMadeOfTheChainsTheirPartsName) {
    struct Case {
        const char* name;
        IfoTitleSet set;
        std::vector<TitleExpectation> titles;
    };
    // Each title is a list of parts, and each part names a chain by its number, counting from 1.
    auto withTitles = [](IfoTitleSet s, std::vector<std::vector<std::uint16_t>> t) {
        s.titles = std::move(t);
        return s;
    };
    IfoTitleSet base = germanSet();
    // Sectors count as last less first, as the disc numbers them.
    base.chains = {chain(60, {{0, 499}}), chain(125, {{500, 999}}), chain(7, {{1000, 1100}}),
                   chain(7, {{1101, 1200}}), chain(1, {{1201, 1202}})};
    IfoTitleSet multiCell = germanSet();
    multiCell.chains = {chain(10, {{10, 200}, {201, 300}, {301, 420}})};
    // Two programs, the second holding cells 2 and 3, so the whole span 10..420 is expected as one
    // range.
    multiCell.chains[0].programs = {1, 2}; // the last program has two cells
    IfoTitleSet noPrograms = base;
    // Chain 2 is left with no programs and no cells.
    noPrograms.chains[1].programs = {};
    noPrograms.chains[1].cells = {};
    IfoTitleSet silent = base;
    silent.audio.clear();
    IfoTitleSet longChain = germanSet();
    longChain.chains = {chain(3723, {{0, 200}})};
    // The time is set directly to 1:02:03, which is 3723 seconds.
    longChain.chains[0].hours = 1;
    longChain.chains[0].minutes = 2;
    longChain.chains[0].seconds = 3;

    // Consecutive parts naming the same chain give one range. Non-consecutive repeats add another
    // range and count the chain's time again: 1, 1, 2, 2, 1 gives three ranges and 60 + 125 + 60 =
    // 245. A title is kept only if its ranges add up to at least 100 sectors. Parts numbered 0, 6
    // or 65535 name none of the five chains and are passed over.
    Case cases[] = {
        {"parts all name one chain: one range, its time once",
         withTitles(base, {{1, 1, 1, 1}}),
         {{{{0, 499}}, 60}}},
        {"parts naming chains 1, 2, 1: three ranges, chain 1's time twice",
         withTitles(base, {{1, 2, 1}}),
         {{{{0, 499}, {500, 999}, {0, 499}}, 60 + 125 + 60}}},
        {"runs of parts: 1, 1, 2, 2, 1",
         withTitles(base, {{1, 1, 2, 2, 1}}),
         {{{{0, 499}, {500, 999}, {0, 499}}, 245}}},
        {"100 sectors stay, 99 go", withTitles(base, {{3}, {4}}), {{{{1000, 1100}}, 7}}},
        {"99 and 1 make 100", withTitles(base, {{5}, {4, 5}}), {{{{1101, 1200}, {1201, 1202}}, 8}}},
        {"several titles in order",
         withTitles(base, {{2}, {1}}),
         {{{{500, 999}}, 125}, {{{0, 499}}, 60}}},
        {"no sound: no titles", withTitles(silent, {{1}, {2}}), {}},
        {"parts naming no chain are passed over",
         withTitles(base, {{0, 1, 6, 65535}}),
         {{{{0, 499}}, 60}}},
        {"a title of parts naming no chain goes",
         withTitles(base, {{0, 9}, {2}}),
         {{{{500, 999}}, 125}}},
        {"no parts: no title", withTitles(base, {{}, {1}}), {{{{0, 499}}, 60}}},
        {"the last program's cells all belong to the chain",
         withTitles(multiCell, {{1}}),
         {{{{10, 420}}, 10}}},
        {"a chain without programs cannot be played: its titles go",
         withTitles(noPrograms, {{1, 2}, {1}}),
         {{{{0, 499}}, 60}}},
        {"hours, minutes and seconds", withTitles(longChain, {{1}}), {{{{0, 200}}, 3723}}},
    };
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray ifo = BuildIfo(c.set);
        writeSeed("videots", QStringLiteral("made-%1.ifo").arg(++seed), ifo);
        // The set's path is given so that each title's VOB pattern can be derived from it.
        CTitleSetInfo set(QStringLiteral("/disc/VIDEO_TS/VTS_01_0.IFO"));
        TitleList titles;
        // true means the file held everything needed, even when some of its titles are dropped.
        EXPECT_TRUE(ReadTitleSet(ifo, set, titles));
        ASSERT_EQ(titles.size(), c.titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            EXPECT_EQ(titles[i]->ranges, c.titles[i].ranges) << "title " << i;
            EXPECT_EQ(titles[i]->durationSeconds, c.titles[i].seconds) << "title " << i;
            // Titles point to the set object that was passed in, not to a copy of it.
            EXPECT_EQ(titles[i]->titleSet, &set);
            EXPECT_EQ(titles[i]->vobPattern, QStringLiteral("/disc/VIDEO_TS/VTS_01_?.VOB"));
        }
    }

    // A title set holds at most 99 titles and a title at most 999 parts;
    // what claims more is damaged and not walked to its end.
    struct Limit {
        // Titles beyond the 99th are cut off. A title claiming 1000 parts loses every title, while
        // 999 parts still give both titles.
        std::size_t titles, parts, kept;
    } limits[] = {{99, 1, 99}, {120, 1, 99}, {2, 999, 2}, {2, 1000, 0}};
    for (const Limit& l : limits) {
        SCOPED_TRACE(testing::Message() << l.titles << " titles of " << l.parts << " parts");
        IfoTitleSet many = base;
        many.titles.assign(l.titles, std::vector<std::uint16_t>(l.parts, 1));
        // A set with no path is enough here, because only the ranges are checked.
        CTitleSetInfo set;
        TitleList titles;
        EXPECT_TRUE(ReadTitleSet(BuildIfo(many), set, titles));
        ASSERT_EQ(titles.size(), l.kept);
        for (const auto& t : titles)
            EXPECT_EQ(t->ranges, (std::vector<CSectorRange>{{0, 499}}));
    }
}

// Format codes 0, 2, 3, 4 and 6 have names, while 1, 5 and 7 are unknown. The channel count is the
// stored value plus one. Only two lower-case letters found in the table give a language, so "DE",
// "xx" and 0xFF bytes all give the unspecified text.
TEST_F(DvdTest, StreamDescriptions) {
    struct Case {
        int format, channelsLess1;
        const char* language;
        const char* text;
    } cases[] = {
        {0, 5, "de", "Deutsch (Dolby Digital, 5.1 Surround)"},
        {2, 1, "en", "Englisch (MPEG-1, Stereo)"},
        {3, 0, "fr", "Französich (MPEG-2, 1 Kanäle)"},
        {4, 1, "iw", "Hebräisch (LPCM, Stereo)"},
        {6, 7, "zu", "Zulu (DTS, 8 Kanäle)"},
        {7, 2, "xx", "Nicht spezifizierte Sprache (Unbekanntes Audioformat, 3 Kanäle)"},
        {1, 3, "\xFF\xFF", "Nicht spezifizierte Sprache (Unbekanntes Audioformat, 4 Kanäle)"},
        {5, 1, "DE", "Nicht spezifizierte Sprache (Unbekanntes Audioformat, Stereo)"},
    };
    IfoTitleSet s;
    for (const Case& c : cases)
        s.audio.push_back(AudioRecord(c.format, c.channelsLess1, c.language));
    // The unknown code "qq" and the zero code both give the unspecified language.
    s.subtitleLanguages = {LanguageCode("aa"), LanguageCode("zu"), LanguageCode("qq"), 0};
    CTitleSetInfo set(QStringLiteral("/d/VIDEO_TS/VTS_01_0.IFO"));
    TitleList titles;
    EXPECT_TRUE(ReadTitleSet(BuildIfo(s), set, titles));
    ASSERT_EQ(set.audioStreams.size(), static_cast<qsizetype>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(set.audioStreams[static_cast<qsizetype>(i)], S(cases[i].text));
    EXPECT_EQ(set.subtitleStreams,
              QStringList({S("Entfernt"), S("Zulu"), S("Nicht spezifizierte Sprache"),
                           S("Nicht spezifizierte Sprache")}));

    EXPECT_EQ(set.GetAudioName(0), S(cases[0].text));
    EXPECT_EQ(set.GetSubtitleName(1), S("Zulu"));
    // 8 is the number of records, so indexes from 8 upward, and -1, give the "no audio" text.
    for (int i : {-1, 8, 1000})
        EXPECT_EQ(set.GetAudioName(i), S("kein Audio")) << i;
    // 4 is the number of subtitle records, so 4 and -1 give the "no subtitles" text.
    for (int i : {-1, 4})
        EXPECT_EQ(set.GetSubtitleName(i), S("keine Untertitel")) << i;
}

TEST_F(DvdTest, LanguageTable) {
    const auto rows = DvdLanguages();
    ASSERT_EQ(rows.size(), 142u);
    // Ids run from 2000 upward, skipping 2043 and 2086. The loop ends at 2144, because the 144 ids
    // from 2000 to 2143, less the two skipped, are the 142 rows.
    int id = 2000;
    for (const DvdLanguage& row : rows) {
        if (id == 2043 || id == 2086)
            ++id;
        EXPECT_EQ(row.stringId, id) << row.code;
        EXPECT_FALSE(resources::FlickportStrings().text(row.stringId).isEmpty()) << row.code;
        // Looking up each row's own code gives back that row's id.
        EXPECT_EQ(DvdLanguageStringId(static_cast<std::uint8_t>(row.code[0]),
                                      static_cast<std::uint8_t>(row.code[1])),
                  row.stringId)
            << row.code;
        ++id;
    }
    EXPECT_EQ(id, 2144);
    struct Case {
        const char* code;
        const char* name;
    } cases[] = {{"aa", "Entfernt"},
                 {"de", "Deutsch"},
                 {"en", "Englisch"},
                 {"he", "Hebräisch"},
                 {"iw", "Hebräisch"},
                 {"in", "Indonesisch"},
                 {"zu", "Zulu"},
                 {"ja", "Japanisch"},
                 {"yi", "Jiddisch"},
                 {"xx", "Nicht spezifizierte Sprache"},
                 {"De", "Nicht spezifizierte Sprache"},
                 {"\x80\x01", "Nicht spezifizierte Sprache"}};
    // The old and new codes for Hebrew give the same name. Mixed case and bytes outside the
    // letters give the unspecified language.
    for (const Case& c : cases)
        EXPECT_EQ(DvdLanguageName(static_cast<std::uint8_t>(c.code[0]),
                                  static_cast<std::uint8_t>(c.code[1])),
                  S(c.name))
            << c.code;
}

// ---- damaged and hostile files ------------------------------------------

// Offsets into the authored title set 1: the part-of-title and program
// chain tables and the first chain.
struct Layout {
    // Byte offsets into the file, all computed from the intact file before any patch.
    qsizetype ptt = 0, pgcit = 0, chain1 = 0, chain2 = 0;
};

Layout layoutOf(const QByteArray& ifo) {
    Layout l;
    // The table positions are stored as sector numbers, so each is multiplied by 2048 to get a
    // byte offset.
    l.ptt = static_cast<qsizetype>(test::Get32(ifo, 0xC8)) * 2048;
    l.pgcit = static_cast<qsizetype>(test::Get32(ifo, 0xCC)) * 2048;
    // Chain offsets are relative to the chain table. Its 8-byte header is followed by 8-byte
    // records, each holding its offset 4 bytes in, so chain 1's offset is at +12 and chain 2's at
    // +20.
    l.chain1 = l.pgcit + static_cast<qsizetype>(test::Get32(ifo, l.pgcit + 12));
    l.chain2 = l.pgcit + static_cast<qsizetype>(test::Get32(ifo, l.pgcit + 20));
    return l;
}

TEST_F(DvdTest, DamagedInformationFilesGiveWhatCouldBeRead) {
    REQUIRE_DISC();
    const QByteArray intact = readFile(Disc().videoTs + QStringLiteral("/VTS_01_0.IFO"));
    const Layout l = layoutOf(intact);
    ASSERT_GT(l.ptt, 0);
    ASSERT_GT(l.pgcit, 0);

    // The titles of the intact disc, which the c.titles fields refer to by position.
    TitleSetList goodSets;
    TitleList good;
    ReadVideoTs(Disc().videoTs, goodSets, good);
    ASSERT_EQ(good.size(), 3u);

    using Patch = std::function<void(QByteArray&)>;
    struct Case {
        const char* name;
        Patch patch;
        // The cases show that when set 1 could be read only in part, the later sets are not read
        // either, and the count stays at 1.
        int sets;                // title sets in the list
        std::vector<int> titles; // which of the intact disc's titles are there
        int audio;               // streams of set 1
        int subtitles;
    } cases[] = {
        {"empty file", [](QByteArray& d) { d.clear(); }, 1, {}, 0, 0},
        {"cut inside the header", [](QByteArray& d) { d.truncate(0x100); }, 1, {}, 0, 0},
        {"cut inside the audio records", [](QByteArray& d) { d.truncate(0x20C); }, 1, {}, 1, 0},
        {"cut after the stream records", [](QByteArray& d) { d.truncate(0x400); }, 1, {}, 2, 2},
        {"cut inside the part table",
         [&](QByteArray& d) { d.truncate(l.ptt + 0x20); },
         1,
         {},
         2,
         2},
        {"cut inside the second chain",
         [&](QByteArray& d) { d.truncate(l.chain2 + 0xF0); },
         1,
         {0},
         2,
         2},
        {"audio count too large",
         [](QByteArray& d) { test::Put16(d, 0x202, 0xFFFF); },
         3,
         {0, 1, 2},
         8,
         2},
        {"subtitle count too large",
         [](QByteArray& d) { test::Put16(d, 0x254, 0xFFFF); },
         3,
         {0, 1, 2},
         2,
         32},
        {"part table past the end",
         [](QByteArray& d) { test::Put32(d, 0xC8, 0xFFFFFFFF); },
         1,
         {},
         2,
         2},
        {"chain table past the end",
         [](QByteArray& d) { test::Put32(d, 0xCC, 0x7FFFFF); },
         1,
         {},
         2,
         2},
        // The chains no title names are not read.
        {"chain count too large",
         [&](QByteArray& d) { test::Put16(d, l.pgcit, 0xFFFF); },
         3,
         {0, 1, 2},
         2,
         2},
        {"title count too large",
         [&](QByteArray& d) { test::Put16(d, l.ptt, 0xFFFF); },
         1,
         {0, 1},
         2,
         2},
        {"first chain past the end",
         [&](QByteArray& d) { test::Put32(d, l.pgcit + 12, 0xFFFFFF00); },
         1,
         {1},
         2,
         2},
        {"cell table past the end",
         [&](QByteArray& d) { test::Put16(d, l.chain2 + 0xE8, 0xFFFF); },
         1,
         {0},
         2,
         2},
        {"program map past the end",
         [&](QByteArray& d) { test::Put16(d, l.chain1 + 0xE6, 0xFFFF); },
         1,
         {1},
         2,
         2},
        {"entry cell beyond the cells",
         [&](QByteArray& d) {
             // The program map's offset is relative to the chain. The patch sets the entry cell of
             // the first title's third program to 9, past its cells.
             const qsizetype map = l.chain1 + (static_cast<std::uint8_t>(d[l.chain1 + 0xE6]) << 8 |
                                               static_cast<std::uint8_t>(d[l.chain1 + 0xE7]));
             d[map + 2] = 9;
         },
         3,
         {1, 2},
         2,
         2},
        {"no cells", [&](QByteArray& d) { d[l.chain1 + 3] = 0; }, 3, {1, 2}, 2, 2},
        {"cell sectors beyond any disc",
         [&](QByteArray& d) {
             const qsizetype cells =
                 l.chain1 + (static_cast<std::uint8_t>(d[l.chain1 + 0xE8]) << 8 |
                             static_cast<std::uint8_t>(d[l.chain1 + 0xE9]));
             // Puts a sector far beyond any disc into the first cell's record.
             test::Put32(d, cells + 8, 0x90000000u);
         },
         3,
         {1, 2},
         2,
         2},
        {"table end far away",
         [&](QByteArray& d) { test::Put32(d, l.ptt + 4, 0xFFFFFFFF); },
         3,
         {0, 1, 2},
         2,
         2},
        {"more parts than a title has",
         [&](QByteArray& d) { test::Put32(d, l.ptt + 16, 0x3000); },
         3,
         {0, 2},
         2,
         2},
        {"title's parts far away",
         [&](QByteArray& d) { test::Put32(d, l.ptt + 8, 0xFFFFFFF0); },
         3,
         {1, 2},
         2,
         2},
    };
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = intact;
        c.patch(damaged);
        writeSeed("videots", QStringLiteral("damaged-%1.ifo").arg(++seed), damaged);
        // Each case gets its own folder. The intact sets 2 and 3 are copied in beside it, so the
        // set count shows whether reading went past set 1.
        const QString folder = test::TestHome() + QStringLiteral("/d%1/VIDEO_TS").arg(seed);
        writeFile(folder + QStringLiteral("/VTS_01_0.IFO"), damaged);
        for (const char* other : {"VTS_02_0.IFO", "VTS_03_0.IFO"})
            QFile::copy(Disc().videoTs + u'/' + QString::fromLatin1(other),
                        folder + u'/' + QString::fromLatin1(other));

        TitleSetList sets;
        TitleList titles;
        ReadVideoTs(folder, sets, titles);
        EXPECT_EQ(static_cast<int>(sets.size()), c.sets);
        ASSERT_FALSE(sets.empty());
        EXPECT_EQ(sets[0]->audioStreams.size(), c.audio);
        EXPECT_EQ(sets[0]->subtitleStreams.size(), c.subtitles);
        ASSERT_EQ(titles.size(), c.titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // c.titles picks the expected title out of the intact disc's list by position.
            const CTitleInfo& want = *good[static_cast<std::size_t>(c.titles[i])];
            EXPECT_EQ(titles[i]->ranges, want.ranges) << i;
            EXPECT_EQ(titles[i]->durationSeconds, want.durationSeconds) << i;
            EXPECT_EQ(setIndex(sets, *titles[i]), setIndex(goodSets, want)) << i;
        }
    }
}

// Cut anywhere, the file gives some of its titles, each as it is, and
// claims to be whole only when nothing it needs was cut.
TEST_F(DvdTest, CutAnywhereGivesTitlesAsTheyAre) {
    REQUIRE_DISC();
    IfoTitleSet made = germanSet();
    made.subtitleLanguages = {LanguageCode("de")};
    made.chains = {chain(60, {{0, 499}, {500, 520}}), chain(125, {{521, 999}}),
                   chain(7, {{1000, 1099}})};
    // The first title revisits chain 1 after chain 2, and the third names chain 2 twice, so cuts
    // land inside repeated and merged parts.
    made.titles = {{1, 2, 1}, {3}, {2, 2}};
    for (const QByteArray& intact :
         {readFile(Disc().videoTs + QStringLiteral("/VTS_01_0.IFO")),
          readFile(Disc().videoTs + QStringLiteral("/VTS_03_0.IFO")), BuildIfo(made)}) {
        CTitleSetInfo whole;
        TitleList all;
        ASSERT_TRUE(ReadTitleSet(intact, whole, all));
        ASSERT_FALSE(all.empty());
        // Every cut from 0 bytes up to one byte short. The whole file was already read above.
        for (qsizetype cut = 0; cut < intact.size(); ++cut) {
            CTitleSetInfo set;
            TitleList titles;
            const bool claimedWhole = ReadTitleSet(intact.left(cut), set, titles);
            // In order, each one of the intact file's titles.
            std::size_t next = 0;
            for (const auto& t : titles) {
                // Skips past full titles with other ranges, so a cut may lose titles but never
                // change or reorder the ones it keeps.
                while (next < all.size() && all[next]->ranges != t->ranges)
                    ++next;
                ASSERT_LT(next, all.size()) << "cut at " << cut;
                EXPECT_EQ(t->durationSeconds, all[next]->durationSeconds) << "cut at " << cut;
                ++next;
            }
            if (claimedWhole) {
                // Only a file that claims to be whole must give every title.
                ASSERT_EQ(titles.size(), all.size()) << "cut at " << cut;
            }
        }
    }
}

// ---- the title source string --------------------------------------------

TEST_F(DvdTest, SourceStringIsWrittenInItsOrder) {
    CTitleSetInfo set(QStringLiteral("D:\\VIDEO_TS\\VTS_01_0.IFO"));
    CTitleInfo title(&set);
    // The pattern comes from the IFO path in the same way, with backslashes included.
    EXPECT_EQ(title.vobPattern, QStringLiteral("D:\\VIDEO_TS\\VTS_01_?.VOB"));
    EXPECT_EQ(title.titleSet, &set);
    title.ranges = {{1024, 345678}};
    title.durationSeconds = 5412;
    // Fields are written in this fixed order, one range= per range.
    EXPECT_EQ(title.GetSourceString(),
              QStringLiteral("vobfile=D:\\VIDEO_TS\\VTS_01_?.VOB&range=1024,345678&audio=0&"
                             "subtitles=0&starttime=-1&stoptime=-1&duration=5412"));

    // Ranges are written as they are, negative ones included.
    title.ranges = {{0, 99}, {100, 2000000000}, {-5, -1}};
    title.audioStream = 2;
    title.subtitleStream = -1;
    // Three hours, 10800 seconds, as 108000000000 means units of 100 nanoseconds.
    title.startTime = 108000000000LL; // three hours
    title.stopTime = INT64_MIN;
    title.durationSeconds = 0;
    EXPECT_EQ(title.GetSourceString(),
              QStringLiteral("vobfile=D:\\VIDEO_TS\\VTS_01_?.VOB&range=0,99&range=100,2000000000&"
                             "range=-5,-1&audio=2&subtitles=-1&starttime=108000000000&"
                             "stoptime=-9223372036854775808&duration=0"));
}

// Compares every field the source string carries, which leaves out titleSet.
void expectSameTitle(const CTitleInfo& a, const CTitleInfo& b) {
    EXPECT_EQ(a.vobPattern, b.vobPattern);
    EXPECT_EQ(a.ranges, b.ranges);
    EXPECT_EQ(a.audioStream, b.audioStream);
    EXPECT_EQ(a.subtitleStream, b.subtitleStream);
    EXPECT_EQ(a.startTime, b.startTime);
    EXPECT_EQ(a.stopTime, b.stopTime);
    EXPECT_EQ(a.durationSeconds, b.durationSeconds);
}

TEST_F(DvdTest, SourceStringReadsBack) {
    struct Case {
        const char* name;
        QString vob;
        std::vector<CSectorRange> ranges;
        int audio, subtitles, duration;
        std::int64_t start, stop;
    } cases[] = {
        {"defaults", "D:\\VIDEO_TS\\VTS_01_?.VOB", {{1024, 345678}}, 0, 0, 5412, -1, -1},
        {"three hours",
         "/media/x/VIDEO_TS/VTS_02_?.VOB",
         {{0, 5}, {9, 20}, {0, 5}},
         3,
         -1,
         10800,
         108000000000LL,
         108000000000LL + 50000000},
        {"limits",
         "/v/VTS_99_?.VOB",
         {{INT32_MIN, INT32_MAX}},
         INT32_MAX,
         INT32_MIN,
         INT32_MIN,
         INT64_MIN,
         INT64_MAX},
        {"only a stop", "/v/VTS_01_?.VOB", {}, 1, 1, 60, -1, 300000000},
        {"& and % in the folder",
         "/media/Tom & Jerry 100%/VIDEO_TS/VTS_01_?.VOB",
         {{1, 200}},
         0,
         0,
         1,
         -1,
         -1},
        {"escapes already in the folder",
         "/m/a%26b%25c%2/VTS_01_?.VOB",
         {{1, 200}},
         0,
         0,
         1,
         -1,
         -1},
        {"= in the folder", "/m/a=b&c=d/VTS_01_?.VOB", {{1, 200}}, 0, 0, 1, -1, -1},
        {"no folder", "", {}, 0, 0, 0, -1, -1},
    };
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A title with no set, so every field comes only from the case.
        CTitleInfo title(static_cast<CTitleSetInfo*>(nullptr));
        title.vobPattern = c.vob;
        title.ranges = c.ranges;
        title.audioStream = c.audio;
        title.subtitleStream = c.subtitles;
        title.durationSeconds = c.duration;
        title.startTime = c.start;
        title.stopTime = c.stop;
        const QString text = title.GetSourceString();
        writeSeed("sourcestring", QStringLiteral("written-%1").arg(++seed), text.toUtf8());
        const CTitleInfo back(text);
        EXPECT_EQ(back.titleSet, nullptr);
        expectSameTitle(back, title);
        // Writing back what was read gives the same text, so the &, % and = characters in folder
        // names survive the round trip unchanged.
        EXPECT_EQ(back.GetSourceString(), text);
    }
}

TEST_F(DvdTest, SourceStringReading) {
    const QString canonical =
        QStringLiteral("vobfile=/d/VIDEO_TS/VTS_01_?.VOB&range=10,20&range=30,40&audio=1&"
                       "subtitles=-1&starttime=108000000000&stoptime=-1&duration=75");
    const CTitleInfo want(canonical);
    ASSERT_EQ(want.ranges, (std::vector<CSectorRange>{{10, 20}, {30, 40}}));
    EXPECT_EQ(want.audioStream, 1);
    EXPECT_EQ(want.subtitleStream, -1);
    EXPECT_EQ(want.startTime, 108000000000LL);
    EXPECT_EQ(want.stopTime, -1);
    EXPECT_EQ(want.durationSeconds, 75);
    EXPECT_EQ(want.vobPattern, QStringLiteral("/d/VIDEO_TS/VTS_01_?.VOB"));

    // These show that field order does not matter and that empty pieces and unknown keys are
    // ignored. A later key overrides an earlier one, keys are case sensitive so Audio=5 is
    // skipped, and a number is read up to its first non-digit, as in 1xyz, -1 followed by a space,
    // 108000000000.9 and 75s.
    const char* same[] = {
        "duration=75&stoptime=-1&starttime=108000000000&subtitles=-1&audio=1&range=10,20&"
        "range=30,40&vobfile=/d/VIDEO_TS/VTS_01_?.VOB",
        "&&vobfile=/d/VIDEO_TS/VTS_01_?.VOB&title=Film&range=10,20&&range=30,40&audio=1&"
        "subtitles=-1&starttime=108000000000&stoptime=-1&duration=75&",
        "vobfile=/old/VTS_01_?.VOB&audio=7&range=10,20&range=30,40&audio=1&subtitles=-1&"
        "starttime=108000000000&stoptime=-1&Audio=5&duration=75&vobfile=/d/VIDEO_TS/VTS_01_?.VOB",
        "vobfile=/d/VIDEO_TS/VTS_01_?.VOB&range=10,20&range=30,40&audio=1xyz&subtitles=-1 &"
        "starttime=108000000000.9&stoptime=-1&duration=75s&unknown&=5",
    };
    for (const char* text : same) {
        SCOPED_TRACE(text);
        expectSameTitle(CTitleInfo(QString::fromLatin1(text)), want);
    }

    struct Number {
        const char* text;
        std::int32_t audio;
        std::int64_t start;
        std::vector<CSectorRange> ranges;
    } numbers[] = {
        {"audio=abc&starttime=x&range=,", 0, 0, {{0, 0}}},
        {"audio=&starttime=&range=5", 0, 0, {{5, 0}}},
        {"audio=+4&starttime=+12&range=1,2,3", 4, 12, {{1, 2}}},
        {"audio= 9&starttime=  -3&range= 7, -8", 9, -3, {{7, -8}}},
        {"audio=99999999999&starttime=99999999999999999999&range=99999999999,-99999999999",
         INT32_MAX,
         INT64_MAX,
         {{INT32_MAX, INT32_MIN}}},
        {"audio=-99999999999&starttime=-99999999999999999999", INT32_MIN, INT64_MIN, {}},
        {"audio=-2147483648&starttime=-9223372036854775808", INT32_MIN, INT64_MIN, {}},
        {"audio=--1&starttime=-+1", 0, 0, {}},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.text);
        // Each seed is named by the case's position in the array.
        writeSeed("sourcestring", QStringLiteral("numbers-%1").arg(&n - numbers),
                  QByteArray(n.text));
        const CTitleInfo t{QString::fromLatin1(n.text)};
        EXPECT_EQ(t.audioStream, n.audio);
        EXPECT_EQ(t.startTime, n.start);
        EXPECT_EQ(t.ranges, n.ranges);
    }
}

} // namespace
} // namespace zevlo
