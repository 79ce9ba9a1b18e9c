#pragma once
// Positions as text: hours:minutes:seconds:milliseconds and the editor's
// other forms, from a count of units and the units per second.

#include <QString>

#include <cstdint>

namespace zevlo::cutbay {

class CTimeString : public QString {
public:
    // 0 "hh:mm:ss:mmm", 1 "Mm SSs:mmm", 2 bars "bar:beat:thousandths",
    // 3 "hh:mm:ss:ff" (25 frames), 4 the units grouped by thousands,
    // 5 "N ms".
    void Set(int mode, std::int64_t unitsPerSecond, std::int64_t beatsPerBar = 4,
             std::int64_t beatLength = 1);
    void CopyFrom(const CTimeString& other);
    // Formats t into this string (empty for an unknown mode or a zero base).
    const QString& Format(std::int64_t t);

    int mode() const { return mode_; }

private:
    int mode_ = 0;
    std::int64_t beatsPerBar_ = 4;
    std::int64_t beatLength_ = 1;
    std::int64_t unitsPerSecond_ = 10000000;
};

} // namespace zevlo::cutbay
