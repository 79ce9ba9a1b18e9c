/*
 * Writes a test audio CD image: a BIN file of raw little-endian 16-bit stereo sectors, and a CUE
 * sheet that names that BIN file and gives each track's start as minutes:seconds:frames.
 * GenerateCdImage walks the tracks with one running sector count. That count is both the BIN write
 * position and each track's INDEX 01 time. Tone tracks are filled from CdToneSample, and silent
 * ones by extending the file. The CUE file is written only after the BIN file closes without
 * error.
 */
#include "CdImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace zevlo::tools {

namespace {

constexpr int kSectorBytes = 2352;
// Four bytes per stereo frame gives 588 frames per sector, which at 75 sectors a second is 44100
// frames a second.
constexpr int kFramesPerSector = kSectorBytes / 4;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Uses 75 sectors a second and 4500 a minute, so sector 4501 gives 01:00:01.
std::string msf(std::int64_t sector) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(sector / 4500),
                  static_cast<long long>(sector / 75 % 60), static_cast<long long>(sector % 75));
    return buf;
}

} // namespace

std::int32_t SecondsToSectors(double seconds) {
    // The small epsilon stops a product that floating-point error puts just under a whole number
    // from losing a sector; 0.1 s gives 7.5, so 7.
    return static_cast<std::int32_t>(std::floor(seconds * 75.0 + 1e-9));
}

void CdToneSample(double toneHz, std::int64_t n, std::int16_t& left, std::int16_t& right) {
    if (toneHz <= 0) {
        left = right = 0;
        return;
    }
    const double phase = 2.0 * M_PI * toneHz * static_cast<double>(n) / 44100.0;
    left = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(phase)));
    // The right channel a quarter turn later, so swapped channels show.
    right = static_cast<std::int16_t>(std::lround(12000.0 * std::cos(phase)));
}

bool GenerateCdImage(const CdImageOptions& opt, std::string& error) {
    if (opt.tracks.empty() || opt.tracks.size() > 99) {
        error = "an audio CD holds 1 to 99 tracks";
        return false;
    }
    const auto dot = opt.cuePath.find_last_of('.');
    const auto slash = opt.cuePath.find_last_of('/');
    // The dot counts as an extension only when it comes after the last slash: "out/disc.cue" gives
    // "out/disc", while "out.d/disc" stays whole.
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? opt.cuePath.substr(0, dot)
                                 : opt.cuePath;
    const std::string binPath = base + ".bin";
    // The name is taken without its directory, because the CUE sheet refers to a BIN file in the
    // same directory.
    const std::string binName = slash == std::string::npos ? binPath : binPath.substr(slash + 1);

    std::unique_ptr<std::FILE, FileCloser> bin(std::fopen(binPath.c_str(), "wb"));
    if (!bin) {
        error = "cannot write " + binPath;
        return false;
    }
    std::string cue;
    if (!opt.title.empty())
        cue += "TITLE \"" + opt.title + "\"\n";
    cue += "FILE \"" + binName + "\" BINARY\n";
    std::int64_t sector = 0;
    std::vector<unsigned char> buf;
    for (std::size_t t = 0; t < opt.tracks.size(); ++t) {
        const CdImageTrack& track = opt.tracks[t];
        if (track.sectors <= 0) {
            error = "a track needs at least one sector";
            return false;
        }
        char head[64];
        std::snprintf(head, sizeof head, "  TRACK %02zu AUDIO\n", t + 1);
        cue += head;
        cue += "    INDEX 01 " + msf(sector) + "\n";
        if (track.toneHz <= 0) {
            // Silence: a hole, so long silent tracks cost no disk space.
            std::fflush(bin.get());
            const std::int64_t end = (sector + track.sectors) * kSectorBytes;
            if (std::fseek(bin.get(), static_cast<long>(end), SEEK_SET) != 0 ||
                ::ftruncate(fileno(bin.get()), static_cast<off_t>(end)) != 0) {
                error = "cannot write " + binPath;
                return false;
            }
        } else {
            // Chunks of 75 sectors; samples count from the track's start.
            std::int64_t n = 0;
            for (std::int32_t done = 0; done < track.sectors;) {
                // Writing at most 75 sectors at a time (176400 bytes, one second) keeps the buffer
                // small for any track length.
                const std::int32_t chunk = std::min<std::int32_t>(75, track.sectors - done);
                buf.resize(static_cast<std::size_t>(chunk) * kSectorBytes);
                for (std::int64_t i = 0; i < std::int64_t(chunk) * kFramesPerSector; ++i, ++n) {
                    std::int16_t l, r;
                    CdToneSample(track.toneHz, n, l, r);
                    unsigned char* p = buf.data() + i * 4;
                    p[0] = static_cast<unsigned char>(l & 0xff);
                    p[1] = static_cast<unsigned char>((l >> 8) & 0xff);
                    p[2] = static_cast<unsigned char>(r & 0xff);
                    p[3] = static_cast<unsigned char>((r >> 8) & 0xff);
                }
                if (std::fwrite(buf.data(), 1, buf.size(), bin.get()) != buf.size()) {
                    error = "cannot write " + binPath;
                    return false;
                }
                done += chunk;
            }
        }
        sector += track.sectors;
    }
    // The file is closed here rather than by the deleter, so that a failed close, which can lose
    // buffered data, is reported.
    if (std::fclose(bin.release()) != 0) {
        error = "cannot write " + binPath;
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(opt.cuePath.c_str(), "wb"));
    if (!out || std::fwrite(cue.data(), 1, cue.size(), out.get()) != cue.size()) {
        error = "cannot write " + opt.cuePath;
        return false;
    }
    return true;
}

} // namespace zevlo::tools
