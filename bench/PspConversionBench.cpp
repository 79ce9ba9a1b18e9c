// Converts a generated 30-second 640x480 25 fps MPEG-4/AC-3 AVI to the Sony
// PSP profile through the transcode task, and the same file with the ffmpeg
// command a user would type, each in its own process, and prints wall time
// and peak memory of both and their ratios.
//
//   bench_psp_conversion [--seconds N] [--runs N] [--keep DIR]

#include "ChildRuns.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "tools/mediagen/MediaGenerator.h"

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

// The child: one conversion through the task, as Flickport runs it.
int convert(const QString& in, const QString& folder) {
    // This runs in a fresh process, so filters and strings must be set up here again before the
    // task is built.
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::FlickportStrings());
    CSourceDevice source;
    CComputerTgtDev target;
    target.setOutputFolder(folder);
    CTranscodeTask task(&source, &target, "bench", in, false);
    if (!task.Start())
        return 1;
    // Polls every 20 ms until the task stops, with no time limit.
    while (task.IsRunning())
        QThread::msleep(20);
    // The parent reads this exit status through bench::RunChild, where any non-zero value counts
    // as a failed run.
    return task.HasFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Exactly three arguments after the program name, led by "--child-convert", select the child.
    // This lets main start itself again, so each conversion runs in its own process just as ffmpeg
    // does.
    if (a.size() == 4 && a[1] == "--child-convert")
        return convert(a[2], a[3]);

    int seconds = 30, runs = 3;
    // A flag in the last position has no value and is ignored. Unlike --runs, --seconds is not
    // clamped, so 0 or a non-number passes through to the generator.
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == "--seconds")
            seconds = a[i + 1].toInt();
        if (a[i] == "--runs")
            runs = std::max(1, a[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString in = dir.path() + "/in.avi";
    tools::GeneratorOptions opt;
    opt.output = in.toStdString();
    opt.width = 640;
    opt.height = 480;
    opt.rateNum = 25;
    opt.duration = seconds;
    opt.vcodec = "mpeg4";
    opt.acodec = "ac3";
    opt.quiet = true;
    std::string error;
    if (!tools::GenerateMedia(opt, error)) {
        std::fprintf(stderr, "cannot make the input: %s\n", error.c_str());
        return 2;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<double> oursT, ffT, oursM, ffM;
    for (int r = 0; r < runs; ++r) {
        // The output folder is emptied and made again so that each run converts into an empty
        // folder.
        QDir(dir.path() + "/ours").removeRecursively();
        QDir().mkpath(dir.path() + "/ours");
        const bench::Measure ours = bench::RunChild(
            {self, "--child-convert", in.toStdString(), (dir.path() + "/ours").toStdString()});
        // This command produces H.264 at 700 kbit/s and 320x240 with 30000/1001 frames per second
        // (about 29.97), plus AAC at 128 kbit/s. -y overwrites the previous run's file, and
        // -nostdin keeps ffmpeg from reading the terminal.
        const bench::Measure ff = bench::RunChild(
            {"ffmpeg",  "-nostdin", "-loglevel",      "error",
             "-y",      "-i",       in.toStdString(), "-c:v",
             "libx264", "-b:v",     "700k",           "-s",
             "320x240", "-r",       "30000/1001",     "-c:a",
             "aac",     "-b:a",     "128k",           (dir.path() + "/ffmpeg.mp4").toStdString()});
        // One failed conversion in any run ends the bench at once, and no ratios are printed.
        if (ours.status != 0 || ff.status != 0) {
            std::fprintf(stderr, "a conversion failed (ours %d, ffmpeg %d)\n", ours.status,
                         ff.status);
            return 1;
        }
        std::printf("run %d: ours %.2f s %ld KiB, ffmpeg %.2f s %ld KiB\n", r + 1, ours.seconds,
                    ours.peakKiB, ff.seconds, ff.peakKiB);
        oursT.push_back(ours.seconds);
        ffT.push_back(ff.seconds);
        oursM.push_back(static_cast<double>(ours.peakKiB));
        ffM.push_back(static_cast<double>(ff.peakKiB));
    }
    // Both ratios divide ours by ffmpeg, so values below 1 favour ours. For example, medians of 12
    // s against 15 s give 0.80.
    const double t = bench::Median(oursT) / bench::Median(ffT);
    const double m = bench::Median(oursM) / bench::Median(ffM);
    std::printf("PSP conversion of %d s 640x480 MPEG-4/AC-3: wall time ratio %.2f (goal <= 1.0), "
                "peak memory ratio %.2f (goal <= 1.2)\n",
                seconds, t, m);
    // The goals are only printed: the exit code is 0 whenever every conversion succeeded.
    return 0;
}
