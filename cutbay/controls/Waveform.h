#pragma once
// Wave-form pictures for audio clips. A source is described by its peaks:
// the largest absolute sample value (0..1) of each block of a fixed length,
// from the source's beginning. The picture shows the part of the source
// between the clip's media start and stop.

#include "cutbay/controls/EditorModel.h"

#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <vector>

namespace zevlo::cutbay {

struct SourcePeaks {
    std::vector<float> peaks;
    std::int64_t blockLength = kUnitsPerSecond / 100; // time of one block
};

QImage WaveformPicture(const SourcePeaks& source, std::int64_t mediaStart, std::int64_t mediaStop,
                       const QSize& size, const QColor& colour);

// A picture provider for the editor that draws the wave form of audio clips
// whose peaks peaksFor knows (it answers null for others) and nothing for
// video clips.
ClipPictureProvider
MakeWaveformProvider(std::function<const SourcePeaks*(const QString& path)> peaksFor,
                     QColor colour = QColor(210, 240, 210));

} // namespace zevlo::cutbay
