#pragma once
// Audio CD images for tests and benchmarks: a CUE sheet and its BIN file of
// raw 2352-byte sectors (44.1 kHz, little-endian 16-bit stereo), each track
// a tone of its own frequency and length.

#include <cstdint>
#include <string>
#include <vector>

namespace zevlo::tools {

struct CdImageTrack {
    std::int32_t sectors = 75; // 1/75 second each
    double toneHz = 440.0;     // 0: silence (stored as a hole in the file)
};

struct CdImageOptions {
    std::string cuePath; // the BIN file is written beside it, same name, ".bin"
    std::vector<CdImageTrack> tracks;
    std::string title; // CD-Text title of the disc; empty: none
};

// Seconds to whole sectors, rounded down (a track's length on the disc).
std::int32_t SecondsToSectors(double seconds);

// The sample (left, right) of a track at frame n, as the generator writes it.
void CdToneSample(double toneHz, std::int64_t n, std::int16_t& left, std::int16_t& right);

bool GenerateCdImage(const CdImageOptions& opt, std::string& error);

} // namespace zevlo::tools
