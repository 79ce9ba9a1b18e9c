#pragma once
// The wave forms the editor draws on sound clips: the peaks of each clip's
// decoded sound, made once per sound and looked up by the clip's file name.

#include "cutbay/controls/Waveform.h"
#include "editlib/EditingLibrary.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zevlo::cutbay {

// Peaks of interleaved 16-bit sound: per block of blockLength, the largest
// absolute sample of any channel, 1.0 for full scale.
SourcePeaks PeaksOfSamples(const std::vector<std::int16_t>& samples, int sampleRate, int channels,
                           std::int64_t blockLength = kUnitsPerSecond / 100);

class CClipPeaks {
public:
    // Takes note of a clip's sound under its file name (a clip without
    // decoded sound is passed over). A sound already known is not measured
    // again.
    void Learn(const QString& fileName, const std::shared_ptr<edit::ITimelineClip>& clip);
    // Null when no sound is known under the name.
    const SourcePeaks* For(const QString& fileName) const;

private:
    struct Entry {
        std::weak_ptr<const std::vector<std::int16_t>> samples; // the sound measured
        SourcePeaks peaks;
    };
    std::map<QString, Entry> entries_;
};

} // namespace zevlo::cutbay
