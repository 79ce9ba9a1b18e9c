/*
 * Builds the standard track list: one 120-pixel video track, then six 60-pixel audio tracks
 * numbered 1 to 6.
 */
#include "EditorModel.h"

namespace zevlo::cutbay {

std::vector<TrackInfo> StandardTracks(const QString& videoName, const QString& audioNamePattern) {
    std::vector<TrackInfo> tracks;
    tracks.push_back({videoName, 120, TrackKind::Video});
    for (int i = 1; i <= 6; ++i) {
        QString name = audioNamePattern;
        // Every "%d" in the pattern becomes the number, so "A%d" gives "A1" up to "A6".
        name.replace(QStringLiteral("%d"), QString::number(i));
        tracks.push_back({name, 60, TrackKind::Audio});
    }
    return tracks;
}

} // namespace zevlo::cutbay
