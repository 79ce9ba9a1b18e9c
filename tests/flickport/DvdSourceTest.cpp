// The Video DVD source on discs authored at test time: the title graph
// (sector reader, demultiplexer, decoders), conversions checked with
// ffmpeg, trimming, copy-protected titles, drives and the terminal.

#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/TitlePropertiesDlg.h"
#include "flickport/devices/VideoDVDSrcDev.h"
#include "flickport/devices/VideoDVDSrcPage.h"
#include "flickport/devices/dvd/VideoTs.h"
#include "flickport/shell/CorvantaDoc.h"
#include "flickport/shell/MediaListCtrl.h"
#include "mediagraph/FilterGraph.h"
#include "mediagraph/GraphEditing.h"
#include "mediagraph/PlaybackFakes.h"
#include "mediagraph/filters/DvdFilters.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/ui/VideoSurface.h"
#include "support/DvdAuthoring.h"
#include "support/FakeVolumes.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"
#include "support/TestSoundDevice.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

using namespace zevlo;

namespace {

const QString g_baseTemp = QDir::tempPath();

// Title set 1: German and English AC-3 (440 Hz and 1000 Hz tones), three
// subtitle streams (a white bar near the bottom from 0.2 s to the end), a
// 12-second title and a 3-second one. Title set 2: French MPEG audio (300 Hz).
// The folder is called "Filme", as the disc's volume would be.
struct AuthoredDisc {
    std::unique_ptr<QTemporaryDir> dir;
    QString root; // the folder holding VIDEO_TS
    QString error;
};

const AuthoredDisc& Disc() {
    static AuthoredDisc disc = [] {
        AuthoredDisc d;
        d.dir = std::make_unique<QTemporaryDir>(g_baseTemp + "/zevlo-dvdsrc-XXXXXX");
        d.root = d.dir->path() + "/Filme";
        using test::DvdAudio;
        using test::DvdTitle;
        using test::DvdTitleSet;
        DvdTitleSet one;
        one.audio = {DvdAudio{"de", "ac3", 2, 440}, DvdAudio{"en", "ac3", 2, 1000}};
        one.subtitleLanguages = {"de", "fr", "en"};
        DvdTitle longer;
        longer.seconds = 12;
        longer.chapters = {0, 6};
        longer.subtitleStreams = 3;
        DvdTitle shorter;
        shorter.seconds = 3;
        one.titles = {longer, shorter};
        DvdTitleSet two;
        two.audio = {DvdAudio{"fr", "mp2", 2, 300}};
        two.titles = {DvdTitle{}};
        if (!test::AuthorDvd(d.root, {one, two}, d.error))
            d.root.clear();
        return d;
    }();
    return disc;
}

#define REQUIRE_DISC()                                                                             \
    ASSERT_FALSE(Disc().root.isEmpty()) << "authoring failed: " << Disc().error.toStdString()

QByteArray runCapture(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

// The dominant frequency of a file's sound, from the zero crossings of one
// second in its middle.
double toneHz(const QString& path, double at) {
    const QByteArray pcm = runCapture(
        "ffmpeg", {"-nostdin", "-loglevel", "error", "-ss", QString::number(at), "-i", path, "-map",
                   "0:a:0", "-t", "1", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    if (n < 24000)
        return -1;
    int crossings = 0;
    for (qsizetype i = 1; i < n; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    return crossings / 2.0 * 48000.0 / static_cast<double>(n);
}

// One picture of a file as grey values, at its own size.
QByteArray greyFrame(const QString& path, double at, int& width, int& height) {
    const auto probed = test::Probe(path);
    if (!probed || !probed->stream("video"))
        return {};
    width = probed->stream("video")->width;
    height = probed->stream("video")->height;
    return runCapture("ffmpeg",
                      {"-nostdin", "-loglevel", "error", "-ss", QString::number(at), "-i", path,
                       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
}

// Mean difference of two grey pictures between two rows (as fractions of
// the height), over the middle of their width.
double bandDifference(const QByteArray& a, const QByteArray& b, int width, int height, double top,
                      double bottom) {
    if (a.size() != qsizetype(width) * height || b.size() != a.size())
        return -1;
    double sum = 0;
    int count = 0;
    for (int y = int(top * height); y < int(bottom * height); ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x) {
            const qsizetype i = qsizetype(y) * width + x;
            sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
            ++count;
        }
    return count ? sum / count : -1;
}

class DvdSource : public ::testing::Test, private test::FlickportReady {
protected:
    void SetUp() override {
        outDir = test::TestHome() + "/out";
        QDir().mkpath(outDir);
        target.setOutputFolder(outDir);
    }
    void selectFormat(int profile) {
        for (std::size_t i = 0; i < target.handlers().size(); ++i)
            if (target.handlers()[i]->GetExtension() == "mp4") {
                target.setCurrentHandler(static_cast<int>(i));
                target.currentHandler()->SelectProfile(profile);
            }
    }
    // Reads the disc in folder and returns its titles' source strings.
    QStringList titlesOf(CVideoDVDSrcDev& device, const QString& folder) {
        QString reason;
        EXPECT_EQ(device.SetDrive(folder, &reason), S_OK) << reason.toStdString();
        QStringList strings;
        for (const auto& t : device.titles)
            strings << t->GetSourceString();
        return strings;
    }
    // Converts a title (as a source string) through a transcode task.
    CTranscodeTask* convert(CVideoDVDSrcDev& device, const CTitleInfo& title, const QString& name) {
        tasks.push_back(std::make_unique<CTranscodeTask>(&device, &target, name,
                                                         title.GetSourceString(), false));
        CTranscodeTask* task = tasks.back().get();
        if (!task->Start())
            return task;
        EXPECT_TRUE(test::RunTask(*task).finished);
        return task;
    }

    test::ScopedReporter reporter;
    CComputerTgtDev target;
    TaskList tasks;
    QString outDir;
};

PinPtr pinNamed(const FilterPtr& f, const std::string& name) {
    for (const auto& p : f->pins())
        if (p->name() == name)
            return p;
    return nullptr;
}

FilterPtr filterOf(IGraphBuilder& graph, const Guid& clsid) {
    for (const auto& f : graph.EnumFilters())
        if (f->classId() == clsid)
            return f;
    return nullptr;
}

} // namespace

TEST_F(DvdSource, TitleGraphUsesTheChosenStreamsAndPins) {
    REQUIRE_DISC();
    CVideoDVDSrcDev device;
    ASSERT_EQ(titlesOf(device, Disc().root).size(), 3);

    struct Case {
        int title, audio, subtitle;
        bool ac3;           // the sound goes through the AC-3 decoder
        const char* subpin; // the subpicture pin in use, or none
    } cases[] = {
        {0, 0, 2, true, "Subpicture (ID 189/34 @ Prog# 0)"},
        {0, 1, 0, true, "Subpicture (ID 189/32 @ Prog# 0)"},
        {0, 1, -1, true, nullptr},
        {2, 0, -1, false, nullptr}, // MPEG sound straight from the demultiplexer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "title " << c.title << " audio " << c.audio);
        CTitleInfo title(*device.titles[static_cast<std::size_t>(c.title)]);
        title.audioStream = c.audio;
        title.subtitleStream = c.subtitle;
        auto graph = std::make_shared<CFilterGraph>();
        PinPtr video, audio;
        ASSERT_EQ(device.BuildTitleGraph(*graph, title, nullptr, video, audio), S_OK);
        const FilterPtr demux = filterOf(*graph, CLSID_Demultiplexer2);
        const FilterPtr decoder = filterOf(*graph, CLSID_MPEG12Decoder);
        ASSERT_TRUE(demux && decoder);
        ASSERT_TRUE(pinNamed(demux, "Video") && pinNamed(demux, "Video")->connectedTo());
        EXPECT_EQ(video, pinNamed(decoder, "Out"));
        // The settings went to the demultiplexer in their order, then the commit.
        auto* settings = dynamic_cast<CFilterSettings*>(demux.get());
        ASSERT_NE(settings, nullptr);
        const std::vector<SettingsCall> expected = {
            {SettingsCall::Set, KEY_DemuxDiscTiming, Variant::I4(1)},
            {SettingsCall::Set, KEY_DemuxProbeBytes, Variant::I4(0x1000000)},
            {SettingsCall::Set, KEY_DemuxAudioOffset, Variant::I4(0)},
            {SettingsCall::Set, KEY_DemuxProgram, Variant::I4(0)},
            {SettingsCall::Set, KEY_DemuxSubpictures, Variant::I4(1)},
            {SettingsCall::Set, KEY_DemuxSubpictureClock, Variant::I4(1)},
        };
        auto log = settings->settingsLog();
        ASSERT_EQ(log.size(), expected.size() + 1);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(log[i], expected[i]) << i;
        EXPECT_EQ(log.back().kind, SettingsCall::Commit);

        // The sound: through the AC-3 decoder's "Out", or the pin itself.
        ASSERT_TRUE(audio);
        if (c.ac3) {
            EXPECT_EQ(audio->owner()->classId(), CLSID_AC3Decoder);
            EXPECT_EQ(audio->name(), "Out");
        } else {
            EXPECT_EQ(audio->owner(), demux);
            EXPECT_FALSE(audio->connectedTo());
        }
        // The subtitle stream's pin feeds the decoder's subpicture input.
        const PinPtr subIn = pinNamed(decoder, "SubPicture In");
        ASSERT_TRUE(subIn);
        if (c.subpin) {
            ASSERT_TRUE(subIn->connectedTo());
            EXPECT_EQ(subIn->connectedTo()->name(), c.subpin);
        } else {
            EXPECT_FALSE(subIn->connectedTo());
        }
        if (c.title == 0) {
            // Every subpicture stream has its pin, numbered from 32.
            for (int n : {32, 33, 34})
                EXPECT_TRUE(
                    pinNamed(demux, "Subpicture (ID 189/" + std::to_string(n) + " @ Prog# 0)"))
                    << n;
        }
    }
}

TEST_F(DvdSource, SubpictureColoursComeFromTheTitleSet) {
    REQUIRE_DISC();
    std::array<std::uint32_t, 16> rgb{};
    ASSERT_TRUE(ReadDvdPalette((Disc().root + "/VIDEO_TS/VTS_01_0.IFO").toStdString(), rgb));
    EXPECT_FALSE(ReadDvdPalette((Disc().root + "/VIDEO_TS/VIDEO_TS.VOB").toStdString(), rgb));
    EXPECT_FALSE(ReadDvdPalette((Disc().root + "/VIDEO_TS/fehlt.IFO").toStdString(), rgb));
}

TEST_F(DvdSource, MissingSubpicturePinConvertsWithoutSubtitles) {
    REQUIRE_DISC();
    CVideoDVDSrcDev device;
    titlesOf(device, Disc().root);
    CTitleInfo title(*device.titles[1]); // the short title has no subtitles
    title.subtitleStream = 1;
    auto graph = std::make_shared<CFilterGraph>();
    PinPtr video, audio;
    ASSERT_EQ(device.BuildTitleGraph(*graph, title, nullptr, video, audio), S_OK);
    EXPECT_FALSE(pinNamed(filterOf(*graph, CLSID_MPEG12Decoder), "SubPicture In")->connectedTo());
}

TEST_F(DvdSource, TitleConvertsWithTheChosenSoundAndBurnedInSubtitles) {
    REQUIRE_DISC();
    CVideoDVDSrcDev device;
    titlesOf(device, Disc().root);
    struct Case {
        int profile;
        int audio;
        double hz;
    } cases[] = {{0, 1, 1000}, {1, 0, 440}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        selectFormat(c.profile);
        CTitleInfo with(*device.titles[0]);
        with.audioStream = c.audio;
        with.subtitleStream = 1;
        CTitleInfo without = with;
        without.subtitleStream = -1;
        CTranscodeTask* a = convert(device, with, QString("mit-%1").arg(c.profile));
        ASSERT_FALSE(a->HasFailed()) << a->GetFailureReason().toStdString();
        CTranscodeTask* b = convert(device, without, QString("ohne-%1").arg(c.profile));
        ASSERT_FALSE(b->HasFailed()) << b->GetFailureReason().toStdString();

        const auto probed = test::Probe(a->GetOutputFile());
        ASSERT_TRUE(probed.has_value());
        ASSERT_TRUE(probed->stream("video") && probed->stream("audio"));
        EXPECT_EQ(probed->stream("video")->codec, "h264");
        EXPECT_EQ(probed->stream("audio")->codec, "aac");
        if (c.profile == 0) {
            EXPECT_EQ(probed->stream("video")->width, 320);
            EXPECT_EQ(probed->stream("video")->height, 240);
        } else {
            EXPECT_EQ(probed->stream("video")->width, 720);
        }
        EXPECT_NEAR(probed->duration, 12, 0.3);
        EXPECT_NEAR(toneHz(a->GetOutputFile(), 5), c.hz, c.hz * 0.03);

        // The subtitle bar (rows 480..530 of 576) shows in the bottom band,
        // and only there.
        int w = 0, h = 0;
        const QByteArray on = greyFrame(a->GetOutputFile(), 6, w, h);
        const QByteArray off = greyFrame(b->GetOutputFile(), 6, w, h);
        const double bottom = bandDifference(on, off, w, h, 0.845, 0.91);
        const double top = bandDifference(on, off, w, h, 0.1, 0.7);
        EXPECT_GT(bottom, 40) << "no subtitle in the bottom band";
        // In the title set's colours: the bar is white.
        double bar = 0;
        int n = 0;
        for (int y = int(0.85 * h); y < int(0.9 * h); ++y)
            for (int x = w * 3 / 10; x < w * 7 / 10; ++x, ++n)
                bar += quint8(on[qsizetype(y) * w + x]);
        EXPECT_GT(bar / std::max(n, 1), 200);
        EXPECT_GE(top, 0);
        EXPECT_LT(top, 4) << "the pictures differ outside the subtitle";
    }
}

TEST_F(DvdSource, MpegSoundReachesTheEncoderStraightFromTheDemultiplexer) {
    REQUIRE_DISC();
    CVideoDVDSrcDev device;
    titlesOf(device, Disc().root);
    selectFormat(0);
    const CTitleInfo title(*device.titles[2]); // French MPEG sound, 300 Hz
    CTranscodeTask* task = convert(device, title, "mpeg-ton");
    ASSERT_FALSE(task->HasFailed()) << task->GetFailureReason().toStdString();
    EXPECT_NEAR(toneHz(task->GetOutputFile(), 0.5), 300, 10);
    // The demultiplexer's sound pin went to the encoder half by intelligent
    // connect, not through the AC-3 decoder, which stays unconnected.
    CTranscodeTask again(&device, &target, "again", title.GetSourceString(), false);
    ASSERT_EQ(target.BuildTarget(&device, &again), S_OK);
    ASSERT_EQ(device.BuildVideoSource(&target, &again), S_OK);
    const FilterPtr demux = filterOf(*again.GetGraph(), CLSID_Demultiplexer2);
    const FilterPtr ac3 = filterOf(*again.GetGraph(), CLSID_AC3Decoder);
    ASSERT_TRUE(demux && ac3);
    PinPtr sound;
    ASSERT_EQ(FindPin(demux, PinDirection::Output, MEDIATYPE_Audio, 0, sound), S_OK);
    ASSERT_TRUE(sound->connectedTo());
    EXPECT_NE(sound->connectedTo()->owner(), ac3);
    EXPECT_FALSE(pinNamed(ac3, "In")->connectedTo());
}

TEST_F(DvdSource, TrimmedTitleHasTheLengthBetweenItsPoints) {
    REQUIRE_DISC();
    CVideoDVDSrcDev device;
    titlesOf(device, Disc().root);
    selectFormat(0);
    struct Case {
        std::int64_t start, stop;
        double seconds;
    } cases[] = {{50000000, 100000000, 5.0}, {-1, 40000000, 4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        CTitleInfo title(*device.titles[0]);
        title.startTime = c.start;
        title.stopTime = c.stop;
        CTranscodeTask* task = convert(device, title, QString("teil%1").arg(c.start));
        ASSERT_FALSE(task->HasFailed()) << task->GetFailureReason().toStdString();
        const auto lengths = test::MeasureLengths(task->GetOutputFile());
        ASSERT_TRUE(lengths.has_value());
        EXPECT_NEAR(lengths->videoSeconds, c.seconds, 0.1);
        EXPECT_NEAR(lengths->audioSeconds, c.seconds, 0.1);
    }
}

namespace {

// Copies the disc and sets the scrambling bits of the media packets from
// the given fraction of title set 1's first VOB file on.
QString scrambledCopy(const QString& home, double from) {
    const QString root = home + "/Geschuetzt";
    QDir().mkpath(root + "/VIDEO_TS");
    for (const QString& f : QDir(Disc().root + "/VIDEO_TS").entryList(QDir::Files))
        QFile::copy(Disc().root + "/VIDEO_TS/" + f, root + "/VIDEO_TS/" + f);
    QFile vob(root + "/VIDEO_TS/VTS_01_1.VOB");
    if (!vob.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = vob.readAll();
    auto* s = reinterpret_cast<std::uint8_t*>(bytes.data());
    for (qsizetype at = qsizetype(bytes.size() * from) / 2048 * 2048; at + 2048 <= bytes.size();
         at += 2048) {
        std::uint8_t* sector = s + at;
        if (sector[3] != 0xBA)
            continue;
        const std::size_t p = 14 + (sector[13] & 7);
        const std::uint8_t id = sector[p + 3];
        if (id == 0xE0 || id == 0xBD || (id >= 0xC0 && id <= 0xDF))
            sector[p + 6] |= 0x30;
    }
    vob.seek(0);
    vob.write(bytes);
    return root;
}

} // namespace

TEST_F(DvdSource, CopyProtectedTitleFailsWithItsReasonAndWritesNothing) {
    REQUIRE_DISC();
    for (double from : {0.0, 0.5}) {
        SCOPED_TRACE(from);
        QDir(test::TestHome() + "/Geschuetzt").removeRecursively();
        const QString root = scrambledCopy(test::TestHome(), from);
        ASSERT_FALSE(root.isEmpty());
        CVideoDVDSrcDev device;
        titlesOf(device, root);
        ASSERT_FALSE(device.titles.empty());
        selectFormat(0);
        const CTitleInfo title(*device.titles[0]);
        CTranscodeTask* task = convert(device, title, "geschuetzt");
        EXPECT_TRUE(task->HasFailed());
        EXPECT_TRUE(task->GetFailureReason().contains("kopiergeschützt"))
            << task->GetFailureReason().toStdString();
        EXPECT_TRUE(QDir(outDir).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(outDir).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}

TEST(DvdScrambling, SectorsAreToldByTheirPacketHeaders) {
    // A pack header (MPEG-2, no stuffing), then one packet.
    auto sector = [](std::uint8_t id, std::uint8_t flags) {
        std::vector<std::uint8_t> s(2048, 0xFF);
        const std::uint8_t pack[14] = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
        std::copy(std::begin(pack), std::end(pack), s.begin());
        const std::uint8_t pes[9] = {0, 0, 1, id, 0x07, 0xEC, flags, 0x80, 5};
        std::copy(std::begin(pes), std::end(pes), s.begin() + 14);
        return s;
    };
    struct Case {
        std::uint8_t id, flags;
        bool scrambled;
    } cases[] = {{0xE0, 0x81, false}, {0xE0, 0xB1, true},  {0xBD, 0x91, true},
                 {0xC0, 0xA1, true},  {0xBF, 0xB1, false}, {0xBE, 0xB1, false}};
    for (const Case& c : cases) {
        const auto s = sector(c.id, c.flags);
        EXPECT_EQ(IsScrambledSector(s.data(), s.size()), c.scrambled) << int(c.id) << int(c.flags);
    }
    std::vector<std::uint8_t> nothing(2048, 0);
    EXPECT_FALSE(IsScrambledSector(nothing.data(), nothing.size()));
}

TEST_F(DvdSource, TitlesListAndBecomeTasksNamedAfterTheVolume) {
    REQUIRE_DISC();
    CVideoDVDSrcDev device;
    QString reason;
    ASSERT_EQ(device.SetDrive(Disc().root + "/VIDEO_TS", &reason), S_OK);
    EXPECT_EQ(device.GetDriveRoot(), Disc().root);
    std::vector<SourceTitle> list;
    ASSERT_TRUE(device.ListTitles(list, reason));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "Kapitel 1\nDauer:\t0:12\nAudio:\t" +
                                device.titleSets[0]->GetAudioName(0) + "\nUntertitel:\t" +
                                device.titleSets[0]->GetSubtitleName(0));
    EXPECT_TRUE(list[2].text.startsWith("Kapitel 3\nDauer:\t0:02")) << list[2].text.toStdString();

    // The page's selection: the second title.
    struct Selection : IDeviceView {
        void GetSelectedTitles(QStringList& t) override { t = {"2"}; }
    };
    device.page = std::make_unique<Selection>();
    TaskList made;
    ASSERT_TRUE(device.CreateTasks(made, &target, nullptr));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetTitleName(), "Filme - Kapitel 2");
    EXPECT_EQ(made[0]->GetSourcePath(), device.titles[1]->GetSourceString());
    EXPECT_FALSE(made[0]->IsAudioOnly());

    // A folder without a disc is refused with the reason.
    EXPECT_FALSE(SUCCEEDED(device.SetDrive(test::TestHome(), &reason)));
    EXPECT_TRUE(reason.contains("VIDEO_TS")) << reason.toStdString();
}

TEST_F(DvdSource, TerminalListsTheTitlesOfAFolder) {
    REQUIRE_DISC();
    QProcess p;
    p.setProcessEnvironment(test::HeadlessEnvironment());
    p.start(ZEVLO_FLICKPORT, {"--source=Video-DVD", "--drive=" + Disc().root, "--list"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("1\tKapitel 1\tDauer: 0:12\tAudio: "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2\tKapitel 2\tDauer: 0:03\tAudio: "))
        << lines[1].toStdString();
}

TEST_F(DvdSource, ImageOfTheDiscListsAndConvertsTheSame) {
    REQUIRE_DISC();
    const QString iso = test::TestHome() + "/filme.iso";
    QProcess p;
    // A plain ISO 9660 image (this xorriso has no -dvd-video; each VOB file
    // is one extent either way).
    p.start("xorriso", {"-as", "mkisofs", "-quiet", "-V", "FILME", "-o", iso, Disc().root});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    CVideoDVDSrcDev folder, image;
    const QStringList fromFolder = titlesOf(folder, Disc().root);
    const QStringList fromImage = titlesOf(image, iso);
    ASSERT_EQ(fromImage.size(), fromFolder.size());
    std::vector<SourceTitle> a, b;
    QString reason;
    ASSERT_TRUE(folder.ListTitles(a, reason));
    ASSERT_TRUE(image.ListTitles(b, reason));
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text, b[i].text);
        EXPECT_EQ(image.titles[i]->ranges, folder.titles[i]->ranges);
    }
    EXPECT_TRUE(image.titles[0]->vobPattern.startsWith(iso + "/VIDEO_TS/"))
        << image.titles[0]->vobPattern.toStdString();

    // The same title, the same sound and subtitles, from the image.
    selectFormat(0);
    CTitleInfo title(*image.titles[0]);
    title.audioStream = 1;
    title.subtitleStream = 0;
    CTranscodeTask* fromIso = convert(image, title, "abbild");
    ASSERT_FALSE(fromIso->HasFailed()) << fromIso->GetFailureReason().toStdString();
    title.subtitleStream = -1;
    CTranscodeTask* plain = convert(image, title, "abbild-ohne");
    ASSERT_FALSE(plain->HasFailed()) << plain->GetFailureReason().toStdString();
    const auto probed = test::Probe(fromIso->GetOutputFile());
    ASSERT_TRUE(probed.has_value());
    EXPECT_NEAR(probed->duration, 12, 0.3);
    EXPECT_NEAR(toneHz(fromIso->GetOutputFile(), 5), 1000, 30);
    int w = 0, h = 0;
    const QByteArray on = greyFrame(fromIso->GetOutputFile(), 6, w, h);
    const QByteArray off = greyFrame(plain->GetOutputFile(), 6, w, h);
    EXPECT_GT(bandDifference(on, off, w, h, 0.845, 0.91), 40);

    // The terminal takes the image as its drive.
    QProcess list;
    list.setProcessEnvironment(test::HeadlessEnvironment());
    list.start(ZEVLO_FLICKPORT, {"--source=Video-DVD", "--drive=" + iso, "--list"});
    ASSERT_TRUE(list.waitForFinished(60000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    EXPECT_EQ(
        QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), 3);
}

TEST_F(DvdSource, PropertiesSetStreamsAndPointsOnTheTitle) {
    REQUIRE_DISC();
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::Missing);
    CVideoDVDSrcDev device;
    titlesOf(device, Disc().root);
    CTitleInfo& title = *device.titles[0]; // 12 s
    CTitlePropertiesDlg dlg(title, device);
    EXPECT_EQ(dlg.audioList()->count(), 2);
    EXPECT_EQ(dlg.subtitleList()->count(), 3);
    dlg.audioList()->setCurrentIndex(1);
    dlg.subtitleList()->setCurrentIndex(2);
    EXPECT_EQ(title.audioStream, 1);
    EXPECT_EQ(title.subtitleStream, 2);
    // The length is the preview's, about the title's 12 seconds.
    const std::int64_t duration = dlg.Duration();
    EXPECT_NEAR(double(duration), 12e7, 0.2e7);

    dlg.slider()->setValue(500); // 6 s
    dlg.OnSetStart();
    EXPECT_EQ(title.startTime, duration / 2);
    EXPECT_EQ(dlg.selectionStart(), 500);
    EXPECT_EQ(dlg.selectionEnd(), 500);
    // An end before the start: the selection begins there, the start stays.
    dlg.slider()->setValue(250);
    dlg.OnSetEnd();
    EXPECT_EQ(title.stopTime, duration / 4);
    EXPECT_EQ(title.startTime, duration / 2);
    EXPECT_EQ(dlg.selectionStart(), 250);
    EXPECT_EQ(dlg.selectionEnd(), 250);

    // The choices travel with the title's source string into its task.
    const CTitleInfo again(title.GetSourceString());
    EXPECT_EQ(again.audioStream, 1);
    EXPECT_EQ(again.subtitleStream, 2);
    EXPECT_EQ(again.startTime, duration / 2);
}

TEST_F(DvdSource, DrivesAreOpticalDrivesAndVolumesCarryingAVideoDvd) {
    REQUIRE_DISC();
    test::FakeVolumes volumes;
    volumes.AddOptical("sr0", true, "FILME", Disc().root);
    volumes.AddOptical("sr1", false);
    volumes.PlugRemovable("sdb", "LEER");
    const QString stick = volumes.PlugRemovable("sdc", "STICK");
    QDir().mkpath(stick + "/VIDEO_TS");
    for (const QString& f : QDir(Disc().root + "/VIDEO_TS").entryList(QDir::Files))
        QFile::copy(Disc().root + "/VIDEO_TS/" + f, stick + "/VIDEO_TS/" + f);

    // In the volume service's order (by device name).
    CVideoDVDSrcDev device;
    EXPECT_EQ(device.drives,
              (QStringList{"/dev/sdc1 (STICK)", "/dev/sr0 (FILME)", "/dev/sr1 (keine Disk)"}));
    ASSERT_TRUE(device.SelectDrive(1));
    EXPECT_EQ(device.titles.size(), 3u);
    EXPECT_EQ(device.videoTsFolder, Disc().root + "/VIDEO_TS");

    struct Selection : IDeviceView {
        void GetSelectedTitles(QStringList& t) override { t = {"1", "3"}; }
    };
    device.page = std::make_unique<Selection>();
    TaskList made;
    ASSERT_TRUE(device.CreateTasks(made, &target, nullptr));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->GetTitleName(), "FILME - Kapitel 1");
    EXPECT_EQ(made[1]->GetTitleName(), "FILME - Kapitel 3");

    // The drive without a disc lists nothing, without a message.
    ASSERT_TRUE(device.SelectDrive(2));
    EXPECT_TRUE(device.titles.empty());
    // The stick, then the stick goes: the list follows, nothing is left.
    ASSERT_TRUE(device.SelectDrive(0));
    EXPECT_EQ(device.titles.size(), 3u);
    volumes.Unplug("sdc");
    device.OnDeviceCommand(103, 0);
    EXPECT_EQ(device.drives, (QStringList{"/dev/sr0 (FILME)", "/dev/sr1 (keine Disk)"}));
    EXPECT_EQ(device.selectedDrive, 0);
    EXPECT_EQ(device.titles.size(), 3u); // the first drive's disc
    EXPECT_TRUE(reporter->errors.isEmpty());
}

TEST_F(DvdSource, AvailableWithAnOpticalDriveAVolumeCarryingADiscOrAnOpenedFolder) {
    REQUIRE_DISC();
    test::FakeVolumes volumes;
    CVideoDVDSrcDev device;
    // A machine without any drive: nothing to read from.
    EXPECT_FALSE(device.IsAvailable());
    // A stick without a disc on it does not count.
    volumes.PlugRemovable("sdb", "LEER");
    device.OnDeviceCommand(102, 0);
    EXPECT_FALSE(device.IsAvailable());
    // An optical drive counts, with or without a disc.
    volumes.AddOptical("sr0", false);
    device.OnDeviceCommand(102, 0);
    EXPECT_TRUE(device.IsAvailable());
    volumes.Unplug("sr0");
    device.OnDeviceCommand(103, 0);
    EXPECT_FALSE(device.IsAvailable());
    // A stick carrying a Video DVD, until it goes.
    const QString stick = volumes.PlugRemovable("sdc", "STICK");
    QDir().mkpath(stick + "/VIDEO_TS");
    for (const QString& f : QDir(Disc().root + "/VIDEO_TS").entryList(QDir::Files))
        QFile::copy(Disc().root + "/VIDEO_TS/" + f, stick + "/VIDEO_TS/" + f);
    device.OnDeviceCommand(102, 0);
    EXPECT_TRUE(device.IsAvailable());
    volumes.Unplug("sdc");
    device.OnDeviceCommand(103, 0);
    EXPECT_FALSE(device.IsAvailable());
    // A folder the user opened stays available, drives or not.
    ASSERT_TRUE(device.OpenFolder(Disc().root));
    EXPECT_TRUE(device.IsAvailable());
    device.OnDeviceCommand(103, 0);
    EXPECT_TRUE(device.IsAvailable());
    EXPECT_EQ(device.titles.size(), 3u);
}

TEST_F(DvdSource, PageListsTheTitlesOfAnOpenedFolderAndHandsOverTheChecked) {
    REQUIRE_DISC();
    CCorvantaDoc doc;
    auto& device = *dynamic_cast<CVideoDVDSrcDev*>(doc.FindDevice(DEVICEID_VideoDVD));
    device.page = std::make_unique<CVideoDVDSrcPage>(device);
    auto& page = static_cast<CVideoDVDSrcPage&>(*device.page);
    page.Refresh();
    // No drive at all: only the entry that opens a folder or an image.
    ASSERT_EQ(page.driveList()->count(), 1);
    EXPECT_EQ(page.driveList()->itemText(0), "Ordner oder Abbild öffnen…");
    EXPECT_EQ(page.titleList()->rowCount(), 0);

    const auto realChooser = CVideoDVDSrcPage::FolderChooser();
    CVideoDVDSrcPage::FolderChooser() = [](QWidget*) {
        return Disc().root + "/VIDEO_TS/VIDEO_TS.IFO";
    };
    page.OnDriveChosen(0);
    ASSERT_EQ(page.driveList()->count(), 2);
    EXPECT_EQ(page.driveList()->currentIndex(), 0);
    ASSERT_EQ(page.titleList()->rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page.titleList()->row(i).text, device.TitleText(i));

    // Checks survive a refresh of the list, and go once handed over.
    page.titleList()->SetChecked(0, true);
    page.titleList()->SetChecked(2, true);
    page.FillTitleList();
    QStringList titles;
    page.GetSelectedTitles(titles);
    EXPECT_EQ(titles, (QStringList{"1", "3"}));
    EXPECT_FALSE(page.titleList()->IsChecked(0));
    EXPECT_FALSE(page.titleList()->IsChecked(2));

    // The context menu and its single, default entry.
    EXPECT_EQ(page.ContextMenu()->objectName(), "349");
    ASSERT_NE(page.ContextMenu()->defaultAction(), nullptr);
    EXPECT_EQ(page.ContextMenu()->defaultAction()->objectName(), "32787");

    // A folder without a disc is told, and the list stays as it was.
    CVideoDVDSrcPage::FolderChooser() = [](QWidget*) { return test::TestHome(); };
    page.OnDriveChosen(page.driveList()->count() - 1);
    EXPECT_EQ(reporter->errors.size(), 1);
    EXPECT_EQ(page.titleList()->rowCount(), 3);
    CVideoDVDSrcPage::FolderChooser() = realChooser;
}

// ---------------------------------------------------------------- the title preview

namespace {

// One title set (German and English AC-3, one subtitle stream) with an
// 8-second title whose pictures carry their number as a bar code (frame n
// begins at n × 40 ms) and are coded with B-pictures.
const AuthoredDisc& CounterDisc() {
    static AuthoredDisc disc = [] {
        AuthoredDisc d;
        d.dir = std::make_unique<QTemporaryDir>(g_baseTemp + "/zevlo-dvdcount-XXXXXX");
        d.root = d.dir->path() + "/Zaehler";
        test::DvdTitleSet set;
        set.audio = {test::DvdAudio{"de", "ac3", 2, 440}, test::DvdAudio{"en", "ac3", 2, 1000}};
        set.subtitleLanguages = {"de"};
        test::DvdTitle title;
        title.seconds = 8;
        title.subtitleStreams = 1;
        title.frameCounter = true;
        set.titles = {title};
        if (!test::AuthorDvd(d.root, {set}, d.error))
            d.root.clear();
        return d;
    }();
    return disc;
}

#define REQUIRE_COUNTER_DISC()                                                                     \
    ASSERT_FALSE(CounterDisc().root.isEmpty())                                                     \
        << "authoring failed: " << CounterDisc().error.toStdString()

constexpr REFERENCE_TIME kFrame = 400000; // 25 pictures a second

// The picture that shows at a position: the first one beginning there or later.
int pictureAt(REFERENCE_TIME position) {
    return static_cast<int>((position + kFrame - 1) / kFrame);
}

// The number in the picture a widget shows inside r (-1 when none).
int counterShown(QWidget& widget, const QRect& r) {
    const QImage img = widget.grab().toImage();
    if (!img.rect().contains(r))
        return -1;
    return tools::ReadFrameCounter(
        [&](int x, int y) { return qGray(img.pixel(r.x() + x, r.y() + y)); }, r.width(),
        r.height());
}

// Serves events until the condition holds or the time is up.
bool ServeUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST_F(DvdSource, SeekWhilePausedShowsThePictureOfTheNewPosition) {
    // A title graph ending in the renderers, paused: each seek shows the
    // picture at its position and nothing the decoder held from before.
    REQUIRE_COUNTER_DISC();
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::Missing);
    test::RecordingOutputs outputs;
    outputs.log->readCounter = true;
    CVideoDVDSrcDev device;
    titlesOf(device, CounterDisc().root);
    ASSERT_EQ(device.titles.size(), 1u);
    auto graph = std::make_shared<CFilterGraph>();
    PinPtr videoOut, audioOut;
    ASSERT_EQ(device.BuildTitleGraph(*graph, *device.titles[0], nullptr, videoOut, audioOut), S_OK);
    ASSERT_EQ(graph->Render(videoOut), S_OK);
    ASSERT_EQ(graph->Render(audioOut), S_OK);

    ASSERT_EQ(graph->Pause(), S_OK);
    FilterState state;
    ASSERT_EQ(graph->GetState(10000, state), S_OK);
    ASSERT_TRUE(test::WaitUntil([&] { return outputs.log->size() >= 1; }));
    EXPECT_EQ(outputs.log->all().front().picture, 0);

    // Forwards, backwards (the decoder holds pictures of the later place),
    // between two key frames, and back to the start.
    const REFERENCE_TIME seeks[] = {60000000, 20000000, 70400000, 30000000, 0};
    for (const REFERENCE_TIME to : seeks) {
        SCOPED_TRACE(to);
        const std::size_t before = outputs.log->size();
        REFERENCE_TIME at = to;
        ASSERT_EQ(graph->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
        ASSERT_EQ(graph->GetState(10000, state), S_OK);
        ASSERT_TRUE(test::WaitUntil([&] { return outputs.log->size() > before; }));
        // Paused, one picture shows: the one at the new position.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto shown = outputs.log->all();
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().picture, pictureAt(to));
    }
    graph->Stop();
}

TEST_F(DvdSource, PropertiesPreviewCuesTheFirstPictureAndFollowsTheSlider) {
    REQUIRE_COUNTER_DISC();
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::Missing);
    InstallVideoSurface();
    CVideoDVDSrcDev device;
    titlesOf(device, CounterDisc().root);
    ASSERT_EQ(device.titles.size(), 1u);
    CTitleInfo& title = *device.titles[0];
    {
        CTitlePropertiesDlg dlg(title, device);
        ASSERT_FALSE(dlg.previewFailed());
        dlg.show();
        ASSERT_TRUE(ServeUntil([&] { return dlg.isVisible(); }));
        // The pictures fill the placeholder's rectangle; the placeholder
        // itself is hidden.
        EXPECT_TRUE(dlg.previewArea()->isHidden());
        const QRect area = dlg.previewArea()->geometry();
        EXPECT_EQ(dlg.playButton()->text(), "Wiedergabe");
        EXPECT_NEAR(double(dlg.Duration()), 8e7, 0.2e7);

        // Cued: the first picture, and the graph stopped.
        ASSERT_TRUE(ServeUntil([&] { return counterShown(dlg, area) == 0; }))
            << "read " << counterShown(dlg, area);
        EXPECT_FALSE(dlg.isPlaying());

        // The user lets the slider go at three quarters, then a quarter.
        for (const int value : {750, 250}) {
            SCOPED_TRACE(value);
            dlg.slider()->setValue(value);
            const int want = pictureAt(std::int64_t(value) * dlg.Duration() / 1000);
            ASSERT_TRUE(ServeUntil([&] { return counterShown(dlg, area) == want; }))
                << "read " << counterShown(dlg, area) << ", want " << want;
            EXPECT_EQ(dlg.CurrentPosition(), std::int64_t(value) * dlg.Duration() / 1000);
            EXPECT_FALSE(dlg.isPlaying());
        }

        // Playing: the slider follows the position, the pictures move on.
        dlg.playButton()->click();
        EXPECT_EQ(dlg.playButton()->text(), "Stopp");
        EXPECT_TRUE(dlg.isPlaying());
        ASSERT_TRUE(ServeUntil([&] { return dlg.slider()->value() >= 320; }))
            << "slider at " << dlg.slider()->value();
        EXPECT_GT(counterShown(dlg, area), pictureAt(dlg.Duration() / 4));
        dlg.playButton()->click();
        EXPECT_EQ(dlg.playButton()->text(), "Wiedergabe");
        EXPECT_FALSE(dlg.isPlaying());
        // Stopped, the preview stands where it stopped: the point set is there.
        const std::int64_t stoppedAt = dlg.CurrentPosition();
        EXPECT_GT(stoppedAt, dlg.Duration() * 32 / 100);
        dlg.OnSetStart();
        EXPECT_EQ(title.startTime, stoppedAt);
        EXPECT_EQ(dlg.selectionStart(),
                  int((stoppedAt * 1000 + dlg.Duration() / 2) / dlg.Duration()));
    }
    SetVideoOutputFactory(nullptr);
}

TEST_F(DvdSource, PropertiesStreamChoicesRebuildThePreview) {
    REQUIRE_COUNTER_DISC();
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::Missing);
    test::RecordingOutputs outputs;
    outputs.log->readCounter = true;
    CVideoDVDSrcDev device;
    titlesOf(device, CounterDisc().root);
    ASSERT_EQ(device.titles.size(), 1u);
    CTitleInfo& title = *device.titles[0];
    title.subtitleStream = -1;
    CTitlePropertiesDlg dlg(title, device);
    ASSERT_EQ(dlg.audioList()->count(), 2);
    ASSERT_EQ(dlg.subtitleList()->count(), 1);
    const auto first = dlg.previewGraph();
    ASSERT_TRUE(first);
    // Without subtitles the decoder's subpicture input stays free.
    FilterPtr decoder = filterOf(*first, CLSID_MPEG12Decoder);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(pinNamed(decoder, "SubPicture In")->connectedTo());

    dlg.slider()->setValue(500);
    const int middle = pictureAt(std::int64_t(500) * dlg.Duration() / 1000);
    ASSERT_TRUE(test::WaitUntil([&] { return outputs.log->last() == middle; }));

    struct Case {
        const char* name;
        std::function<void()> choose;
        std::function<void(IGraphBuilder&)> check;
    } cases[] = {
        {"sound", [&] { dlg.audioList()->setCurrentIndex(1); },
         [&](IGraphBuilder& g) {
             EXPECT_EQ(title.audioStream, 1);
             // The AC-3 decoder takes the demultiplexer's second sound pin.
             FilterPtr ac3 = filterOf(g, CLSID_AC3Decoder),
                       demux = filterOf(g, CLSID_Demultiplexer2);
             ASSERT_TRUE(ac3 && demux);
             PinPtr second;
             ASSERT_EQ(FindPin(demux, PinDirection::Output, MEDIATYPE_Audio, 1, second), S_OK);
             EXPECT_EQ(pinNamed(ac3, "In")->connectedTo(), second);
         }},
        {"subtitles", [&] { dlg.subtitleList()->setCurrentIndex(0); },
         [&](IGraphBuilder& g) {
             EXPECT_EQ(title.subtitleStream, 0);
             FilterPtr dec = filterOf(g, CLSID_MPEG12Decoder);
             ASSERT_TRUE(dec);
             PinPtr from = pinNamed(dec, "SubPicture In")->connectedTo();
             ASSERT_TRUE(from);
             EXPECT_NE(from->name().find("189/32"), std::string::npos) << from->name();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = dlg.previewGraph();
        const std::size_t shown = outputs.log->size();
        c.choose();
        const auto after = dlg.previewGraph();
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
        c.check(*after);
        // The new preview is cued where the last one stood.
        ASSERT_TRUE(test::WaitUntil([&] { return outputs.log->size() > shown; }));
        EXPECT_EQ(outputs.log->last(), middle);
    }
}

TEST_F(DvdSource, PropertiesPointsSetOnThePreviewTrimTheConversion) {
    REQUIRE_COUNTER_DISC();
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::Missing);
    CVideoDVDSrcDev device;
    titlesOf(device, CounterDisc().root);
    ASSERT_EQ(device.titles.size(), 1u);
    CTitleInfo& title = *device.titles[0];
    std::int64_t duration = 0;
    {
        CTitlePropertiesDlg dlg(title, device);
        duration = dlg.Duration();
        dlg.slider()->setValue(250);
        dlg.OnSetStart();
        dlg.slider()->setValue(750);
        dlg.OnSetEnd();
        EXPECT_EQ(dlg.selectionStart(), 250);
        EXPECT_EQ(dlg.selectionEnd(), 750);
    }
    EXPECT_EQ(title.startTime, duration / 4);
    EXPECT_EQ(title.stopTime, duration * 3 / 4);
    // Opened again, the selection shows the points: a band under the
    // slider's groove from a quarter to three quarters.
    {
        CTitlePropertiesDlg dlg(title, device);
        EXPECT_EQ(dlg.selectionStart(), 250);
        EXPECT_EQ(dlg.selectionEnd(), 750);
        dlg.show();
        ASSERT_TRUE(ServeUntil([&] { return dlg.isVisible(); }));
        QSlider& slider = *dlg.slider();
        const QImage img = slider.grab().toImage();
        const QColor band = slider.palette().color(QPalette::Highlight);
        const int row = img.height() - 3;
        auto at = [&](double fraction) { return img.pixelColor(int(img.width() * fraction), row); };
        EXPECT_EQ(at(0.5), band);
        EXPECT_EQ(at(0.3), band);
        EXPECT_NE(at(0.1), band);
        EXPECT_NE(at(0.9), band);
    }

    selectFormat(0);
    CTranscodeTask* task = convert(device, title, "mitte");
    ASSERT_FALSE(task->HasFailed()) << task->GetFailureReason().toStdString();
    const auto lengths = test::MeasureLengths(task->GetOutputFile());
    ASSERT_TRUE(lengths.has_value());
    const double seconds = double(title.stopTime - title.startTime) / 1e7;
    EXPECT_NEAR(lengths->videoSeconds, seconds, 0.1);
    EXPECT_NEAR(lengths->audioSeconds, seconds, 0.1);
    // The first picture converted is the one at the start point.
    int width = 0, height = 0;
    const QByteArray grey = greyFrame(task->GetOutputFile(), 0, width, height);
    ASSERT_EQ(grey.size(), qsizetype(width) * height);
    EXPECT_NEAR(tools::ReadFrameCounter(reinterpret_cast<const std::uint8_t*>(grey.constData()),
                                        width, width, height),
                pictureAt(title.startTime), 1);
}

TEST_F(DvdSource, PropertiesCloseAsAcceptedWhenThePreviewCannotBeBuilt) {
    REQUIRE_COUNTER_DISC();
    // The title's VOB files are gone: its graph cannot be built.
    const QString root = test::TestHome() + "/OhneVob";
    QDir().mkpath(root + "/VIDEO_TS");
    for (const QString& f : QDir(CounterDisc().root + "/VIDEO_TS").entryList(QDir::Files))
        if (!f.endsWith(".VOB"))
            QFile::copy(CounterDisc().root + "/VIDEO_TS/" + f, root + "/VIDEO_TS/" + f);
    CVideoDVDSrcDev device;
    titlesOf(device, root);
    ASSERT_EQ(device.titles.size(), 1u);
    CTitlePropertiesDlg dlg(*device.titles[0], device);
    EXPECT_TRUE(dlg.previewFailed());
    QTimer::singleShot(10000, &dlg, &QDialog::reject); // a dialog left open fails the test
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
}

namespace {

// One title set with a 5-second title whose subtitle (the white bar) shows
// from 0.2 s to 1.5 s only.
const AuthoredDisc& ShortSubtitleDisc() {
    static AuthoredDisc disc = [] {
        AuthoredDisc d;
        d.dir = std::make_unique<QTemporaryDir>(g_baseTemp + "/zevlo-dvdsub-XXXXXX");
        d.root = d.dir->path() + "/Untertitel";
        test::DvdTitleSet set;
        set.audio = {test::DvdAudio{"de", "ac3", 2, 440}};
        set.subtitleLanguages = {"de"};
        test::DvdTitle title;
        title.seconds = 5;
        title.subtitleStreams = 1;
        title.subtitleFrom = 0.2;
        title.subtitleTo = 1.5;
        set.titles = {title};
        if (!test::AuthorDvd(d.root, {set}, d.error))
            d.root.clear();
        return d;
    }();
    return disc;
}

// For each picture shown: whether the subtitle's white bar is in it.
struct BarLog {
    std::mutex m;
    std::vector<bool> bars;
    std::size_t size() {
        std::lock_guard lock(m);
        return bars.size();
    }
    bool last() {
        std::lock_guard lock(m);
        return !bars.empty() && bars.back();
    }
};

class BarOutput final : public IVideoOutput {
public:
    explicit BarOutput(std::shared_ptr<BarLog> log) : log_(std::move(log)) {}
    void Present(const AVFrame* f) override {
        // The middle of the bar (rows 495 to 515, columns 200 to 520 of the
        // 720 × 576 picture): about 110 on the test picture, 235 on the bar.
        long sum = 0, count = 0;
        for (int y = 495 * f->height / 576; y <= 515 * f->height / 576; ++y)
            for (int x = 200 * f->width / 720; x <= 520 * f->width / 720; ++x, ++count)
                sum += f->data[0][std::ptrdiff_t(y) * f->linesize[0] + x];
        std::lock_guard lock(log_->m);
        log_->bars.push_back(count > 0 && sum / count > 180);
    }
    void Clear() override {}
    void SetOwner(QWidget*) override {}
    void SetWindowPosition(int, int, int, int) override {}
    void SetVisible(bool) override {}
    void BringToFront() override {}
    QWidget* Widget() const override { return nullptr; }

private:
    std::shared_ptr<BarLog> log_;
};

} // namespace

TEST_F(DvdSource, SeekWhilePausedShowsOnlyTheSubtitlesOfTheNewPosition) {
    // Subtitles held from before a seek are gone after it, and one that
    // began before the position read from ends at its own time.
    ASSERT_FALSE(ShortSubtitleDisc().root.isEmpty())
        << "authoring failed: " << ShortSubtitleDisc().error.toStdString();
    test::TestSoundDevice sound(test::TestSoundDevice::Pace::Missing);
    auto log = std::make_shared<BarLog>();
    SetVideoOutputFactory([log] { return std::make_unique<BarOutput>(log); });
    struct Reset {
        ~Reset() { SetVideoOutputFactory({}); }
    } reset;
    CVideoDVDSrcDev device;
    titlesOf(device, ShortSubtitleDisc().root);
    ASSERT_EQ(device.titles.size(), 1u);
    CTitleInfo& title = *device.titles[0];
    title.subtitleStream = 0;
    auto graph = std::make_shared<CFilterGraph>();
    PinPtr videoOut, audioOut;
    ASSERT_EQ(device.BuildTitleGraph(*graph, title, nullptr, videoOut, audioOut), S_OK);
    ASSERT_EQ(graph->Render(videoOut), S_OK);
    ASSERT_EQ(graph->Render(audioOut), S_OK);
    ASSERT_EQ(graph->Pause(), S_OK);
    FilterState state;
    ASSERT_EQ(graph->GetState(10000, state), S_OK);
    ASSERT_TRUE(test::WaitUntil([&] { return log->size() >= 1; }));
    EXPECT_FALSE(log->last()); // before the subtitle

    const struct {
        REFERENCE_TIME to;
        bool bar;
    } seeks[] = {{10000000, true},  {30000000, false}, {5000000, true},
                 {16000000, false}, {8000000, true},   {40000000, false}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.to);
        const std::size_t before = log->size();
        REFERENCE_TIME at = s.to;
        ASSERT_EQ(graph->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
        ASSERT_EQ(graph->GetState(10000, state), S_OK);
        ASSERT_TRUE(test::WaitUntil([&] { return log->size() > before; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(log->size(), before + 1);
        EXPECT_EQ(log->last(), s.bar);
    }
    graph->Stop();
}
