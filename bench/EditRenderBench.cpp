// Renders edited timelines through the render engine into MP4 and the same
// timelines with MLT's melt (an MLT XML of the same clips, luma
// transitions and audio mix) to the same codecs, each in its own process,
// and prints wall time and peak memory of both and their ratios.
//
//   1. 60 s: one picture track of four movie clips with three 1 s
//      transitions, two music tracks mixed.
//   2. The same 60 s timeline exported by Cutbay's preview player (render
//      setup for export, the export started and its progress polled every
//      100 ms as the progress dialog does) through the MP4 handler's
//      profile of the same size and bitrate.
//   3. 100 photos of 4000x3000 JPEG, 2 s each (peak memory goal 300 MiB).
//
//   bench_edit_render [--runs N] [--pictures N] [--keep DIR] [--only movie|export|pictures]

#include "ChildRuns.h"
#include "cutbay/app/PreviewPlayer.h"
#include "editlib/RenderEngine.h"
#include "encoding/MPEG4TargetHandler.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "tools/mediagen/MediaGenerator.h"
#include "tools/mediagen/PictureGenerator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zevlo;

namespace {

// These shared constants drive both timelines, the MLT profile and the export setup. At 25 frames
// per second, 1500 frames make the 60 s movie timeline.
constexpr int kWidth = 720, kHeight = 576, kRate = 25;
// kVideoKbps goes to our handler and to melt's vb, so both sides encode video at 4000 kbit/s.
// kAudioKbps is used only in melt's ab.
constexpr int kVideoKbps = 4000, kAudioKbps = 160;

// Converts a frame count to REFERENCE_TIME units of 100 ns. For example, frames(25) = 25 *
// 10000000 / 25 = 10000000 (1 s), and frames(1500) = 600000000. The cast comes before the
// multiplication because 1500 * 10000000 would overflow an int. Multiplying before dividing keeps
// whole frames exact at 25 fps.
REFERENCE_TIME frames(int n) {
    return static_cast<REFERENCE_TIME>(n) * 10000000 / kRate;
}

// ---- the timelines, as our engine and as MLT XML

// Movie clips on one track, in frames: [0,400) [375,775) [750,1150) [1125,1500).
struct Span {
    // A half-open range of timeline frames: from is included, to is not.
    int from, to;
};
// Each clip starts 25 frames (1 s) before the previous one ends, which gives three 1 s overlaps.
// The last span is 375 frames and the others are 400, ending at frame 1500.
const Span kMovieSpans[] = {{0, 400}, {375, 775}, {750, 1150}, {1125, 1500}};

// Used both by the render child and by the export child. The video group holds the four clips on
// one track; the audio group holds two music tracks.
edit::TimelinePtr movieTimeline(const QString& dir) {
    auto tl = std::make_shared<edit::CTimeline>();
    auto video = tl->AddGroup(edit::CGroup::Kind::Video);
    video->video = {kWidth, kHeight, AV_PIX_FMT_YUV420P, {kRate, 1}};
    auto track = video->InsertTrack();
    int i = 0;
    for (const Span& s : kMovieSpans) {
        auto clip =
            std::make_shared<edit::CClip>((dir + QString("/clip%1.mp4").arg(i)).toStdString());
        // start and stop place the clip on the timeline. mediaStart and mediaStop take the first
        // s.to - s.from frames of its file; for clip 3 that is frames [0,375), which is 15 s.
        clip->start = frames(s.from);
        clip->stop = frames(s.to);
        clip->mediaStart = 0;
        clip->mediaStop = frames(s.to - s.from);
        // Only clip 2 gets transition 1. movieMlt marks the same overlap, i == 2, with a reversed
        // luma.
        clip->transition = i == 2 ? 1 : 0; // one wipe among the cross-fades
        track->AddClip(clip);
        ++i;
    }
    auto audio = tl->AddGroup(edit::CGroup::Kind::Audio);
    for (int m = 0; m < 2; ++m) {
        auto t = audio->InsertTrack();
        // Each music track is at half gain, so the two tracks together sum to at most one
        // full-scale track.
        t->gain = 0.5;
        auto clip =
            std::make_shared<edit::CClip>((dir + QString("/music%1.mp3").arg(m)).toStdString());
        clip->start = 0;
        // Music fills the whole 60 s. Because start is 0, mediaStop equal to stop plays the same
        // length of the file. The generated files are 62 s long.
        clip->stop = frames(1500);
        clip->mediaStop = clip->stop;
        t->AddClip(clip);
    }
    return tl;
}

// Photos are placed back to back, 50 frames (2 s) each, with no overlap. The default 100 photos
// give 5000 frames, which is 200 s.
edit::TimelinePtr pictureTimeline(const QString& dir, int count) {
    auto tl = std::make_shared<edit::CTimeline>();
    auto video = tl->AddGroup(edit::CGroup::Kind::Video);
    video->video = {kWidth, kHeight, AV_PIX_FMT_YUV420P, {kRate, 1}};
    auto track = video->InsertTrack();
    for (int i = 0; i < count; ++i) {
        auto clip =
            std::make_shared<edit::CClip>((dir + QString("/foto%1.jpg").arg(i)).toStdString());
        clip->start = frames(i * 50);
        clip->stop = frames((i + 1) * 50);
        clip->mediaStop = clip->stop - clip->start;
        track->AddClip(clip);
    }
    // An empty audio group with one track is added so that group 1 exists. renderOurs asks for
    // group 1's output pin to feed the encoder's audio input.
    tl->AddGroup(edit::CGroup::Kind::Audio)->InsertTrack();
    return tl;
}

// Uses the same size and rate as the engine's video group. The display aspect 5:4 is 720:576
// reduced, since the pixels are square.
QString mltProfile() {
    return QString("<profile width=\"%1\" height=\"%2\" frame_rate_num=\"%3\" frame_rate_den=\"1\" "
                   "sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"5\" "
                   "display_aspect_den=\"4\" progressive=\"1\" colorspace=\"601\"/>\n")
        .arg(kWidth)
        .arg(kHeight)
        .arg(kRate);
}

// A/B roll: MLT mixes clips of two tracks, so the overlapping movie clips
// alternate between two playlists with a luma transition over each overlap.
QString movieMlt(const QString& dir) {
    QString x = "<mlt>\n" + mltProfile();
    for (int i = 0; i < 4; ++i)
        x += QString("<producer id=\"v%1\"><property name=\"resource\">%2/clip%1.mp4</property>"
                     "</producer>\n")
                 .arg(i)
                 .arg(dir);
    for (int i = 0; i < 2; ++i)
        x += QString("<producer id=\"m%1\"><property name=\"resource\">%2/music%1.mp3</property>"
                     "</producer>\n")
                 .arg(i)
                 .arg(dir);
    QString roll[2];
    int at[2] = {0, 0};
    // Even clips go to roll 0 and odd clips to roll 1. at[r] is where the roll's last entry ends,
    // and a blank fills the gap. Traced: pa gets [0,400), then a blank of 350, then [750,1150). pb
    // gets a blank of 375, [375,775), a blank of 350, then [1125,1500). out is inclusive, hence
    // s.to - s.from - 1.
    for (int i = 0; i < 4; ++i) {
        const int r = i % 2;
        const Span s = kMovieSpans[i];
        if (s.from > at[r])
            roll[r] += QString("<blank length=\"%1\"/>").arg(s.from - at[r]);
        roll[r] +=
            QString("<entry producer=\"v%1\" in=\"0\" out=\"%2\"/>").arg(i).arg(s.to - s.from - 1);
        at[r] = s.to;
    }
    x += "<playlist id=\"pa\">" + roll[0] + "</playlist>\n";
    x += "<playlist id=\"pb\">" + roll[1] + "</playlist>\n";
    for (int i = 0; i < 2; ++i)
        x += QString("<playlist id=\"a%1\"><entry producer=\"m%1\" in=\"0\" out=\"1499\"/>"
                     "</playlist>\n")
                 .arg(i);
    // out 1499 is inclusive, so the tractor spans 1500 frames. The picture tracks hide their audio
    // and the music tracks hide their video, so the picture comes only from pa/pb and the sound
    // only from a0/a1.
    x += "<tractor id=\"main\" in=\"0\" out=\"1499\"><multitrack>"
         "<track producer=\"pa\" hide=\"audio\"/><track producer=\"pb\" hide=\"audio\"/>"
         "<track producer=\"a0\" hide=\"video\"/><track producer=\"a1\" hide=\"video\"/>"
         "</multitrack>\n";
    // One luma runs from the incoming clip's first frame to the previous clip's last frame,
    // inclusive. For i = 1 that is 375 to 399: 25 frames, 1 s. a_track and b_track stay 0 and 1
    // while the clips alternate, so the overlap whose incoming clip sits on track 0 (i == 2) gets
    // reverse.
    for (int i = 1; i < 4; ++i) {
        const Span s = kMovieSpans[i];
        const int end = kMovieSpans[i - 1].to - 1;
        x += QString("<transition in=\"%1\" out=\"%2\"><property name=\"mlt_service\">luma"
                     "</property><property name=\"a_track\">0</property><property "
                     "name=\"b_track\">1</property>%3</transition>\n")
                 .arg(s.from)
                 .arg(end)
                 .arg(i % 2 == 0 ? "<property name=\"reverse\">1</property>" : "");
    }
    // Between the overlaps MLT shows the upper roll where it has a clip.
    for (int t = 2; t < 4; ++t)
        x += QString("<transition><property name=\"mlt_service\">mix</property>"
                     "<property name=\"a_track\">0</property><property name=\"b_track\">%1"
                     "</property><property name=\"always_active\">1</property>"
                     "<property name=\"sum\">1</property></transition>\n")
                 .arg(t);
    x += "</tractor>\n</mlt>\n";
    return x;
}

// Each photo producer lasts 50 frames, and its entry's inclusive out of 49 plays all 50. This
// matches pictureTimeline. There are no audio tracks.
QString pictureMlt(const QString& dir, int count) {
    QString x = "<mlt>\n" + mltProfile();
    QString list;
    for (int i = 0; i < count; ++i) {
        x += QString("<producer id=\"p%1\"><property name=\"resource\">%2/foto%1.jpg</property>"
                     "<property name=\"length\">50</property></producer>\n")
                 .arg(i)
                 .arg(dir);
        list += QString("<entry producer=\"p%1\" in=\"0\" out=\"49\"/>").arg(i);
    }
    x += "<playlist id=\"main\">" + list + "</playlist>\n</mlt>\n";
    return x;
}

// ---- the children

int renderOurs(const QString& kind, const QString& dir, int count, const QString& output) {
    // The child for the movie and pictures kinds. Any kind other than "movie" builds the photo
    // timeline. Each failing step returns its own code, 3 to 7, which the parent prints as the
    // status.
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::FlickportStrings());
    auto tl = kind == "movie" ? movieTimeline(dir) : pictureTimeline(dir, count);
    edit::CRenderEngine engine;
    engine.SetTimelineObject(tl);
    if (FAILED(engine.ConnectFrontEnd()))
        return 3;
    std::shared_ptr<IGraphBuilder> graph;
    engine.GetFilterGraph(graph);
    CMPEG4TargetHandler handler;
    handler.SelectProfile(2); // H.264 High at an average bitrate, the source's size
    // Overrides the profile's bitrate so that it matches melt's vb.
    handler.videoSettings().bitrate = kVideoKbps;
    PinPtr vin, ain, vout, aout;
    std::unique_ptr<CEncoderHalf> half;
    if (FAILED(handler.AddEncoders({output, graph, &vin, &ain}, half)))
        return 4;
    // Group 0 is video and group 1 is audio, in the order the timeline functions add them. They
    // are connected to the encoder inputs that AddEncoders returned.
    engine.GetGroupOutputPin(0, vout);
    engine.GetGroupOutputPin(1, aout);
    if (FAILED(graph->Connect(vout, vin)) || FAILED(graph->Connect(aout, ain)) ||
        FAILED(half->CompleteGraph()))
        return 5;
    auto control = query<IMediaControl>(graph);
    auto events = query<IMediaEvent>(graph);
    if (FAILED(control->Run()))
        return 6;
    // Polls with a 100 ms timeout. Any result other than S_OK just loops again, and events other
    // than completion or abort are ignored.
    for (;;) {
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        if (events->GetEvent(code, p1, p2, 100) != S_OK)
            continue;
        if (code == EC_COMPLETE)
            break;
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            std::string why;
            events->GetErrorText(why);
            // Written to stdout because the parent runs this child with quiet set, which sends
            // stderr to /dev/null.
            std::fprintf(stdout, "render failed: %s\n", why.c_str());
            return 7;
        }
    }
    control->Stop();
    return 0;
}

// The export command's way: the player renders the timeline through its
// MP4 handler, profile 2 (H.264 High at 4000 kbit/s, kept at the timeline's
// 720 x 576, AAC at 160 kbit/s), and is polled as the progress dialog does.
int exportOurs(const QString& dir, const QString& output) {
    // Uses the Cutbay string table rather than Flickport's. Its return codes match renderOurs, so
    // the parent's message reads the same.
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::CutbayStrings());
    cutbay::CPreviewPlayer player;
    if (FAILED(player.SetupRender(movieTimeline(dir), kWidth, kHeight, kRate, 48000, 2, 16, 0)))
        return 3;
    if (FAILED(player.StartExport(output, 0, 2)))
        return 4;
    for (;;) {
        QThread::msleep(100);
        double fraction = 0;
        std::int16_t done = 0;
        if (FAILED(player.GetExportProgress(fraction, done)))
            return 5;
        // A nonzero done ends the loop. Whether the export succeeded is read afterwards from
        // ExportError, not from done.
        if (done)
            break;
    }
    if (!player.ExportError().isEmpty()) {
        std::fprintf(stdout, "export failed: %s\n", player.ExportError().toUtf8().constData());
        return 7;
    }
    return 0;
}

// melt's avformat consumer is given the same codecs, profile, bitrates and sample format that our
// side uses.
std::vector<std::string> meltCommand(const QString& mlt, const QString& output) {
    return {"melt",
            "-quiet",
            mlt.toStdString(),
            "-consumer",
            "avformat:" + output.toStdString(),
            "vcodec=libx264",
            "preset=medium",
            "vprofile=high",
            "vb=" + std::to_string(kVideoKbps) + "k",
            "acodec=aac",
            "ab=" + std::to_string(kAudioKbps) + "k",
            "ar=48000",
            "ac=2",
            "real_time=-1"};
}

// Inputs for all three kinds. The four clips are 640x480 H.264 at 17 s, which is 425 frames at 25
// fps, enough for the longest 400-frame span. Their tones are 300, 400, 500 and 600 Hz. The two
// music files run 62 s, enough for the 60 s timeline.
bool makeInputs(const QString& dir, int pictures) {
    std::string error;
    for (int i = 0; i < 4; ++i) {
        tools::GeneratorOptions o;
        o.output = (dir + QString("/clip%1.mp4").arg(i)).toStdString();
        o.width = 640;
        o.height = 480;
        o.duration = 17;
        o.vcodec = "h264";
        o.toneHz = 300 + 100 * i;
        o.quiet = true;
        if (!tools::GenerateMedia(o, error))
            return false;
    }
    for (int i = 0; i < 2; ++i) {
        tools::GeneratorOptions o;
        o.output = (dir + QString("/music%1.mp3").arg(i)).toStdString();
        o.duration = 62;
        o.toneHz = 440 + 220 * i;
        o.quiet = true;
        if (!tools::GenerateMedia(o, error))
            return false;
    }
    // Ten different photos, each file a copy of one of them.
    for (int i = 0; i < std::min(10, pictures); ++i) {
        tools::PictureOptions p;
        p.output = (dir + QString("/foto%1.jpg").arg(i)).toStdString();
        p.width = 4000;
        p.height = 3000;
        p.red = 25 * i;
        p.green = 120;
        p.blue = 255 - 25 * i;
        p.pattern = true;
        if (!tools::GeneratePicture(p, error))
            return false;
    }
    // Every later photo copies the one numbered i % 10; for example, foto37 is a copy of foto7.
    for (int i = 10; i < pictures; ++i)
        if (!QFile::copy(dir + QString("/foto%1.jpg").arg(i % 10),
                         dir + QString("/foto%1.jpg").arg(i)))
            return false;
    return true;
}

} // namespace

// The child modes are recognised by argument count before any option parsing. The parent
// relaunches this same executable with them.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 6 && a[1] == "--child-render")
        return renderOurs(a[2], a[3], a[4].toInt(), a[5]);
    if (a.size() == 4 && a[1] == "--child-export")
        return exportOurs(a[2], a[3]);

    // The std::max calls turn zero or negative values into 1. The picture count is also passed to
    // the render child, where the movie kind ignores it.
    int runs = 3, pictures = 100;
    QString keep, only;
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "--runs")
            runs = std::max(1, a[i + 1].toInt());
        if (a[i] == "--pictures")
            pictures = std::max(1, a[i + 1].toInt());
        if (a[i] == "--keep")
            keep = a[i + 1];
        if (a[i] == "--only")
            only = a[i + 1];
    }
    QTemporaryDir tmp;
    // With --keep, the inputs and outputs go to that folder and stay there after exit. The
    // temporary folder is still created but left unused.
    const QString dir = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(dir);
    if (!makeInputs(dir, pictures)) {
        std::fprintf(stderr, "cannot make the inputs\n");
        return 2;
    }
    for (const QString& kind : {QString("movie"), QString("export"), QString("pictures")}) {
        // Kinds run in the order movie, export, pictures. An --only value that names none of them
        // runs nothing and returns 0.
        if (!only.isEmpty() && kind != only)
            continue;
        const bool pictureKind = kind == "pictures";
        // The export kind gets movieMlt too, so melt renders the same movie timeline for both
        // movie and export.
        const QString mlt = dir + "/" + kind + ".mlt";
        QFile f(mlt);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        f.write((pictureKind ? pictureMlt(dir, pictures) : movieMlt(dir)).toUtf8());
        f.close();
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        std::vector<double> oursT, meltT, oursM, meltM;
        for (int r = 0; r < runs; ++r) {
            const QString ourFile = dir + "/ours-" + kind + ".mp4";
            const QString meltFile = dir + "/melt-" + kind + ".mp4";
            // Old outputs are removed so that the existence check below can only see the file melt
            // wrote in this run.
            QFile::remove(ourFile);
            QFile::remove(meltFile);
            // Ours and melt's in turn, so that a busy moment of the machine
            // does not fall on one side only.
            const std::vector<std::string> oursCommand =
                kind == "export"
                    ? std::vector<std::string>{self, "--child-export", dir.toStdString(),
                                               ourFile.toStdString()}
                    : std::vector<std::string>{self,
                                               "--child-render",
                                               kind.toStdString(),
                                               dir.toStdString(),
                                               std::to_string(pictures),
                                               ourFile.toStdString()};
            // Both run quiet, so a child's stderr is lost; renderOurs and exportOurs report
            // failures on stdout instead.
            const bench::Measure ours = bench::RunChild(oursCommand, true);
            const bench::Measure melt = bench::RunChild(meltCommand(mlt, meltFile), true);
            // melt's exit status alone is not taken as success; its output file must also exist.
            if (ours.status != 0 || melt.status != 0 || !QFile::exists(meltFile)) {
                std::fprintf(stderr, "%s: a render failed (ours %d, melt %d)\n",
                             kind.toUtf8().constData(), ours.status, melt.status);
                return 1;
            }
            std::printf("%s run %d: ours %.2f s %ld KiB, melt %.2f s %ld KiB\n",
                        kind.toUtf8().constData(), r + 1, ours.seconds, ours.peakKiB, melt.seconds,
                        melt.peakKiB);
            std::fflush(stdout);
            oursT.push_back(ours.seconds);
            meltT.push_back(melt.seconds);
            oursM.push_back(static_cast<double>(ours.peakKiB));
            meltM.push_back(static_cast<double>(melt.peakKiB));
        }
        // Peak memory is measured in KiB and divided by 1024 to give MiB. Both ratios put our
        // median over melt's.
        std::printf("%s: ours %.2f s %.0f MiB, melt %.2f s %.0f MiB: wall time ratio %.2f "
                    "(goal <= 1.0), peak memory ratio %.2f (goal <= 1.2)\n",
                    kind == "movie"    ? "60 s timeline, 4 clips, 3 transitions, 2 music tracks"
                    : kind == "export" ? "the same timeline exported by the preview player"
                                       : "4000x3000 photos, 2 s each",
                    bench::Median(oursT), bench::Median(oursM) / 1024, bench::Median(meltT),
                    bench::Median(meltM) / 1024, bench::Median(oursT) / bench::Median(meltT),
                    bench::Median(oursM) / bench::Median(meltM));
        // The photo kind also gets its own absolute limit. 100 photos of 4000 x 3000 are compared
        // against 300 MiB of peak memory.
        if (pictureKind)
            std::printf("photos: peak memory %.0f MiB (goal < 300 MiB)\n",
                        bench::Median(oursM) / 1024);
    }
    return 0;
}
