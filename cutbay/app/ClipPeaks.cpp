/*
 * Measures the peaks of decoded sound per block of time and keeps them per file name, measuring
 * again only when the sound behind a name changes.
 */
#include "cutbay/app/ClipPeaks.h"

#include <algorithm>
#include <cstdlib>

namespace zevlo::cutbay {

SourcePeaks PeaksOfSamples(const std::vector<std::int16_t>& samples, int sampleRate, int channels,
                           std::int64_t blockLength) {
    SourcePeaks out;
    // A length of at least 1 keeps block starts moving forward; with 0 every block would start at
    // frame 0 and the loop would never end.
    out.blockLength = std::max<std::int64_t>(blockLength, 1);
    if (sampleRate <= 0 || channels <= 0)
        return out;
    // Samples after the last whole frame are ignored, and empty sound yields no peaks.
    const auto frames = static_cast<std::int64_t>(samples.size()) / channels;
    // Frames per block, rounded so that blocks never drift from the time
    // they stand for.
    const auto blockStart = [&](std::int64_t block) {
        // Each boundary is computed from block 0, so rounding never adds up. With blocks of a
        // hundredth of a second at 22050 Hz the starts are 0, 220, 441 and 661, so blocks of 220
        // and 221 frames alternate.
        return block * out.blockLength * sampleRate / kUnitsPerSecond;
    };
    for (std::int64_t block = 0;; ++block) {
        const std::int64_t from = blockStart(block);
        if (from >= frames)
            break;
        const std::int64_t to = std::min(blockStart(block + 1), frames);
        int peak = 0;
        for (std::int64_t i = from * channels; i < to * channels; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)])));
        // The clamp holds -32768, whose absolute value is 32768, to 1.0.
        out.peaks.push_back(std::min(static_cast<float>(peak) / 32767.0f, 1.0f));
    }
    return out;
}

void CClipPeaks::Learn(const QString& fileName, const std::shared_ptr<edit::ITimelineClip>& clip) {
    const auto audio = std::dynamic_pointer_cast<edit::IAudioClip>(clip);
    const auto buffer = audio ? audio->GetBuffer() : nullptr;
    const auto samples = buffer ? buffer->Samples() : nullptr;
    if (!samples)
        return;
    auto it = entries_.find(fileName);
    // The weak pointer does not keep the sound alive; once that sound is freed, or another sound
    // comes under the name, the peaks are made anew.
    if (it != entries_.end() && it->second.samples.lock() == samples)
        return;
    std::int32_t rate = 0;
    std::int16_t channels = 0, bits = 0;
    if (FAILED(buffer->GetFormat(rate, channels, bits)))
        return;
    entries_[fileName] = Entry{samples, PeaksOfSamples(*samples, rate, channels)};
}

const SourcePeaks* CClipPeaks::For(const QString& fileName) const {
    const auto it = entries_.find(fileName);
    return it == entries_.end() ? nullptr : &it->second.peaks;
}

} // namespace zevlo::cutbay
