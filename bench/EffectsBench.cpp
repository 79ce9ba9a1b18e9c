// A 60-second stereo track through the editor's four effects in a row
// (echo, hall, equalizer with all ten bands moved, enhancer): the processor
// time of one core for it and how many times faster than real time that is
// (goal: at least 50). Against it, the ffmpeg command line with its nearest
// filters in a row (aecho, ten equalizer bands, aexciter, acompressor; it
// has no reverberator of this kind) on the same sound in a WAV file, one
// thread, timed by the wall clock in a process of its own. Medians of
// several runs.
//
//   bench_effects [--seconds N] [--runs N] [--rate N]

#include "ChildRuns.h"
#include "editlib/effects/AudioEffects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zevlo;
using namespace zevlo::edit;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Music-like test sound: two tones, a sweep and noise.
std::vector<float> MakeSound(int rate, double seconds) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> s(frames * 2);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double n = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.05;
        const double v = 0.2 * std::sin(2 * std::numbers::pi * 220 * t) +
                         0.1 * std::sin(2 * std::numbers::pi * (500 + 3000 * (t / seconds)) * t) +
                         n;
        s[2 * i] = static_cast<float>(v);
        s[2 * i + 1] =
            static_cast<float>(0.8 * v + 0.05 * std::sin(2 * std::numbers::pi * 330 * t));
    }
    return s;
}

bool WriteWav(const std::string& path, const std::vector<float>& s, int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const auto dataBytes = static_cast<std::uint32_t>(s.size() * 2);
    auto u32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 4));
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    for (float v : s) {
        const auto x = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
        std::fwrite(&x, 2, 1, f);
    }
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    int runs = 5, rate = 48000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rate"))
            rate = std::max(8000, std::atoi(argv[i + 1]));
    }
    const std::vector<float> sound = MakeSound(rate, seconds);
    const int frames = static_cast<int>(sound.size() / 2);

    std::vector<double> ours;
    for (int r = 0; r < runs; ++r) {
        CEchoEffect echo;
        CHallEffect hall;
        CEqualizerEffect eq;
        CEnhancerEffect enh;
        IAudioEffect* chain[] = {&echo, &hall, &eq, &enh};
        for (IAudioEffect* e : chain)
            e->SetFormat(rate, 2);
        for (int b = 0; b < CEqualizerEffect::kBands; ++b)
            eq.SetParameter(b, static_cast<float>((b % 5) * 3 - 6 + 1));
        std::vector<float> s = sound;
        const double start = cpuSeconds();
        // Blocks as the render engine hands them on.
        constexpr int kBlock = 4800;
        for (int done = 0; done < frames; done += kBlock)
            for (IAudioEffect* e : chain)
                e->Process(s.data() + static_cast<std::size_t>(done) * 2,
                           std::min(kBlock, frames - done));
        ours.push_back(cpuSeconds() - start);
    }
    const double oursMedian = bench::Median(ours);
    std::printf("Effekte (Echo, Hall, Equalizer, Optimierung), %.0f s Stereo bei %d Hz:\n", seconds,
                rate);
    std::printf("  eigene Effekte: %.3f s Rechenzeit, %.0fx schneller als Echtzeit (Ziel 50x)\n",
                oursMedian, seconds / oursMedian);

    char dir[] = "/tmp/bench_effects_XXXXXX";
    if (!mkdtemp(dir))
        return 2;
    const std::string in = std::string(dir) + "/ton.wav";
    const std::string out = std::string(dir) + "/aus.wav";
    if (!WriteWav(in, sound, rate))
        return 2;
    std::string filters = "aecho=1:0.5:250:0.4";
    const char* freqs[] = {"31",   "62",   "125",  "250",  "500",
                           "1000", "2000", "4000", "8000", "16000"};
    for (int b = 0; b < 10; ++b)
        filters += std::string(",equalizer=f=") + freqs[b] +
                   ":t=o:w=1:g=" + std::to_string((b % 5) * 3 - 6 + 1);
    filters += ",aexciter,acompressor";
    std::vector<double> theirs;
    for (int r = 0; r < runs; ++r) {
        const bench::Measure m =
            bench::RunChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1",
                             "-filter_threads", "1", "-y", "-i", in, "-af", filters, out},
                            true);
        if (m.status != 0) {
            std::printf("  ffmpeg: nicht ausführbar (Status %d)\n", m.status);
            theirs.clear();
            break;
        }
        theirs.push_back(m.seconds);
    }
    if (!theirs.empty()) {
        const double t = bench::Median(theirs);
        std::printf("  ffmpeg (aecho, 10x equalizer, aexciter, acompressor): %.3f s, %.0fx "
                    "schneller als Echtzeit\n",
                    t, seconds / t);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    return oursMedian * 50 <= seconds ? 0 : 1;
}
