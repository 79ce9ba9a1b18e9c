#pragma once
// What the media benchmarks share: clips of the four kinds of file users
// keep most, made by the sample generator, and ffprobe run once on a file
// as a user would.

#include "tools/mediagen/MediaGenerator.h"

#include <QProcess>
#include <QString>

#include <cstdio>

namespace zevlo::bench {

// Kind 0 to 3 (taken modulo 4): MPEG-4/MP3 AVI, H.264/AAC MP4, MPEG-2/MP2
// MPEG-PS, WMV2/WMA2 ASF; three seconds each.
inline const char* ClipExtension(int kind) {
    static const char* const kExtensions[] = {"avi", "mp4", "mpg", "wmv"};
    return kExtensions[kind % 4];
}

// Writes the clip to path; says why on failure.
inline bool MakeClip(const QString& path, int kind) {
    static const char* const kCodecs[][2] = {
        {"mpeg4", "mp3"}, {"h264", "aac"}, {"mpeg2", "mp2"}, {"wmv2", "wma2"}};
    tools::GeneratorOptions opt;
    opt.output = path.toStdString();
    opt.vcodec = kCodecs[kind % 4][0];
    opt.acodec = kCodecs[kind % 4][1];
    opt.duration = 3;
    opt.quiet = true;
    std::string error;
    if (tools::GenerateMedia(opt, error))
        return true;
    std::fprintf(stderr, "cannot make clip: %s\n", error.c_str());
    return false;
}

// Reads the file's format and streams with ffprobe, as a user would.
inline void RunFfprobe(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), path});
    ffprobe.waitForFinished(30000);
    ffprobe.readAllStandardOutput();
}

} // namespace zevlo::bench
