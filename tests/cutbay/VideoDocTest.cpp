// Cutbay's document end to end: new projects, the project file through the
// library objects, importing movies (converted to WMV) and sound, undo.

#include "CutbayFixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include "platform/PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zevlo::cutbay {
namespace {

using namespace zevlo::edit;
using test::MakeMedia;
using test::TestHome;

// Holds the properties of one track as read back through its interface.
struct TrackView {
    Guid type;
    std::string name;
    int height = 0;
    int clips = 0;
};

// Reads the track at index. If the timeline has no such track, the EXPECT fails and a default view
// with height 0 and 0 clips comes back.
TrackView View(CVideoDoc& doc, int index) {
    std::shared_ptr<ITimelineTrack> t;
    EXPECT_EQ(doc.GetTimeline()->GetTrack(index, t), S_OK);
    TrackView v;
    if (!t)
        return v;
    t->GetType(v.type);
    t->GetName(v.name);
    t->GetHeight(v.height);
    t->GetClipCount(v.clips);
    return v;
}

// Fetches a track without checking the result, so callers must pass an index that exists.
std::shared_ptr<ITimelineTrack> Track(CVideoDoc& doc, int index) {
    std::shared_ptr<ITimelineTrack> t;
    doc.GetTimeline()->GetTrack(index, t);
    return t;
}

// Inserts clip on track at the given time (10000000 is one second, as the tests divide durations
// by 1e7). Returns the clip's handle, which stays 0 if insertion fails.
std::uint64_t Insert(CVideoDoc& doc, int track, const std::shared_ptr<ITimelineClip>& clip,
                     REFERENCE_TIME at) {
    std::uint64_t handle = 0;
    EXPECT_EQ(Track(doc, track)->InsertClip(at, clip, handle), S_OK);
    return handle;
}

// Lists the files in folder whose names PartFile counts as part files. Hidden files are included
// so none escapes the listing.
QStringList PartFilesIn(const QString& folder) {
    QStringList parts;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (PartFile::IsPartName(f))
            parts << f;
    return parts;
}

class VideoDocTest : public ::testing::Test {
protected:
    test::CutbayFixture fixture;
};

// A new project has one video track of height 120 followed by six empty audio tracks of height 60,
// named Audiospur 1 to 6, and nothing to undo or redo.
TEST_F(VideoDocTest, NewProjectHasTheSevenTracks) {
    CVideoDoc doc;
    ASSERT_TRUE(doc.IsUsable());
    ASSERT_TRUE(doc.OnNewDocument());
    int count = 0;
    doc.GetTimeline()->GetTrackCount(count);
    ASSERT_EQ(count, 7);
    const auto v = View(doc, 0);
    EXPECT_EQ(v.type, TRACKTYPE_Video);
    EXPECT_EQ(v.name, "Videospur");
    EXPECT_EQ(v.height, 120);
    for (int i = 1; i < 7; ++i) {
        const auto a = View(doc, i);
        EXPECT_EQ(a.type, TRACKTYPE_Audio);
        EXPECT_EQ(a.name, "Audiospur " + std::to_string(i));
        EXPECT_EQ(a.height, 60);
        EXPECT_EQ(a.clips, 0);
    }
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
}

TEST_F(VideoDocTest, ProjectSavesAndLoadsBackTheSame) {
    tools::GeneratorOptions mono;
    mono.channels = 1;
    mono.duration = 1.0;
    const QString movie = MakeMedia(QStringLiteral("m/film.wmv"), {});
    const QString tone = MakeMedia(QStringLiteral("m/ton.wav"), mono);
    // A path of 300 characters, in folders of at most 100.
    QString longPath = TestHome();
    // Builds a path of exactly 300 characters. The budget of 294 leaves room for the five
    // characters of "/.wav", and each folder adds a slash plus at most 100 d's. With a
    // 40-character home, for example, the folders add 101, 101 and then 53 characters, reaching
    // 295; "/.wav" makes it 300.
    while (longPath.size() < 300 - 5 - 1) {
        const qsizetype room = 300 - 5 - 1 - longPath.size();
        longPath += QLatin1Char('/') + QString(std::min<qsizetype>(100, room), QLatin1Char('d'));
        // When the remaining room is 100 or less, the folder just appended has filled it exactly,
        // so the loop stops.
        if (room <= 100)
            break;
    }
    longPath += QStringLiteral("/.wav");
    ASSERT_EQ(longPath.size(), 300);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(longPath).absolutePath()));
    ASSERT_TRUE(QFile::copy(tone, longPath));

    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    auto video = doc.ImportVideoClip(movie);
    ASSERT_TRUE(video);
    // A WMV file is taken as it is, not converted again.
    EXPECT_EQ(QDir(QFileInfo(movie).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
              2);
    std::int32_t wipe = 5;
    // Sets a 4-byte transition value on the video clip; the reloaded project must give back 5.
    video->SetProperty(PROP_ClipTransition, &wipe, 4);
    // Places the clip at 1 s, then takes media from 0.2 s to 1.2 s and lays it on the timeline
    // from 1 s to 2 s.
    const auto h0 = Insert(doc, 0, video, 10000000);
    Track(doc, 0)->SetClipMediaTimes(h0, 2000000, 12000000);
    Track(doc, 0)->SetClipTimes(h0, 10000000, 20000000);
    auto sound = doc.ImportAudioClip(tone);
    ASSERT_TRUE(sound);
    Insert(doc, 2, sound, 0);
    auto far = doc.ImportAudioClip(longPath);
    ASSERT_TRUE(far);
    std::int32_t code = 3;
    far->SetProperty(PROP_ClipTransition, &code, 4);
    Insert(doc, 5, far, 30000000);
    // An opaque 16-byte effect chain, stored on track 2 and compared byte for byte after loading.
    const std::vector<std::uint8_t> chain = {16, 0, 0, 0, 'E', 'Q', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Track(doc, 2)->SetProperty(PROP_TrackEffects, chain.data(), 16);
    const float half = 0.5f;
    // Track 3 gets level 0.5, while track 4 is left alone and must load back with 1.0.
    Track(doc, 3)->SetProperty(PROP_TrackLevel, &half, 4);
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join(u'\n').toStdString();

    const QString first = TestHome() + QStringLiteral("/projekt.vid");
    ASSERT_TRUE(doc.OnSaveDocument(first));
    // The 300-character path is written in the 0xFF + 16-bit form.
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The length follows 0xFF low byte first: 0x2C + 0x01·256 = 300, the size asserted above.
    const QByteArray form = QByteArray("\xFF\x2C\x01", 3) + longPath.toUtf8();
    EXPECT_TRUE(bytes.contains(form));

    CVideoDoc again;
    ASSERT_TRUE(again.OnOpenDocument(first));
    EXPECT_TRUE(fixture.messages.isEmpty()) << fixture.messages.join(u'\n').toStdString();
    const Project loaded = again.Snapshot();
    // The whole reloaded project must equal the saved one, beyond the single fields checked after
    // it.
    EXPECT_EQ(loaded, doc.Snapshot());
    ASSERT_EQ(loaded.tracks.size(), 7u);
    EXPECT_EQ(loaded.tracks[0].clips.size(), 1u);
    EXPECT_EQ(loaded.tracks[0].clips[0].transition, 5);
    EXPECT_EQ(loaded.tracks[0].clips[0].mediaStart, 2000000);
    EXPECT_EQ(loaded.tracks[2].clips.size(), 1u);
    EXPECT_EQ(loaded.tracks[5].clips[0].transition, 3);
    EXPECT_EQ(*loaded.tracks[2].effects, chain);
    EXPECT_EQ(loaded.tracks[3].level, 0.5f);
    EXPECT_EQ(loaded.tracks[4].level, 1.0f);

    const QString second = TestHome() + QStringLiteral("/zweit.vid");
    ASSERT_TRUE(again.OnSaveDocument(second));
    QFile g(second);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    // Saving the loaded project again gives the same bytes, so a load and save round trip loses
    // nothing.
    EXPECT_EQ(g.readAll(), bytes);
}

TEST_F(VideoDocTest, SavingReplacesTheProjectWhole) {
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const QString path = TestHome() + QStringLiteral("/p.vid");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A 100000-byte file stands where the project will be saved.
    old.write(QByteArray(100000, 'x'));
    old.close();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    // The saved project is under 1000 bytes, so the old content was replaced, not overwritten in
    // place with a tail left behind.
    EXPECT_LT(QFileInfo(path).size(), 1000);
    // Only p.vid remains in the folder, so saving leaves no temporary file.
    EXPECT_EQ(QDir(TestHome()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << QDir(TestHome()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    // A folder that is not there: refused with a message, nothing written.
    EXPECT_FALSE(doc.OnSaveDocument(TestHome() + QStringLiteral("/fehlt/p.vid")));
    // The refusal raises exactly one message.
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("kann nicht gespeichert werden")));
}

TEST_F(VideoDocTest, AFullDiskKeepsTheSavedProject) {
    // The disk takes only a little more than the saved project: saving a
    // bigger one fails and the saved project stays as it was.
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const QString path = TestHome() + QStringLiteral("/voll.vid");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray original = saved.readAll();
    saved.close();
    const QString longName =
        TestHome() + QLatin1Char('/') + QString(200, QLatin1Char('n')) + QStringLiteral(".wav");
    ASSERT_EQ(Track(doc, 1)->SetName(longName.toStdString()), S_OK); // a bigger project

    // The file size limit is set only in a forked child, so the test process itself keeps writing
    // freely.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is the saved project's size plus 16 bytes, too small for the project with the
        // 200-character track name.
        const rlim_t limit = static_cast<rlim_t>(original.size() + 16);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(doc.OnSaveDocument(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a cut-off project was reported as saved";
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The file on disk must still hold exactly the bytes of the first save.
    EXPECT_EQ(after.readAll(), original);
}

TEST_F(VideoDocTest, MissingClipFilesAreSkippedWithOneMessage) {
    tools::GeneratorOptions o;
    o.duration = 0.5;
    const QString a = MakeMedia(QStringLiteral("a.wav"), o);
    const QString b = MakeMedia(QStringLiteral("b.wav"), o);
    const QString c = MakeMedia(QStringLiteral("c.wav"), o);
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // a and b go on track 1 at 0 s and 1 s, and c goes on track 4.
    Insert(doc, 1, doc.ImportAudioClip(a), 0);
    Insert(doc, 1, doc.ImportAudioClip(b), 10000000);
    Insert(doc, 4, doc.ImportAudioClip(c), 0);
    const QString path = TestHome() + QStringLiteral("/p.vid");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_TRUE(QFile::remove(c));

    CVideoDoc again;
    ASSERT_TRUE(again.OnOpenDocument(path));
    // Both missing files are reported in one message, and the clip whose file is still there is
    // not named.
    ASSERT_EQ(fixture.messages.size(), 1) << fixture.messages.join(u'\n').toStdString();
    EXPECT_TRUE(fixture.messages[0].contains(a));
    EXPECT_TRUE(fixture.messages[0].contains(c));
    EXPECT_FALSE(fixture.messages[0].contains(b));
    EXPECT_EQ(View(again, 1).clips, 1);
    EXPECT_EQ(View(again, 4).clips, 0);
    const Project p = again.Snapshot();
    EXPECT_EQ(p.tracks[1].clips[0].path, b.toStdString());
    // The remaining clip keeps its place at 1 s.
    EXPECT_EQ(p.tracks[1].clips[0].start, 10000000);
}

TEST_F(VideoDocTest, DamagedProjectIsRefusedAndTheOpenOneKept) {
    tools::GeneratorOptions o;
    o.duration = 0.5;
    const QString a = MakeMedia(QStringLiteral("a.wav"), o);
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    Insert(doc, 1, doc.ImportAudioClip(a), 0);
    const QString good = TestHome() + QStringLiteral("/gut.vid");
    ASSERT_TRUE(doc.OnSaveDocument(good));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    QByteArray six = bytes;
    // Three bad files: the good project with its first byte changed to 6, the good project cut
    // short by 3 bytes, and an empty file. The upper-case .VID extension is accepted as a project
    // name too.
    six[0] = 6;
    QByteArray cut = bytes.left(bytes.size() - 3);
    for (const auto& [name, content] : {std::pair{"sechs.vid", six}, std::pair{"kurz.VID", cut},
                                        std::pair{"leer.vid", QByteArray()}}) {
        SCOPED_TRACE(name);
        const QString path = TestHome() + QLatin1Char('/') + QLatin1String(name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        // Messages are cleared before each open, so each refusal must raise exactly one.
        fixture.messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(path));
        ASSERT_EQ(fixture.messages.size(), 1);
        EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("kann nicht geöffnet werden")));
        EXPECT_EQ(View(doc, 1).clips, 1); // the open project is untouched
        // After the refused open, the document still holds gut.vid with its clip.
        EXPECT_EQ(doc.GetPathName(), good);
    }
}

TEST_F(VideoDocTest, ImportedMovieIsConvertedToWmvBesideIt) {
    tools::GeneratorOptions o;
    o.duration = 2.0;
    const QString movie = MakeMedia(QStringLiteral("clip.mp4"), o);
    const auto source = test::Probe(movie);
    ASSERT_TRUE(source);
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // Importing the same movie twice must not overwrite the first copy: the second copy gets the
    // name clip (2).wmv.
    for (const QString& expected : {QStringLiteral("clip.wmv"), QStringLiteral("clip (2).wmv")}) {
        SCOPED_TRACE(expected.toStdString());
        auto clip = doc.ImportVideoClip(movie);
        ASSERT_TRUE(clip) << fixture.messages.join(u'\n').toStdString();
        std::string path;
        clip->GetFileName(path);
        EXPECT_EQ(QString::fromStdString(path), TestHome() + QLatin1Char('/') + expected);
        const auto probed = test::Probe(QString::fromStdString(path));
        ASSERT_TRUE(probed);
        const auto* v = probed->stream(QStringLiteral("video"));
        const auto* a = probed->stream(QStringLiteral("audio"));
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->codec, QStringLiteral("wmv2"));
        EXPECT_EQ(a->codec, QStringLiteral("wmav2"));
        // The converted file, and the clip built on it, must both be within 0.1 s of the source's
        // length.
        EXPECT_NEAR(probed->duration, source->duration, 0.1);
        REFERENCE_TIME duration = 0;
        clip->GetDuration(duration);
        EXPECT_NEAR(duration / 1e7, source->duration, 0.1);
    }
    EXPECT_TRUE(PartFilesIn(TestHome()).isEmpty());
    EXPECT_TRUE(fixture.messages.isEmpty());
}

TEST_F(VideoDocTest, CancelledConversionLeavesNothingBehind) {
    tools::GeneratorOptions o;
    o.duration = 20.0;
    o.width = 640;
    o.height = 480;
    // A 20-second 640×480 movie makes the conversion long enough to be cancelled in the middle.
    const QString movie = MakeMedia(QStringLiteral("lang.avi"), o);
    int ticks = 0;
    bool sawPartFile = false;
    // Replaces the progress dialog. It checks mode and text, then calls Tick until it returns
    // nonzero or has returned 0 twice, which means at most two calls and one 50 ms pause. It then
    // notes whether a part file exists and cancels.
    SetProgressRunner([&](CProgressModel& m) {
        EXPECT_EQ(m.mode(), CProgressModel::Mode::Graph);
        EXPECT_EQ(m.StatusText(), QStringLiteral("Video wird importiert"));
        m.Start();
        while (m.Tick() == 0 && ++ticks < 2)
            QThread::msleep(50);
        sawPartFile = !PartFilesIn(TestHome()).isEmpty();
        m.Cancel();
        return int(IDCANCEL);
    });
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // A cancelled conversion yields no clip, leaves neither lang.wmv nor a part file behind, and
    // shows no message.
    EXPECT_FALSE(doc.ImportVideoClip(movie));
    EXPECT_TRUE(sawPartFile);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + QStringLiteral("/lang.wmv")));
    EXPECT_TRUE(PartFilesIn(TestHome()).isEmpty());
    EXPECT_TRUE(fixture.messages.isEmpty()) << "a cancel shows no message";
}

TEST_F(VideoDocTest, FileThatIsNoMovieGivesMessage131) {
    const QString path = TestHome() + QStringLiteral("/kaputt.avi");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'z'));
    f.close();
    CVideoDoc doc;
    // The document is used without OnNewDocument; 5000 bytes of 'z' are refused with the exact
    // video-format message.
    EXPECT_FALSE(doc.ImportVideoClip(path));
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_EQ(fixture.messages[0],
              QStringLiteral("Die Datei %1 ist ein nicht unterstütztes Video-Format").arg(path));
    EXPECT_FALSE(QFileInfo::exists(TestHome() + QStringLiteral("/kaputt.wmv")));
    EXPECT_TRUE(PartFilesIn(TestHome()).isEmpty());
}

TEST_F(VideoDocTest, SoundFilesImportAsAudioClips) {
    struct Case {
        const char* file;
        int channels;
        int rate;
        bool accepted;
    };
    // Every format is accepted except the six-channel raum.m4a, and film.mp4 is read for its
    // sound.
    const Case cases[] = {
        {"ton.mp3", 2, 44100, true}, {"ton.flac", 1, 48000, true}, {"ton.m4a", 2, 48000, true},
        {"ton.ogg", 2, 44100, true}, {"ton.opus", 1, 48000, true}, {"ton.wma", 2, 44100, true},
        {"ton.wav", 1, 22050, true}, {"film.mp4", 2, 48000, true}, {"raum.m4a", 6, 48000, false},
    };
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        tools::GeneratorOptions o;
        o.duration = 1.5;
        o.channels = c.channels;
        o.sampleRate = c.rate;
        const QString path = MakeMedia(QString::fromLatin1(c.file), o);
        // Cleared for each case, so a refused file must raise exactly one message and an accepted
        // one none.
        fixture.messages.clear();
        auto clip = doc.ImportAudioClip(path);
        if (!c.accepted) {
            EXPECT_FALSE(clip);
            ASSERT_EQ(fixture.messages.size(), 1);
            EXPECT_EQ(
                fixture.messages[0],
                QStringLiteral("Die Datei %1 ist ein nicht unterstütztes Audio-Format").arg(path));
            continue;
        }
        ASSERT_TRUE(clip) << fixture.messages.join(u'\n').toStdString();
        EXPECT_TRUE(fixture.messages.isEmpty());
        auto audio = query<IAudioClip>(clip);
        ASSERT_TRUE(audio);
        auto buffer = audio->GetBuffer();
        ASSERT_TRUE(buffer);
        std::int32_t rate = 0;
        std::int16_t channels = 0, bits = 0;
        buffer->GetFormat(rate, channels, bits);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(rate, c.rate);
        // The buffer always holds 16-bit samples, whatever the source's own format.
        EXPECT_EQ(bits, 16);
        std::int64_t frames = 0;
        buffer->GetLength(frames);
        EXPECT_NEAR(static_cast<double>(frames) / rate, 1.5, 0.08);
        // The tone is really there, not silence.
        const auto samples = buffer->Samples();
        double sum = 0;
        // Averages the absolute sample values over the second quarter of the buffer, away from its
        // start. For example, with 72000 samples it averages indices 18000 to 35999; the mean must
        // exceed 1000.
        for (std::size_t i = samples->size() / 4; i < samples->size() / 2; ++i)
            sum += std::abs((*samples)[i]);
        EXPECT_GT(sum / (samples->size() / 4.0), 1000.0);
        std::string name;
        clip->GetFileName(name);
        EXPECT_EQ(name, path.toStdString());
        REFERENCE_TIME duration = 0;
        clip->GetDuration(duration);
        EXPECT_NEAR(duration / 1e7, 1.5, 0.08);
    }
}

TEST(VideoDocImportFilters, WithoutImportFiltersSoundIsRefused) {
    // The fixture is built with false, and an mp3 import is then refused with one message.
    test::CutbayFixture fixture(false);
    const QString path = MakeMedia(QStringLiteral("ton.mp3"));
    CVideoDoc doc;
    EXPECT_FALSE(doc.ImportAudioClip(path));
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("nicht unterstütztes Audio-Format")));
}

TEST_F(VideoDocTest, OpeningMediaMakesAOneClipProject) {
    tools::GeneratorOptions o;
    o.duration = 1.0;
    const QString movie = MakeMedia(QStringLiteral("film.avi"), o);
    const QString tone = MakeMedia(QStringLiteral("ton.mp3"), o);
    CVideoDoc doc;
    // Opening a movie makes a one-clip project on track 0, converts it to film.wmv, and keeps the
    // movie as the document's path.
    ASSERT_TRUE(doc.OnOpenDocument(movie));
    EXPECT_EQ(View(doc, 0).clips, 1);
    EXPECT_TRUE(QFileInfo::exists(TestHome() + QStringLiteral("/film.wmv")));
    EXPECT_EQ(doc.GetPathName(), movie);

    // Sound is refused as a movie first (message 131), then taken as sound,
    // on the video track as the document does.
    ASSERT_TRUE(doc.OnOpenDocument(tone));
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_TRUE(fixture.messages[0].contains(QStringLiteral("Video-Format")));
    EXPECT_EQ(View(doc, 0).clips, 1);
    std::uint64_t h = 0;
    Track(doc, 0)->GetFirstClip(h);
    std::shared_ptr<ITimelineClip> clip;
    Track(doc, 0)->GetClip(h, clip);
    EXPECT_TRUE(query<IAudioClip>(clip));
    int count = 0;
    doc.GetTimeline()->GetTrackCount(count);
    EXPECT_EQ(count, 7);
}

// A new document is unmodified; TakeCheckpoint marks it modified. Because the checkpoint comes
// before the insert, undo returns to the empty track.
TEST_F(VideoDocTest, UndoAndRedoAnImport) {
    tools::GeneratorOptions o;
    o.duration = 0.5;
    const QString tone = MakeMedia(QStringLiteral("ton.wav"), o);
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.IsModified());
    doc.TakeCheckpoint();
    EXPECT_TRUE(doc.IsModified());
    Insert(doc, 1, doc.ImportAudioClip(tone), 5000000);
    EXPECT_TRUE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
    const Project after = doc.Snapshot();

    doc.OnEditUndo();
    EXPECT_EQ(View(doc, 1).clips, 0);
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_TRUE(doc.CanRedo());

    doc.OnEditRedo();
    EXPECT_EQ(View(doc, 1).clips, 1);
    // Redo restores a project equal to the one recorded before the undo.
    EXPECT_EQ(doc.Snapshot(), after);
    EXPECT_TRUE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
}

TEST_F(VideoDocTest, SnapshotsAreIndependentOfLaterEdits) {
    tools::GeneratorOptions o;
    o.duration = 0.5;
    const QString tone = MakeMedia(QStringLiteral("ton.wav"), o);
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    auto clip = doc.ImportAudioClip(tone);
    const auto h = Insert(doc, 1, clip, 0);
    std::int32_t one = 1;
    clip->SetProperty(PROP_ClipTransition, &one, 4);
    // The checkpoint records transition 1, start 0 and the track's name. Later changes to the same
    // clip object must not reach it, so undo brings all three back.
    doc.TakeCheckpoint();
    // Edits of the clip object, its times and the track after the snapshot.
    std::int32_t two = 2;
    clip->SetProperty(PROP_ClipTransition, &two, 4);
    Track(doc, 1)->SetClipTimes(h, 7, 9);
    Track(doc, 1)->SetName("anders");
    doc.OnEditUndo();
    const Project p = doc.Snapshot();
    EXPECT_EQ(p.tracks[1].name, "Audiospur 1");
    ASSERT_EQ(p.tracks[1].clips.size(), 1u);
    EXPECT_EQ(p.tracks[1].clips[0].transition, 1);
    EXPECT_EQ(p.tracks[1].clips[0].start, 0);
}

} // namespace
} // namespace zevlo::cutbay

namespace zevlo::cutbay {
namespace {

// Reads the process's resident size in KiB from the VmRSS line of /proc/self/status: the six
// characters of "VmRSS:" are skipped and the first number is taken. Returns -1 when the file
// cannot be read or has no such line.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Undo snapshots share what did not change: 200 steps of a 500-clip project
// must stay far below the cost of 200 copies of its sound.
TEST_F(VideoDocTest, TwoHundredUndoStepsOfFiveHundredClipsStaySmall) {
    tools::GeneratorOptions o;
    o.duration = 1.0;
    const QString tone = MakeMedia(QStringLiteral("ton.wav"), o);
    CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    auto first = doc.ImportAudioClip(tone);
    ASSERT_TRUE(first);
    // 500 clips, each with a buffer of its own (1 s stereo, 188 KiB).
    std::vector<std::uint64_t> handles;
    // Each clip gets its own copy of the first clip's samples, filled in two halves. Clips go
    // round tracks 1 to 6 at one-second steps: clip 7, for example, lands on track 2 at 7 s.
    for (int i = 0; i < 500; ++i) {
        auto buffer = query<IAudioClip>(first)->GetBuffer();
        std::shared_ptr<IAudioBuffer> own;
        std::shared_ptr<IAudioClip> clip;
        ASSERT_EQ(CoCreateInstance(CLSID_AudioBuffer, own), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_AudioClip, clip), S_OK);
        std::int64_t n = 0;
        buffer->GetLength(n);
        own->Initialise(48000, 2, 16);
        own->BeginFill();
        own->CopyFrom(buffer, 0, n / 2);
        own->CopyFrom(buffer, n / 2, n - n / 2);
        own->EndFill();
        clip->SetBuffer(own);
        clip->SetFileName(tone.toStdString());
        handles.push_back(Insert(doc, 1 + i % 6, query<ITimelineClip>(clip), i * 10000000LL));
    }
    const long before = ResidentKiB();
    ASSERT_GT(before, 0);
    // Each step takes a checkpoint and then moves one clip. step·7 mod 500 hits 200 different
    // clips, since 7 and 500 share no factor; step 0 moves clip 0 to 0–0.5 s.
    for (int step = 0; step < 200; ++step) {
        doc.TakeCheckpoint();
        const auto h = handles[static_cast<std::size_t>(step * 7 % 500)];
        int index = -1;
        ASSERT_EQ(doc.GetTimeline()->FindClipTrack(h, index), S_OK);
        Track(doc, index)->SetClipTimes(h, step, step + 5000000);
    }
    const long grown = ResidentKiB() - before;
    std::printf("[ measure  ] 200 undo steps of 500 clips: %.1f MiB\n", grown / 1024.0);
    // 200 full copies of 500 buffers of about 188 KiB would be about 18 GiB, while the limit below
    // is 50 MiB.
    EXPECT_EQ(doc.UndoDepth(), 200u);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory in quarantine and shadow it: the
    // figure says nothing about the snapshots there.
#else
    EXPECT_LT(grown, 50 * 1024);
#endif
    // And undo still gives the old times back.
    for (int step = 0; step < 200; ++step)
        doc.OnEditUndo();
    // After all 200 undos, clip 0 is back at 0 to 1 s, where it was inserted.
    std::int64_t start = -1, stop = -1;
    Track(doc, 1)->GetClipTimes(handles[0], start, stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 10000000);
}

} // namespace
} // namespace zevlo::cutbay
