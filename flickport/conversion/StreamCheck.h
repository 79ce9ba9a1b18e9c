#pragma once
// What a media file on disk really holds, read with FFmpeg independently of
// the graph that wrote or reads it: the finished conversion is checked
// against what its handler promised, and the source's declared length
// against what was converted.

#include <QString>

namespace zevlo {

struct FileStreams {
    bool readable = false; // FFmpeg recognised and opened the file
    bool video = false;    // a picture stream holding data
    bool audio = false;    // a sound stream holding data
    double duration = -1;  // seconds of the whole file; -1 unknown
    // Seconds of the first sound stream as its header declares; -1 unknown.
    double audioDuration = -1;
    // The length is a guess from the bitrate (no index or header says it).
    bool durationGuessed = false;
    // Seconds missing from the end of the file by its own header, where
    // FFmpeg takes the bytes present for the whole (a Wave data chunk longer
    // than the file, an ASF file shorter than its header says); 0 when the
    // file is whole, -1 when no such header tells.
    double headerShortfall = -1;
};

// readPackets: look for at least one packet of each kind (a stream that a
// header announces but that holds nothing does not count); otherwise only
// the headers are read.
FileStreams ProbeFileStreams(const QString& path, bool readPackets);

} // namespace zevlo
