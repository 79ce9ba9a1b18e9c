#pragma once
// The sample-media generator, usable as a library by tests and benchmarks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zevlo::tools {

struct GeneratorOptions {
    std::string output;
    std::string container; // empty: from the extension
    std::string vcodec;    // empty: default for the container
    std::string acodec;    // empty: default for the container
    int width = 320;
    int height = 240;
    int rateNum = 25;
    int rateDen = 1;
    double duration = 2.0;
    int channels = 2;
    int sampleRate = 48000;
    int videoKbps = 1000;
    int audioKbps = 128;
    double toneHz = 440.0;
    // The frame's number as a bar code across the top of the picture.
    bool frameCounter = false;
    // A click at each whole second of the sound (the tone quieter between).
    bool clicks = false;
    bool quiet = false;
};

bool ParseGeneratorArgs(int argc, char** argv, GeneratorOptions& opt, std::string& error);
bool GenerateMedia(GeneratorOptions opt, std::string& error);

// The frame counter: kCounterBits cells side by side across the full width
// of a strip at the top (an eighth of the height, at least 16 lines), the
// most significant bit on the left, white for 1 and black for 0. It reads
// back from any scaled copy of the picture.
constexpr int kCounterBits = 16;
// The number in a picture, given its luma (0-255) at a point; -1 when a
// cell is neither clearly white nor clearly black (no counter there).
int ReadFrameCounter(const std::function<int(int x, int y)>& lumaAt, int width, int height);
// The same over a plane of 8-bit luma (a decoded frame's first plane).
int ReadFrameCounter(const std::uint8_t* luma, int linesize, int width, int height);

// The clicks: each whole second, 10 ms of a 2 kHz cosine at 0.9 of full
// scale; between them the tone at 0.1.
constexpr double kClickSeconds = 0.010;
// Where clicks begin in mono sound (full scale 1.0): sample indices of the
// first loud sample after a quiet stretch of at least 0.3 s.
std::vector<std::int64_t> FindClicks(const float* samples, std::int64_t count, int sampleRate);

} // namespace zevlo::tools
