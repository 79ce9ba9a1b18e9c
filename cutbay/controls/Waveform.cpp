/*
 * Renders a clip's peak data into a transparent image, one vertical line per pixel column,
 * mirrored around the middle row. MakeWaveformProvider wraps this for the editor: it looks up the
 * peaks by the clip's file name.
 */
#include "Waveform.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zevlo::cutbay {

QImage WaveformPicture(const SourcePeaks& source, std::int64_t mediaStart, std::int64_t mediaStop,
                       const QSize& size, const QColor& colour) {
    // Each of these cases returns a null image: an empty size, no peaks, a non-positive block
    // length, or an empty or reversed media range.
    if (size.isEmpty() || source.peaks.empty() || source.blockLength <= 0 ||
        mediaStop <= mediaStart)
        return {};
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(colour);
    const auto blocks = static_cast<std::int64_t>(source.peaks.size());
    const double unitsPerPixel = static_cast<double>(mediaStop - mediaStart) / size.width();
    const int middle = size.height() / 2;
    for (int x = 0; x < size.width(); ++x) {
        // The blocks under this column; at least one when zoomed in far.
        const auto from = static_cast<std::int64_t>(
            std::floor((static_cast<double>(mediaStart) + x * unitsPerPixel) / source.blockLength));
        // Example: blocks of 100,000 units and a clip from 0 to 1,000,000 over 40 pixels give
        // 25,000 units per column. Column 0 spans blocks floor(0) to ceil(0.25), that is, block 0
        // only.
        auto to = static_cast<std::int64_t>(std::ceil(
            (static_cast<double>(mediaStart) + (x + 1) * unitsPerPixel) / source.blockLength));
        // When a column edge lands exactly on a block boundary while zoomed in, ceil equals floor;
        // this keeps at least one block per column.
        to = std::max(to, from + 1);
        float peak = 0.0f;
        // Block indices before 0 or past the last peak are skipped, so columns beyond the source's
        // end stay at 0 and draw nothing.
        for (std::int64_t b = std::max<std::int64_t>(from, 0); b < std::min(to, blocks); ++b)
            peak = std::max(peak, std::abs(source.peaks[static_cast<std::size_t>(b)]));
        peak = std::min(peak, 1.0f);
        // Example: peak 0.5 and height 41 give half = lround(0.5 * 20) = 10, a line from row 10 to
        // row 30.
        const int half = static_cast<int>(std::lround(peak * (size.height() / 2)));
        if (half > 0)
            p.drawLine(x, middle - half, x, std::min(middle + half, size.height() - 1));
    }
    return picture;
}

ClipPictureProvider
MakeWaveformProvider(std::function<const SourcePeaks*(const QString& path)> peaksFor,
                     QColor colour) {
    return [peaksFor = std::move(peaksFor), colour](const ClipInfo& clip, const QSize& size) {
        // Video clips, and files whose peaks are unknown, get a null image.
        if (clip.kind != TrackKind::Audio)
            return QImage();
        const SourcePeaks* peaks = peaksFor(clip.fileName);
        if (!peaks)
            return QImage();
        return WaveformPicture(*peaks, clip.mediaStart, clip.mediaStop, size, colour);
    };
}

} // namespace zevlo::cutbay
