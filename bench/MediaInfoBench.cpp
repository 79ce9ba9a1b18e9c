// Reads the details and a 64x48 picture of 100 generated clips through the
// media-information component, and runs ffprobe once per clip on the same
// files, and prints both times and their ratio.
//
//   bench_media_info [--clips N]

#include "BenchClips.h"
#include "mediagraph/MediaInfo.h"
#include "mediagraph/filters/InstalledFilters.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace zevlo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int clips = 100;
    const QStringList a = app.arguments();
    // The loop stops one short of the end, so a trailing "--clips" with no value is ignored. A
    // value that is not a number reads as 0, and max turns that, or any negative value, into one
    // clip.
    for (int i = 1; i + 1 < a.size(); ++i)
        if (a[i] == "--clips")
            clips = std::max(1, a[i + 1].toInt());
    // The filters are registered once, before any CMediaInfo opens a clip.
    RegisterInstalledFilters();
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < clips; ++i) {
        paths << dir.path() + QStringLiteral("/clip%1.%2").arg(i).arg(bench::ClipExtension(i));
        if (!bench::MakeClip(paths.last(), i))
            return 2;
    }

    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    int pictures = 0;
    for (const QString& p : paths) {
        CMediaInfo info;
        // A clip that fails to open still costs time but adds no picture, which later makes the
        // exit code 1.
        if (FAILED(info.Open(p.toStdString())))
            continue;
        double d = 0;
        bool v = false, au = false;
        int w = 0, h = 0, r = 0, c = 0, b = 0;
        info.GetDuration(d);
        info.HasVideo(v);
        info.HasAudio(au);
        info.GetVideoSize(w, h);
        info.GetAudioFormat(r, c, b);
        std::vector<std::uint8_t> dib;
        // The picture is taken at half the duration and is only requested when the clip has video.
        if (v && SUCCEEDED(info.GetFrame(d / 2, 64, 48, dib)))
            ++pictures;
    }
    const double ours = std::chrono::duration<double>(Clock::now() - t0).count();

    t0 = Clock::now();
    for (const QString& p : paths)
        bench::RunFfprobe(p);
    const double theirs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("details of %d clips (%d pictures): ours %.2f s, ffprobe per file %.2f s, "
                "ratio %.2f (goal <= 0.5)\n",
                clips, pictures, ours, theirs, ours / theirs);
    // Success needs exactly one picture per clip.
    return pictures == clips ? 0 : 1;
}
