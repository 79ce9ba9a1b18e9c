// Converts a 60-second Video DVD title (PAL MPEG-2 with AC-3, authored with
// dvdauthor) to the Sony PSP profile through the Video DVD source and the
// transcode task, and the same title's VOB files with the ffmpeg command a
// user would type for the same encoder settings, each in its own process,
// alternating, and prints the medians of wall time and peak memory.
// (HandBrake would be the other obvious tool; it is not in Debian.)
//
//   bench_dvd_conversion [--seconds N] [--runs N]

#include "ChildRuns.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/VideoDVDSrcDev.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "tests/support/DvdAuthoring.h"

#include <QCoreApplication>
#include <QDir>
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

// The child: the disc's first title through the device and the task.
int convert(const QString& root, const QString& folder) {
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::FlickportStrings());
    CVideoDVDSrcDev source;
    QString reason;
    if (FAILED(source.SetDrive(root, &reason)) || source.titles.empty())
        return 1;
    CComputerTgtDev target;
    target.setOutputFolder(folder);
    CTranscodeTask task(&source, &target, "bench", source.titles[0]->GetSourceString(), false);
    if (!task.Start())
        return 1;
    while (task.IsRunning())
        QThread::msleep(20);
    return task.HasFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 4 && a[1] == "--child-convert")
        return convert(a[2], a[3]);

    int seconds = 60, runs = 3;
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "--seconds")
            seconds = a[i + 1].toInt();
        if (a[i] == "--runs")
            runs = std::max(1, a[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString root = dir.path() + "/disc";
    test::DvdTitleSet set;
    set.audio = {test::DvdAudio{"de", "ac3", 2, 440}};
    test::DvdTitle title;
    title.seconds = seconds;
    set.titles = {title};
    QString error;
    if (!test::AuthorDvd(root, {set}, error)) {
        std::fprintf(stderr, "cannot author the disc: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    QStringList vobs;
    for (const QString& f : QDir(root + "/VIDEO_TS").entryList({"VTS_01_*.VOB"}, QDir::Files))
        if (!f.endsWith("_0.VOB"))
            vobs << root + "/VIDEO_TS/" + f;
    const std::string concat = ("concat:" + vobs.join('|')).toStdString();
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<double> oursT, ffT, oursM, ffM;
    for (int r = 0; r < runs; ++r) {
        QDir(dir.path() + "/ours").removeRecursively();
        QDir().mkpath(dir.path() + "/ours");
        auto ours = [&] {
            return bench::RunChild({self, "--child-convert", root.toStdString(),
                                    (dir.path() + "/ours").toStdString()});
        };
        // The PSP profile's settings: H.264 Main at level 3.0 without
        // B-pyramid and weighted prediction, 700 kbit/s, 320x240, the NTSC
        // rate, AAC 128 kbit/s at 48 kHz.
        auto ff = [&] {
            return bench::RunChild({"ffmpeg",
                                    "-nostdin",
                                    "-loglevel",
                                    "error",
                                    "-y",
                                    "-i",
                                    concat,
                                    "-map",
                                    "0:v:0",
                                    "-map",
                                    "0:a:0",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "medium",
                                    "-profile:v",
                                    "main",
                                    "-level",
                                    "3.0",
                                    "-x264-params",
                                    "b-pyramid=none:weightp=0:ref=2",
                                    "-b:v",
                                    "700k",
                                    "-maxrate",
                                    "1400k",
                                    "-bufsize",
                                    "1400k",
                                    "-s",
                                    "320x240",
                                    "-r",
                                    "30000/1001",
                                    "-c:a",
                                    "aac",
                                    "-b:a",
                                    "128k",
                                    "-ar",
                                    "48000",
                                    (dir.path() + "/ffmpeg.mp4").toStdString()});
        };
        // Alternating which goes first, so neither always finds the caches warm.
        bench::Measure o, f;
        if (r % 2 == 0) {
            o = ours();
            f = ff();
        } else {
            f = ff();
            o = ours();
        }
        if (o.status != 0 || f.status != 0) {
            std::fprintf(stderr, "a conversion failed (ours %d, ffmpeg %d)\n", o.status, f.status);
            return 1;
        }
        std::printf("run %d: ours %.2f s %ld KiB, ffmpeg %.2f s %ld KiB\n", r + 1, o.seconds,
                    o.peakKiB, f.seconds, f.peakKiB);
        oursT.push_back(o.seconds);
        ffT.push_back(f.seconds);
        oursM.push_back(static_cast<double>(o.peakKiB));
        ffM.push_back(static_cast<double>(f.peakKiB));
    }
    std::printf("DVD title of %d s to the PSP profile: medians ours %.2f s / ffmpeg %.2f s "
                "(wall time ratio %.2f), peak memory ours %.0f KiB / ffmpeg %.0f KiB "
                "(ratio %.2f)\n",
                seconds, bench::Median(oursT), bench::Median(ffT),
                bench::Median(oursT) / bench::Median(ffT), bench::Median(oursM), bench::Median(ffM),
                bench::Median(oursM) / bench::Median(ffM));
    return 0;
}
