/*
 * Unit tests for the device layer below the document. They cover extension classification, unique
 * output names and folder clearing, task creation from given paths or from a page's selection, and
 * how a source's audio and video halves build their part of a task's filter graph against the
 * encoder pins a target sets. WriterTarget supplies two raw stream writers as encoder inputs.
 * CountingSource counts which half a task start runs, and SelectionPage records how often it is
 * asked for its selection or told tasks were queued. Every test begins with the installed filters
 * registered and the program's string table current, and a scoped reporter collects what the code
 * reports.
 */
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/PreferredDecoders.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/DecoderPreferences.h"
#include "mediagraph/filters/Decoders.h"
#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/FakeFilters.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class Devices : public ::testing::Test {
protected:
    // Filters must be registered before any CoCreateInstance, and the string table decides the
    // language of the reported messages the tests compare.
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
    }
    // Collects reported messages; tests read reporter->errors and reporter->transferErrors.
    test::ScopedReporter reporter;
};

// A target whose encoding half is two raw stream writers that take anything.
class WriterTarget final : public CTargetDevice {
public:
    // Must run before the source half, because it sets the encoder inputs that half connects to.
    // With setPins false it still returns S_OK but sets no inputs, so the source half has nothing
    // to connect.
    HRESULT BuildTarget(CSourceDevice*, CTranscodeTask* task) override {
        ++builds;
        if (!setPins)
            return S_OK;
        auto graph = task->GetGraph();
        FilterPtr v, a;
        CoCreateInstance(CLSID_RawStreamWriter, v);
        CoCreateInstance(CLSID_RawStreamWriter, a);
        graph->AddFilter(v, "Video Writer");
        graph->AddFilter(a, "Audio Writer");
        task->SetEncoderInputs(v->pins()[0], a->pins()[0]);
        return S_OK;
    }
    int builds = 0;
    bool setPins = true;
};

class CountingSource final : public CSourceDevice {
public:
    // Counts each call and then runs the base behaviour unchanged, so a test sees which half Start
    // chose without changing what gets built.
    HRESULT BuildAudioSource(CTargetDevice* t, CTranscodeTask* task) override {
        ++audio;
        return CSourceDevice::BuildAudioSource(t, task);
    }
    HRESULT BuildVideoSource(CTargetDevice* t, CTranscodeTask* task) override {
        ++video;
        return CSourceDevice::BuildVideoSource(t, task);
    }
    int audio = 0, video = 0;
};

class SelectionPage final : public IDeviceView {
public:
    // Counts each request; the test checks that CreateTasks asks only when it is given no paths.
    void GetSelectedTitles(QStringList& titles) override {
        ++asked;
        titles = selection;
    }
    void OnTasksQueued() override { ++queued; }
    QStringList selection;
    int asked = 0, queued = 0;
};

// Linear scan by class id that stops at the first match; an empty graph gives false.
bool graphHas(const std::shared_ptr<IGraphBuilder>& g, const Guid& clsid) {
    for (const auto& f : g->EnumFilters())
        if (f->classId() == clsid)
            return true;
    return false;
}

} // namespace

TEST_F(Devices, ClassifiesFilesByTheirExtension) {
    // Kind 1 means the extension is in the video list, 2 in the audio list and 0 neither. Case is
    // ignored, and only a dot in the last path part counts: /a.b/file has no extension, a.mp4.part
    // ends in part, and a name that is only .avi counts as having none.
    struct Case {
        const char* path;
        int kind;
    } cases[] = {
        {"/home/a/MOVIE.AVI", 1},
        {"/home/a/movie.avi", 1},
        {"/home/a/track.MP3", 2},
        {"/x/clip.ts", 1},
        {"/x/song.m4a", 2},
        {"/x/file", 0},
        {".avi", 0},
        {"/a.b/file", 0},
        {"/x/archive.zip", 0},
        {"/x/a.mp4.part", 0},
        {"/x/Film.Mpeg", 1},
        {"/x/voice.aac", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyFile(c.path, VideoExtensions(), AudioExtensions()), c.kind) << c.path;
}

// Only the front of each list is pinned, so entries may be added after these but not inserted
// before them.
TEST_F(Devices, ExtensionListsKeepTheirOrderAndKnowTodaysFormats) {
    const QStringList video = {"mpeg", "mpg", "mpv", "mp4", "m4v", "mov", "qt",
                               "vob",  "3gp", "f4v", "flv", "wmv", "avi", "ts"};
    const QStringList audio = {"wav", "mp3", "mpa", "m4a", "wma", "aac"};
    EXPECT_EQ(VideoExtensions().mid(0, video.size()), video);
    EXPECT_EQ(AudioExtensions().mid(0, audio.size()), audio);
    for (const char* ext : {"mkv", "webm", "ogv", "m2ts", "mts", "divx", "mxf"})
        EXPECT_EQ(ClassifyFile(QString("/x/Film.") + ext, VideoExtensions(), AudioExtensions()), 1)
            << ext;
    for (const char* ext : {"flac", "ogg", "oga", "opus", "aif", "aiff", "ac3", "mka"})
        EXPECT_EQ(ClassifyFile(QString("/x/Lied.") + QString(ext).toUpper(), VideoExtensions(),
                               AudioExtensions()),
                  2)
            << ext;
}

// A name is taken when anything exists at that path, file or folder, and numbering starts at (2).
// Each extension is counted on its own, so clip.m4a is still free.
TEST_F(Devices, UniqueOutputPathsCountUp) {
    const QString dir = test::TestHome();
    CSourceDevice source;
    WriterTarget target;
    CTranscodeTask task(&source, &target, "clip", "/x/clip.avi", false);
    EXPECT_EQ(CTargetDevice::MakeUniqueOutputPath(dir, &task, "mp4"), dir + "/clip.mp4");
    QFile(dir + "/clip.mp4").open(QIODevice::WriteOnly);
    // Once clip.mp4 exists, the first free name is clip (2).mp4.
    EXPECT_EQ(CTargetDevice::MakeUniqueOutputPath(dir, &task, "mp4"), dir + "/clip (2).mp4");
    QDir(dir).mkdir("clip (2).mp4"); // a folder of that name counts as taken too
    EXPECT_EQ(CTargetDevice::MakeUniqueOutputPath(dir, &task, "mp4"), dir + "/clip (3).mp4");
    EXPECT_EQ(CTargetDevice::MakeUniqueOutputPath(dir, &task, "m4a"), dir + "/clip.m4a");

    QDir(dir).mkpath("junk/sub");
    QFile(dir + "/junk/a").open(QIODevice::WriteOnly);
    QFile(dir + "/junk/sub/b").open(QIODevice::WriteOnly);
    // Removes only the files directly in the folder; files inside subfolders remain.
    CTargetDevice::DeleteFolderFiles(dir + "/junk");
    EXPECT_FALSE(QFile::exists(dir + "/junk/a"));
    EXPECT_TRUE(QFile::exists(dir + "/junk/sub/b"));
}

TEST_F(Devices, CreateTasksSkipsUnsupportedFilesAndMarksAudio) {
    CSourceDevice source;
    // After reset the source owns the page, and the raw pointer is kept only to read its counters.
    auto* page = new SelectionPage;
    source.page.reset(page);
    WriterTarget target;
    TaskList tasks;
    // Two paths have no usable extension, noext none at all and /a.b/file only a dot in its
    // folder. Each one yields an unsupported-format error and no task, yet CreateTasks still
    // returns true.
    const QStringList paths = {"/v/MOVIE.AVI", "/v/noext", "/v/track.MP3", "/a.b/file"};
    ASSERT_TRUE(source.CreateTasks(tasks, &target, &paths));
    ASSERT_EQ(tasks.size(), 2u);
    // The title is the file name without its extension, with its case kept.
    EXPECT_EQ(tasks[0]->GetTitleName(), "MOVIE");
    EXPECT_FALSE(tasks[0]->IsAudioOnly());
    EXPECT_EQ(tasks[1]->GetTitleName(), "track");
    EXPECT_TRUE(tasks[1]->IsAudioOnly());
    EXPECT_EQ(reporter->errors, (QStringList{"Das Format von /v/noext wird nicht unterstützt",
                                             "Das Format von /a.b/file wird nicht unterstützt"}));
    // With paths given the page is left alone; without, its selection is used.
    EXPECT_EQ(page->asked, 0);
    EXPECT_EQ(page->queued, 0);
    page->selection = {"/v/a.mp4"};
    // New tasks are appended: the list already held two, so the one selected path makes three.
    ASSERT_TRUE(source.CreateTasks(tasks, &target, nullptr));
    EXPECT_EQ(tasks.size(), 3u);
    EXPECT_EQ(page->asked, 1);
    EXPECT_EQ(page->queued, 1);
}

// Both demultiplexer classes are overridden for this scope, so the video half builds from the
// graph's own source filter. The async reader added earlier stays in the graph, both encoder pins
// still get connected, and a seeking interface is still found.
TEST_F(Devices, VideoHalfFallsBackToTheGraphsSourceWithoutDemultiplexers) {
    const QString clip = test::MakeClip("a.mp4");
    ScopedClassOverride noDemux1(CLSID_Demultiplexer);
    ScopedClassOverride noDemux2(CLSID_Demultiplexer2);
    CSourceDevice source;
    WriterTarget target;
    CTranscodeTask task(&source, &target, "a", clip, false);
    ASSERT_EQ(target.BuildTarget(&source, &task), S_OK);
    ASSERT_EQ(source.BuildVideoSource(&target, &task), S_OK);
    EXPECT_TRUE(graphHas(task.GetGraph(), CLSID_GraphSource));
    EXPECT_TRUE(graphHas(task.GetGraph(), CLSID_AsyncReader)); // what was added before stays
    EXPECT_TRUE(task.GetVideoInput()->connectedTo());
    EXPECT_TRUE(task.GetAudioInputPin()->connectedTo());
    EXPECT_NE(task.GetSeeking(), nullptr);
}

// With no audio stream the video half still succeeds through demultiplexer and decoder; only the
// audio encoder pin stays unconnected.
TEST_F(Devices, MovieWithoutSoundStillBuilds) {
    tools::GeneratorOptions opt;
    opt.acodec = "none";
    const QString clip = test::MakeClip("silent.avi", opt);
    CSourceDevice source;
    WriterTarget target;
    CTranscodeTask task(&source, &target, "silent", clip, false);
    ASSERT_EQ(target.BuildTarget(&source, &task), S_OK);
    ASSERT_EQ(source.BuildVideoSource(&target, &task), S_OK);
    EXPECT_TRUE(graphHas(task.GetGraph(), CLSID_Demultiplexer));
    EXPECT_TRUE(graphHas(task.GetGraph(), CLSID_MPEG4Decoder));
    EXPECT_TRUE(task.GetVideoInput()->connectedTo());
    EXPECT_FALSE(task.GetAudioInputPin()->connectedTo());
}

TEST_F(Devices, NetworkSourceOnlyForTheExactHttpPrefix) {
    std::vector<std::shared_ptr<test::FakeSource>> made;
    // The override records every network source it makes, so the test can count creations and see
    // which URL each one loaded.
    ScopedClassOverride fakeNet(
        ClassInfo{CLSID_NetworkSource, "Network Source", CATEGORY_Source, 0, [&] {
                      made.push_back(std::make_shared<test::FakeSource>(
                          std::vector<MediaType>{test::RawAudio()}, CLSID_NetworkSource));
                      return std::static_pointer_cast<IUnknown>(made.back());
                  }});
    CSourceDevice source;
    WriterTarget target;
    {
        CTranscodeTask task(&source, &target, "a", "http://example.invalid/a.mp3", true);
        ASSERT_EQ(target.BuildTarget(&source, &task), S_OK);
        EXPECT_EQ(source.BuildAudioSource(&target, &task), S_OK);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->loaded, std::vector<std::string>{"http://example.invalid/a.mp3"});
    }
    {
        CTranscodeTask task(&source, &target, "a", "https://example.invalid/b.mp3", true);
        ASSERT_EQ(target.BuildTarget(&source, &task), S_OK);
        EXPECT_EQ(source.BuildAudioSource(&target, &task), S_OK);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[1]->loaded, std::vector<std::string>{"https://example.invalid/b.mp3"});
    }
    {
        // The prefix match is case-sensitive, so this URL is opened as a file, which fails, and no
        // third network source is made.
        CTranscodeTask task(&source, &target, "a", "HTTP://example.invalid/a.mp3", true);
        ASSERT_EQ(target.BuildTarget(&source, &task), S_OK);
        EXPECT_TRUE(FAILED(source.BuildAudioSource(&target, &task))); // no such file
        EXPECT_EQ(made.size(), 2u);
    }
}

TEST_F(Devices, FindSeekingWalksDownstream) {
    const QString clip = test::MakeClip("b.avi");
    CSourceDevice source;
    WriterTarget target;
    CTranscodeTask task(&source, &target, "b", clip, false);
    auto graph = task.GetGraph();
    FilterPtr reader, demux;
    CoCreateInstance(CLSID_AsyncReader, reader);
    CoCreateInstance(CLSID_Demultiplexer, demux);
    query<IFileSourceFilter>(reader)->Load(clip.toStdString(), nullptr);
    graph->AddFilter(reader, {});
    graph->AddFilter(demux, "Demultiplexer");
    // The reader's pin does not seek; the walk finds the demultiplexer's video pin.
    ASSERT_EQ(graph->ConnectDirect(reader->pins()[0], demux->pins()[0], nullptr), S_OK);
    ASSERT_EQ(FindSeeking(reader->pins()[0], &task), S_OK);
    ASSERT_NE(task.GetSeeking(), nullptr);
    REFERENCE_TIME d = 0;
    EXPECT_EQ(task.GetSeeking()->GetDuration(d), S_OK);
    // Durations are in 100-nanosecond units, so dividing by 1e7 gives seconds; the clip is about
    // two seconds long.
    EXPECT_NEAR(static_cast<double>(d) / 1e7, 2.0, 0.1);
    // An unconnected pin that does not seek: the walk stops with that failure.
    CTranscodeTask other(&source, &target, "c", clip, false);
    FilterPtr lone;
    CoCreateInstance(CLSID_AsyncReader, lone);
    // With no connection the walk cannot go further, so the task's seeking stays null.
    EXPECT_EQ(FindSeeking(lone->pins()[0], &other), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(other.GetSeeking(), nullptr);
}

TEST_F(Devices, TaskStartRunsTheHalvesItNeeds) {
    const QString song = test::MakeClip("song.mp3");
    CountingSource source;
    WriterTarget target;
    // The last argument marks the task audio-only, so Start runs only the audio half.
    CTranscodeTask audio(&source, &target, "song", song, true);
    EXPECT_EQ(audio.GetDescription(), "song wird übertragen");
    ASSERT_TRUE(audio.Start());
    EXPECT_EQ(source.audio, 1);
    EXPECT_EQ(source.video, 0);
    EXPECT_TRUE(test::RunTask(audio).finished);
    EXPECT_FALSE(audio.HasFailed());

    // A target that sets no encoder pins makes the source half fail: 219.
    target.setPins = false;
    // Not audio-only, so Start takes the video path. Without encoder pins that half fails, Start
    // returns false and the task is marked failed.
    CTranscodeTask broken(&source, &target, "Urlaub", song, false);
    EXPECT_EQ(broken.GetDescription(), "Urlaub wird übertragen");
    EXPECT_FALSE(broken.Start());
    EXPECT_TRUE(broken.HasFailed());
    // 219, the file, then a line with the cause.
    ASSERT_EQ(reporter->transferErrors.size(), 1);
    const QStringList lines = reporter->transferErrors[0].split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Es ist ein Fehler aufgetreten. Die Quelldatei wurde nicht auf das Ziel "
                        "übertragen.");
    EXPECT_EQ(lines[1], "Datei: " + song);
    EXPECT_TRUE(lines[2].startsWith("Details: ")) << lines[2].toStdString();
    // mid(9) strips the nine characters of "Details: ", leaving exactly the task's failure reason.
    EXPECT_EQ(lines[2].mid(9), broken.GetFailureReason());
    EXPECT_FALSE(broken.GetFailureReason().isEmpty());
}

TEST_F(Devices, IntelligentConnectTriesThePreferredDecoderFirst) {
    // A decoder that takes MPEG-4 Part 2 but is only ever used when preferred.
    static constexpr Guid kSpecial = "{FA4E0000-0000-4000-8000-0000000000D1}"_guid;
    // Its merit is just above MERIT_DO_NOT_USE, so when Connect picks by merit the built-in MPEG-4
    // decoder wins and this one is used only through a preference.
    ScopedClassOverride special(
        ClassInfo{kSpecial, "Special Decoder", CATEGORY_Transform, MERIT_DO_NOT_USE + 1, [] {
                      return std::static_pointer_cast<IUnknown>(std::make_shared<CFFmpegDecoder>(
                          kSpecial, "Special Decoder", AVMEDIA_TYPE_VIDEO,
                          std::set<AVCodecID>{AV_CODEC_ID_MPEG4}));
                  }});
    const QString clip = test::MakeClip("p.mp4", [] {
        tools::GeneratorOptions o;
        o.vcodec = "mpeg4";
        return o;
    }());
    // Builds a fresh graph on each call. It links the clip's video output to a writer that accepts
    // only I420 video, so Connect has to insert a decoder between them, and the test can see which
    // one it chose.
    auto connectVideo = [&](std::shared_ptr<IGraphBuilder>& graph) {
        CoCreateInstance(CLSID_FilterGraph, graph);
        FilterPtr src, sink;
        graph->AddSourceFilter(clip.toStdString(), "src", src);
        CoCreateInstance(CLSID_RawStreamWriter, sink);
        query<IAcceptedMediaType>(sink)->SetAcceptedType(MEDIATYPE_Video, MEDIASUBTYPE_I420);
        graph->AddFilter(sink, "sink");
        PinPtr out;
        FindPin(src, PinDirection::Output, MEDIATYPE_Video, 0, out);
        return graph->Connect(out, sink->pins()[0]);
    };
    std::shared_ptr<IGraphBuilder> graph;
    ASSERT_EQ(connectVideo(graph), S_OK);
    EXPECT_TRUE(graphHas(graph, CLSID_MPEG4Decoder)); // by merit
    EXPECT_FALSE(graphHas(graph, kSpecial));

    CDecoderPreferences prefs;
    // Sets the default preferences; the H264 lookup shows they hold a decoder per four-character
    // code.
    ASSERT_EQ(SetPreferredDecoders(), S_OK);
    Guid chosen;
    ASSERT_EQ(prefs.GetPreferredClsid(Guid::fromFourCC("H264"), chosen), S_OK);
    EXPECT_EQ(chosen, CLSID_H264Decoder);
    prefs.SetPreferredClsid(Guid::fromFourCC("mp4v"), &kSpecial);
    ASSERT_EQ(connectVideo(graph), S_OK);
    EXPECT_TRUE(graphHas(graph, kSpecial));
    EXPECT_FALSE(graphHas(graph, CLSID_MPEG4Decoder));
    // The default video half chooses its decoder the same way.
    {
        CSourceDevice source;
        WriterTarget target;
        CTranscodeTask task(&source, &target, "p", clip, false);
        ASSERT_EQ(target.BuildTarget(&source, &task), S_OK);
        ASSERT_EQ(source.BuildVideoSource(&target, &task), S_OK);
        EXPECT_TRUE(graphHas(task.GetGraph(), CLSID_Demultiplexer));
        EXPECT_TRUE(graphHas(task.GetGraph(), kSpecial));
        EXPECT_FALSE(graphHas(task.GetGraph(), CLSID_MPEG4Decoder));
    }
    // Preferences outlive this test's objects, so they are cleared to keep the special decoder out
    // of later tests.
    CDecoderPreferences::ClearAll();
}
