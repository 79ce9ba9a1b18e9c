// Reads the details and a 64x48 picture of 100 generated clips through the
// media-information component, and runs ffprobe once per clip on the same
// files, and prints both times and their ratio.
//
//   bench_media_info [--clips N]

#include "mediagraph/MediaInfo.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace zevlo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int clips = 100;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i)
        if (a[i] == "--clips")
            clips = std::max(1, a[i + 1].toInt());
    RegisterInstalledFilters();
    QTemporaryDir dir;
    const char* kinds[][3] = {{"avi", "mpeg4", "mp3"},
                              {"mp4", "h264", "aac"},
                              {"mpg", "mpeg2", "mp2"},
                              {"wmv", "wmv2", "wma2"}};
    QStringList paths;
    for (int i = 0; i < clips; ++i) {
        const auto& k = kinds[i % 4];
        tools::GeneratorOptions opt;
        opt.output = (dir.path() + QStringLiteral("/clip%1.%2").arg(i).arg(k[0])).toStdString();
        opt.vcodec = k[1];
        opt.acodec = k[2];
        opt.duration = 3;
        opt.quiet = true;
        std::string error;
        if (!tools::GenerateMedia(opt, error)) {
            std::fprintf(stderr, "cannot make clip: %s\n", error.c_str());
            return 2;
        }
        paths << QString::fromStdString(opt.output);
    }

    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    int pictures = 0;
    for (const QString& p : paths) {
        CMediaInfo info;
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
        if (v && SUCCEEDED(info.GetFrame(d / 2, 64, 48, dib)))
            ++pictures;
    }
    const double ours = std::chrono::duration<double>(Clock::now() - t0).count();

    t0 = Clock::now();
    for (const QString& p : paths) {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-show_format", "-show_streams", p});
        ffprobe.waitForFinished(30000);
        ffprobe.readAllStandardOutput();
    }
    const double theirs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("details of %d clips (%d pictures): ours %.2f s, ffprobe per file %.2f s, "
                "ratio %.2f (goal <= 0.5)\n",
                clips, pictures, ours, theirs, ours / theirs);
    return pictures == clips ? 0 : 1;
}
