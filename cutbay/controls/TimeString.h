#pragma once
// Cutbay's formatter for time positions: a 64-bit position in units of a
// time base (a sample rate, or 10000000 for 100-nanosecond units) becomes
// text in one of six modes.

#include <cstdint>
#include <string>

#include <QString>

namespace zevlo::cutbay {

class CTimeString : public std::string {
public:
    enum Mode : std::int32_t {
        HoursMinutesSecondsMillis = 0, // "01:02:03:500"
        MinutesSecondsMillis = 1,      // "62m 03s:500"
        BarsBeats = 2,                 // "2:2:500" (bar, beat, thousandths of a beat)
        HoursMinutesSecondsFrames = 3, // "00:00:01:01" (25 frames a second)
        Units = 4,                     // "1 234 567"
        Milliseconds = 5,              // "3723500 ms"
    };

    CTimeString() = default;

    void Set(std::int32_t mode, std::int64_t unitsPerSecond, std::int64_t beatsPerBar,
             std::int64_t beatLength);
    void Copy(const CTimeString& other);

    // Formats the position into this string and answers it. A time base,
    // beat length or bar length that is not positive formats as an empty
    // string, as does an unknown mode.
    const std::string& Format(std::int64_t position);

    QString ToQString() const { return QString::fromStdString(*this); }

    std::int32_t mode() const { return mode_; }
    std::int64_t beatsPerBar() const { return beatsPerBar_; }
    std::int64_t beatLength() const { return beatLength_; }
    std::int64_t unitsPerSecond() const { return unitsPerSecond_; }

private:
    std::int32_t mode_ = 0;
    std::int64_t beatsPerBar_ = 4;
    std::int64_t beatLength_ = 5000000; // half a second in 100-nanosecond units
    std::int64_t unitsPerSecond_ = 10000000;
};

} // namespace zevlo::cutbay
