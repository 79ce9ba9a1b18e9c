// CPU time to play a clip to its end: our playback graph against ffplay on
// the same file, in turns, medians of each. The clip is 720x576 MPEG-2 at
// 25 frames per second with MPEG audio, as a DVD holds it.
//
//   bench_playback [--seconds N] [--runs N] [--window]
//
// Without --window both play without a picture window (our video renderer
// paces and drops but draws nothing; ffplay -nodisp). With --window (run
// it under xvfb-run) ours draws into a window of 720x576 and ffplay shows
// its own. Sound goes to the default ALSA device when there is one; ffplay
// uses SDL's dummy audio driver when ALSA has no device, as ours then uses
// its silent stand-in.

#include "mediagraph/FilterGraph.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/filters/Renderers.h"
#include "mediagraph/ui/VideoSurface.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace zevlo;

namespace {

struct Figures {
    double cpu = 0;  // seconds of CPU, user and system
    double wall = 0; // seconds
};

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool playOurs(const std::string& clip, bool display, Figures& f) {
    QWidget owner;
    if (display) {
        owner.resize(720, 576);
        owner.show();
    }
    auto graph = std::make_shared<CFilterGraph>();
    if (FAILED(graph->RenderFile(clip))) {
        std::fprintf(stderr, "cannot render %s\n", clip.c_str());
        return false;
    }
    if (display) {
        graph->put_Owner(&owner);
        graph->SetWindowPosition(0, 0, 720, 576);
        graph->put_Visible(true);
    }
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuNow();
    if (FAILED(graph->Run()))
        return false;
    bool complete = false;
    while (!complete && wall.elapsed() < 600'000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        while (graph->GetEvent(code, p1, p2, 0) == S_OK)
            complete = complete || code == EC_COMPLETE;
        if (!complete)
            QThread::msleep(20);
    }
    graph->Stop();
    f.cpu = cpuNow() - cpu0;
    f.wall = static_cast<double>(wall.elapsed()) / 1000.0;
    return complete;
}

bool playFfplay(const std::string& clip, bool display, bool dummyAudio, Figures& f) {
    std::vector<std::string> args = {"ffplay", "-autoexit", "-loglevel", "error"};
    if (!display)
        args.emplace_back("-nodisp");
    args.push_back(clip);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    if (dummyAudio)
        env.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffplay", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start ffplay\n");
        return false;
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid)
        return false;
    f.wall = static_cast<double>(wall.elapsed()) / 1000.0;
    f.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 60, runs = 3;
    bool display = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--window"))
            display = true;
    }
    if (!display)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterInstalledFilters();
    if (display)
        InstallVideoSurface();

    QTemporaryDir dir;
    tools::GeneratorOptions opt;
    opt.output = QDir(dir.path()).filePath("dvd.mpg").toStdString();
    opt.vcodec = "mpeg2";
    opt.acodec = "mp2";
    opt.width = 720;
    opt.height = 576;
    opt.duration = seconds;
    opt.videoKbps = 5000;
    opt.audioKbps = 192;
    opt.quiet = true;
    std::string error;
    if (!tools::GenerateMedia(opt, error)) {
        std::fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
        return 1;
    }
    bool dummyAudio = false;
    {
        CAudioRenderer probe;
        dummyAudio = !probe.hasDevice();
    }

    std::vector<double> oursCpu, oursWall, ffCpu, ffWall;
    for (int r = 0; r < runs; ++r) {
        Figures ours, ff;
        if (!playOurs(opt.output, display, ours) ||
            !playFfplay(opt.output, display, dummyAudio, ff)) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        std::printf("run %d: ours %.2f s CPU in %.1f s, ffplay %.2f s CPU in %.1f s\n", r + 1,
                    ours.cpu, ours.wall, ff.cpu, ff.wall);
        std::fflush(stdout);
        oursCpu.push_back(ours.cpu);
        oursWall.push_back(ours.wall);
        ffCpu.push_back(ff.cpu);
        ffWall.push_back(ff.wall);
    }
    const double oc = median(oursCpu), fc = median(ffCpu);
    std::printf("playback of %d s 720x576 MPEG-2 with sound (%s, sound %s), medians of %d:\n",
                seconds, display ? "with a picture window" : "no picture window",
                dummyAudio ? "discarded: no device" : "on the default device", runs);
    std::printf("  ours   %.2f s CPU = %.1f %% of one core, %.1f s wall\n", oc,
                100.0 * oc / median(oursWall), median(oursWall));
    std::printf("  ffplay %.2f s CPU = %.1f %% of one core, %.1f s wall\n", fc,
                100.0 * fc / median(ffWall), median(ffWall));
    return 0;
}
