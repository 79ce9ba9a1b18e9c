/*
 * Checks the WMV, WAV and MP3 handlers at the points where they hand data to their writers: the
 * profile XML given to the ASF writer, when an audio resampler is inserted, and what happens
 * without one installed. It also checks that the profile manager refuses malformed profiles and
 * that none of five handlers, including the MP4 and M4A ones, writes through a symbolic link at
 * its output name. addAndConnect runs AddEncoders and connects each source pin. It leaves the half
 * in the fixture so that each test decides when to call CompleteGraph.
 */
#include "encoding/MPEG4TargetHandler.h"
#include "encoding/WMVTargetHandler.h"
#include "mediagraph/FilterSettings.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/filters/MediaWriters.h"
#include "platform/StringTable.h"
#include "resources/Resources.h"
#include "resources/Strings.h"
#include "support/FakeFilters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tinyxml2.h>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class WriterHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
        CoCreateInstance(CLSID_FilterGraph, graph);
    }
    // The pin named Audio goes to the audio input and every other pin to the video input; Connect
    // results are not checked and the graph is not completed here.
    HRESULT addAndConnect(CTargetHandler& handler, std::vector<MediaType> types) {
        source = std::make_shared<test::FakeSource>(types);
        graph->AddFilter(source, "Source");
        PinPtr vin, ain;
        // The half is stored in the fixture member, replacing any half from an earlier case.
        const HRESULT hr = handler.AddEncoders(
            {test::TestHome() + "/out." + handler.GetExtension(), graph, &vin, &ain}, half);
        if (FAILED(hr))
            return hr;
        videoIn = vin;
        audioIn = ain;
        for (const auto& p : source->pins())
            graph->Connect(p, p->name() == "Audio" ? ain : vin);
        return S_OK;
    }
    FilterPtr byClass(const Guid& clsid) const {
        for (const auto& f : graph->EnumFilters())
            if (f->classId() == clsid)
                return f;
        return nullptr;
    }
    std::shared_ptr<IGraphBuilder> graph;
    std::shared_ptr<test::FakeSource> source;
    std::unique_ptr<CEncoderHalf> half;
    PinPtr videoIn, audioIn;
};

} // namespace

TEST_F(WriterHandlers, WmvProfileXmlCarriesTheSizeAndNothingElseChanges) {
    CWMVTargetHandler handler;
    EXPECT_EQ(handler.profileNames(),
              (QStringList{"Gute Qualität (320 x 240)", "Hohe Qualität (640 x 480)",
                           "Beste Qualität (720 x 576)"}));
    // Profile 0 is the default, and its 320 x 240 is what the XML must carry for this 640 x 480
    // source.
    ASSERT_EQ(addAndConnect(handler, {test::RawVideo(640, 480), test::RawAudio()}), S_OK);
    auto writer = query<IConfigAsfWriter>(byClass(CLSID_WMAsfWriter));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->GetCurrentProfile());
    const std::string sent = writer->GetCurrentProfile()->xml();

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(sent.c_str()), tinyxml2::XML_SUCCESS);
    // The videoinfoheader is read from the streamconfig that follows the first one.
    const auto* video =
        doc.FirstChildElement("profile")->FirstChildElement("streamconfig")->NextSiblingElement();
    const auto* vih = video->FirstChildElement("wmmediatype")->FirstChildElement("videoinfoheader");
    for (const char* rect : {"rcsource", "rctarget"}) {
        EXPECT_STREQ(vih->FirstChildElement(rect)->Attribute("right"), "320");
        EXPECT_STREQ(vih->FirstChildElement(rect)->Attribute("bottom"), "240");
    }
    EXPECT_STREQ(vih->FirstChildElement("bitmapinfoheader")->Attribute("biwidth"), "320");
    EXPECT_STREQ(vih->FirstChildElement("bitmapinfoheader")->Attribute("biheight"), "240");
    // Every other attribute is the template's: the text differs only in the size.
    QString expected =
        QString::fromLatin1(resources::XmlResource(resources::IDR_WM_PROFILE_TEMPLATE));
    expected.replace("%width%", "320").replace("%height%", "240");
    EXPECT_EQ(QString::fromStdString(sent), expected);

    // Pins by name; the writer is configured with the parsed profile.
    EXPECT_EQ(videoIn->name(), "Video Input 01");
    EXPECT_EQ(audioIn->name(), "Audio Input 01");
    // The parsed profile lists the audio stream first and the video stream second.
    const auto& streams = writer->GetCurrentProfile()->streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].sampleRate, 44100);
    EXPECT_EQ(streams[0].avgBytesPerSec * 8, 64040);
    EXPECT_EQ(streams[1].avgTimePerFrame, 333333);
    // The writer already holds the profile from AddEncoders, before completion.
    EXPECT_EQ(half->CompleteGraph(), S_OK);

    // A later profile change shows in ProfileXml, with 720 x 576 in the bitmap header.
    handler.SelectProfile(2);
    EXPECT_TRUE(handler.ProfileXml().contains("biwidth=\"720\" biheight=\"576\""));
}

// Empty text, an unclosed or foreign root, a profile without streams, a stream without a format,
// and an audio format with a non-numeric channel count are all refused with NS_E_INVALID_PROFILE.
TEST_F(WriterHandlers, ProfileManagerRefusesWhatIsNoProfile) {
    CWMProfileManager manager;
    std::shared_ptr<IWMProfile> profile;
    const char* bad[] = {
        "",
        "<profile>",
        "<other/>",
        "<profile></profile>",
        "<profile><streamconfig majortype=\"{00000000-0000-0000-0000-000000000000}\" "
        "streamnumber=\"1\"><wmmediatype/></streamconfig></profile>",
        "<profile><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
        "streamnumber=\"1\"><wmmediatype><waveformatex nChannels=\"x\"/></wmmediatype>"
        "</streamconfig></profile>",
    };
    for (const char* text : bad)
        EXPECT_EQ(manager.LoadProfileByData(text, profile), NS_E_INVALID_PROFILE) << text;
    // The template with its placeholders unfilled is no profile either.
    EXPECT_EQ(manager.LoadProfileByData(resources::XmlResource(10075).toStdString(), profile),
              NS_E_INVALID_PROFILE);
}

TEST_F(WriterHandlers, WaveResamplesOnlyForTheCdProfile) {
    struct Case {
        int profile;
        bool resampler;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // A fresh graph and handler for each case, so a resampler from profile 1 cannot be found
        // in the profile 0 case.
        CoCreateInstance(CLSID_FilterGraph, graph);
        CWaveTargetHandler handler;
        handler.SelectProfile(c.profile);
        // The source's audio is 48000 Hz; profile 1 resamples it to 44100 Hz stereo, and profile 0
        // inserts nothing.
        ASSERT_EQ(addAndConnect(handler, {test::RawVideo(320, 240), test::RawAudio(48000)}), S_OK);
        // WAV output keeps no video, so the video input ends in a raw stream writer.
        EXPECT_EQ(videoIn->owner()->classId(), CLSID_RawStreamWriter);
        EXPECT_EQ(audioIn->owner()->classId(), CLSID_WavWriter);
        ASSERT_EQ(half->CompleteGraph(), S_OK);
        auto resampler = std::dynamic_pointer_cast<CFilterSettings>(byClass(CLSID_AudioResampler));
        EXPECT_EQ(resampler != nullptr, c.resampler);
        if (resampler) {
            EXPECT_EQ(
                resampler->settingsLog(),
                (std::vector<SettingsCall>{{SettingsCall::Set, KEY_SampleRate, Variant::UI4(44100)},
                                           {SettingsCall::Set, KEY_Channels, Variant::UI4(2)},
                                           {SettingsCall::Commit, {}, {}}}));
            MediaType mt;
            ASSERT_EQ(audioIn->connectionMediaType(mt), S_OK);
            EXPECT_EQ(mt.audio.sampleRate, 44100);
            EXPECT_EQ(mt.audio.channels, 2);
        }
    }
    // Without a resampler installed, a profile that asks for another rate
    // fails the graph with the creation's error instead of writing the
    // source's rate; one that keeps the rate needs none and completes.
    ScopedClassOverride noResampler(CLSID_AudioResampler);
    FilterPtr none;
    const HRESULT notInstalled = CreateFilter(CLSID_AudioResampler, none);
    ASSERT_TRUE(FAILED(notInstalled));
    struct Missing {
        int profile;
        HRESULT result;
    } missing[] = {{1, notInstalled}, {0, S_OK}};
    // One MP3 handler serves both cases, so SelectProfile alone switches between them.
    CLAMETargetHandler mp3;
    for (const auto& c : missing) {
        SCOPED_TRACE(c.profile);
        CoCreateInstance(CLSID_FilterGraph, graph);
        mp3.SelectProfile(c.profile);
        ASSERT_EQ(addAndConnect(mp3, {test::RawAudio(48000)}), S_OK);
        EXPECT_EQ(audioIn->owner()->classId(), CLSID_MP3Writer);
        EXPECT_EQ(half->CompleteGraph(), c.result);
    }
    EXPECT_EQ(mp3.GetExtension(), "mp3");
    QString name;
    Guid clsid = CLSID_AACEncoder;
    // Index 7 still yields the MP3 encoder's name, and the preset AAC class id is cleared to null.
    mp3.GetAudioEncoder(7, name, clsid);
    EXPECT_EQ(name, "MPEG-1 Layer 3 Audio-Encoder");
    EXPECT_TRUE(clsid.isNull());
}

TEST_F(WriterHandlers, NoWriterFollowsALinkAtItsFileName) {
    // Every writer of the five formats, its file name a link to a file
    // elsewhere (existing or not): the run fails, nothing is created or
    // changed at the link's target.
    const QString elsewhere = test::TestHome() + "/anderswo";
    QDir().mkpath(elsewhere);
    QFile existing(elsewhere + "/da");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("fremd");
    existing.close();
    std::vector<std::unique_ptr<CTargetHandler>> handlers;
    handlers.push_back(std::make_unique<CMPEG4TargetHandler>());
    handlers.push_back(std::make_unique<CWMVTargetHandler>());
    handlers.push_back(std::make_unique<CWaveTargetHandler>());
    handlers.push_back(std::make_unique<CM4ATargetHandler>());
    handlers.push_back(std::make_unique<CLAMETargetHandler>());
    // The first target does not exist and the second is the file holding fremd; both must stay
    // untouched.
    for (const QString& to : {elsewhere + "/fehlt", existing.fileName()}) {
        for (auto& handler : handlers) {
            SCOPED_TRACE((handler->GetExtension() + " -> " + to).toStdString());
            const QString name = test::TestHome() + "/out." + handler->GetExtension();
            // QFile::link does not replace an existing name, so the previous case's link is
            // removed first.
            QFile::remove(name);
            ASSERT_TRUE(QFile::link(to, name));
            CoCreateInstance(CLSID_FilterGraph, graph);
            ASSERT_EQ(addAndConnect(*handler, {test::RawVideo(320, 240), test::RawAudio(48000)}),
                      S_OK);
            // Building and completing succeed; the failure shows only when the graph is run.
            ASSERT_EQ(half->CompleteGraph(), S_OK);
            auto control = query<IMediaControl>(graph);
            EXPECT_TRUE(FAILED(control->Run()));
            control->Stop();
            EXPECT_TRUE(QFileInfo(name).isSymLink());
        }
        // After all five handlers, the target folder still holds only da, so no writer created the
        // missing target.
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{"da"});
        QFile check(existing.fileName());
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), "fremd");
    }
}
