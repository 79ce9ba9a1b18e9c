#include "MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace zevlo::test {

namespace {
double rational(const QString& text) {
    const auto parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0)
        return text.toDouble();
    return parts[0].toDouble() / parts[1].toDouble();
}
} // namespace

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
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), args);
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitStatus() != QProcess::NormalExit ||
        ffprobe.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    if (!root.contains(QStringLiteral("format")))
        return std::nullopt;
    ProbedFile file;
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    file.formatName = format.value(QStringLiteral("format_name")).toString();
    file.duration = format.value(QStringLiteral("duration")).toString().toDouble();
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
        if (o.contains(QStringLiteral("nb_read_frames")))
            s.framesRead = o.value(QStringLiteral("nb_read_frames")).toString().toInt();
        file.streams.push_back(s);
    }
    return file;
}

} // namespace zevlo::test
