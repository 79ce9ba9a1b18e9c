#pragma once
// ffprobe as an independent oracle: what a media file really holds,
// read without any of our own code.

#include <QString>

#include <optional>
#include <vector>

namespace zevlo::test {

struct ProbedStream {
    QString type;  // "video" or "audio"
    QString codec; // ffprobe's codec_name
    QString profile;
    int level = 0;
    int width = 0;
    int height = 0;
    QString frameRate; // r_frame_rate as "num/den"
    double frameRateValue = 0;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
    int bitRate = 0;     // bit/s, ffprobe's bit_rate (0 when it gives none)
    int framesRead = -1; // decoded frames, with countFrames only
};

struct ProbedFile {
    QString formatName; // ffprobe's format_name
    double duration = 0;
    double startTime = 0; // the earliest packet, before 0 for a priming one
    std::vector<ProbedStream> streams;

    const ProbedStream* stream(const QString& type) const;
};

// Nothing when ffprobe cannot read the file. countFrames decodes the whole
// file to count its frames (slower, exact).
std::optional<ProbedFile> Probe(const QString& path, bool countFrames = false);

} // namespace zevlo::test

namespace zevlo::test {

// How much picture and sound a file really holds, found by decoding it:
// the sound's samples over its rate, and the time from the first picture to
// the end of the last (its start plus the mean picture spacing). Negative
// when the file has no such stream.
struct DecodedLengths {
    double audioSeconds = -1;
    double videoSeconds = -1;
    int videoFrames = 0;
};
std::optional<DecodedLengths> MeasureLengths(const QString& path);

} // namespace zevlo::test
