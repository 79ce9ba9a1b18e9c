/*
 * Runs ffprobe and turns its JSON into plain structs. Probe() reads container and per-stream
 * fields, and can decode every frame to count them. MeasureLengths() lists every decoded frame to
 * total the sound's samples and span the pictures' times. Both go through RunTool and return
 * nothing when ffprobe fails; rational() turns ffprobe's "num/den" rates into numbers.
 */
#include "MediaProbe.h"

#include "ProcessHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace zevlo::test {

namespace {
double rational(const QString& text) {
    const auto parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return text.toDouble();
    return parts[0].toDouble() / parts[1].toDouble();
}
} // namespace

// The first stream of the type, or nullptr when the file has none.
const ProbedStream* ProbedFile::stream(const QString& type) const {
    for (const auto& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

std::optional<ProbedFile> Probe(const QString& path, bool countFrames) {
    QStringList args = {
        QStringLiteral("-v"),   QStringLiteral("error"),        QStringLiteral("-print_format"),
        QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams")};
    if (countFrames)
        args << QStringLiteral("-count_frames");
    args << path;
    const ToolRun ffprobe = RunTool(QStringLiteral("ffprobe"), args, 60000);
    if (!ffprobe.ok())
        return std::nullopt;
    // Unparsable output gives an empty object, which the missing "format" check then rejects.
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.out).object();
    if (!root.contains(QStringLiteral("format")))
        return std::nullopt;
    ProbedFile file;
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    file.formatName = format.value(QStringLiteral("format_name")).toString();
    // ffprobe writes durations, rates and bit rates as JSON strings, hence toString() first;
    // absent fields read as 0 or empty.
    file.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    file.startTime = format.value(QStringLiteral("start_time")).toString().toDouble();
    for (const auto& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = v.toObject();
        ProbedStream s;
        s.type = o.value(QStringLiteral("codec_type")).toString();
        s.codec = o.value(QStringLiteral("codec_name")).toString();
        s.profile = o.value(QStringLiteral("profile")).toString();
        s.level = o.value(QStringLiteral("level")).toInt();
        s.width = o.value(QStringLiteral("width")).toInt();
        s.height = o.value(QStringLiteral("height")).toInt();
        s.frameRate = o.value(QStringLiteral("r_frame_rate")).toString();
        s.frameRateValue = rational(s.frameRate);
        s.sampleRate = o.value(QStringLiteral("sample_rate")).toString().toInt();
        s.channels = o.value(QStringLiteral("channels")).toInt();
        s.duration = o.value(QStringLiteral("duration")).toString().toDouble();
        s.bitRate = o.value(QStringLiteral("bit_rate")).toString().toInt();
        // Present only when -count_frames was passed; otherwise framesRead stays -1.
        if (o.contains(QStringLiteral("nb_read_frames")))
            s.framesRead = o.value(QStringLiteral("nb_read_frames")).toString().toInt();
        file.streams.push_back(s);
    }
    return file;
}

} // namespace zevlo::test

namespace zevlo::test {

std::optional<DecodedLengths> MeasureLengths(const QString& path) {
    const ToolRun ffprobe =
        RunTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                 QStringLiteral("json"), QStringLiteral("-show_entries"),
                 QStringLiteral("frame=media_type,nb_samples,best_effort_timestamp_time:"
                                "stream=codec_type,sample_rate,avg_frame_rate"),
                 path},
                120000);
    if (!ffprobe.ok())
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.out).object();
    DecodedLengths lengths;
    double rate = 0; // of the first sound stream; frames do not name their rate
    double videoRate = 0;
    for (const auto& v : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString type = o.value(QStringLiteral("codec_type")).toString();
        // Only the first stream of each kind sets a rate; later streams of that kind are ignored.
        if (rate == 0 && type == QLatin1String("audio"))
            rate = o.value(QStringLiteral("sample_rate")).toString().toDouble();
        if (videoRate == 0 && type == QLatin1String("video"))
            videoRate = rational(o.value(QStringLiteral("avg_frame_rate")).toString());
    }
    double samples = 0;
    double first = -1, last = -1;
    bool untimed = false;
    for (const auto& v : root.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString type = o.value(QStringLiteral("media_type")).toString();
        if (type == QLatin1String("audio")) {
            // With no audio rate the frames add nothing, so audioSeconds becomes 0 rather than
            // staying -1. At 48000 Hz, each 1024-sample frame adds about 0.0213 s.
            if (rate > 0)
                samples += o.value(QStringLiteral("nb_samples")).toDouble() / rate;
            lengths.audioSeconds = samples;
        } else if (type == QLatin1String("video")) {
            ++lengths.videoFrames;
            const QJsonValue t = o.value(QStringLiteral("best_effort_timestamp_time"));
            // A frame without a usable time marks the pictures as untimed, but it is still
            // counted.
            if (!t.isString() || t.toString() == QLatin1String("N/A")) {
                untimed = true;
            } else {
                const double time = t.toString().toDouble();
                first = first < 0 ? time : std::min(first, time);
                last = std::max(last, time);
            }
        }
    }
    // Untimed: 100 frames at 25 fps give 4 s. Otherwise the span is stretched by one mean spacing:
    // frames at 0, 0.04, 0.08 and 0.12 give 0.12 × 4 / 3 = 0.16 s. A single timed frame, or none,
    // leaves videoSeconds at -1.
    if (untimed && videoRate > 0) // pictures without times: count them
        lengths.videoSeconds = lengths.videoFrames / videoRate;
    else if (lengths.videoFrames > 1 && first >= 0)
        lengths.videoSeconds =
            (last - first) * lengths.videoFrames / static_cast<double>(lengths.videoFrames - 1);
    return lengths;
}

} // namespace zevlo::test
