#pragma once
// The plain picture of a project that the editing controls draw: tracks with
// a name, a height and a kind, and clips with their timeline and media times.
// The view fills it from the document; the controls never touch a document.
// All times are 64-bit in 100-nanosecond units.

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace zevlo::cutbay {

inline constexpr std::int64_t kUnitsPerSecond = 10000000;

enum class TrackKind { Video, Audio };

struct TrackInfo {
    QString name;
    int height = 60;
    TrackKind kind = TrackKind::Audio;
    float level = 1.0f; // factor on the track's sound (the rack's slider)
};

struct ClipInfo {
    std::int64_t handle = 0; // given by whoever fills the model; unique
    int track = 0;
    std::int64_t start = 0; // on the timeline
    std::int64_t stop = 0;
    std::int64_t mediaStart = 0; // within the source
    std::int64_t mediaStop = 0;
    std::int64_t mediaLength = 0; // length of the source, 0 when unknown
    QString fileName;             // path of the source
    TrackKind kind = TrackKind::Video;
};

// The seven tracks of a project: one video track (120 pixels) and six audio
// tracks (60 pixels); audioNamePattern holds "%d" for the track's number.
std::vector<TrackInfo> StandardTracks(const QString& videoName, const QString& audioNamePattern);

// Draws the inside of a clip (film strip, wave form) into a picture of the
// given size; an empty picture leaves the plain clip.
using ClipPictureProvider = std::function<QImage(const ClipInfo&, const QSize&)>;

} // namespace zevlo::cutbay
