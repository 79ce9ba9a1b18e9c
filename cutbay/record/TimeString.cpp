/*
 * Turns a position counted in units into text in one of six forms, using the units per second and,
 * for bars, the beat length and beats per bar stored by Set. The text is written into the object
 * itself, which is a QString, and a reference to it is returned, so each Format call replaces the
 * previous text.
 */
#include "cutbay/record/TimeString.h"

#include <cstdio>

namespace zevlo::cutbay {

void CTimeString::Set(int mode, std::int64_t unitsPerSecond, std::int64_t beatsPerBar,
                      std::int64_t beatLength) {
    mode_ = mode;
    unitsPerSecond_ = unitsPerSecond;
    beatsPerBar_ = beatsPerBar;
    beatLength_ = beatLength;
}

void CTimeString::CopyFrom(const CTimeString& other) {
    mode_ = other.mode_;
    unitsPerSecond_ = other.unitsPerSecond_;
    beatsPerBar_ = other.beatsPerBar_;
    beatLength_ = other.beatLength_;
}

const QString& CTimeString::Format(std::int64_t position) {
    char text[96] = {};
    const long long t = position;
    const long long R = unitsPerSecond_;
    const long long beat = beatLength_;
    const long long bar = beatsPerBar_;
    // A zero base (or beat) would divide by zero: nothing to show.
    const bool needsRate = mode_ != 2 && mode_ != 4;
    // Bars (mode 2) need a positive beat length and beats per bar, modes 2 and 4 need no rate, and
    // every other mode divides by the units per second.
    if ((needsRate && R <= 0) || (mode_ == 2 && (beatLength_ <= 0 || beatsPerBar_ <= 0))) {
        clear();
        return *this;
    }
    // Milliseconds within the second: mode 0 with 44100 units per second and t = 2712150 (61.5 s)
    // gives 00:01:01:500.
    const long long ms = needsRate ? (t * 1000 / R) % 1000 : 0;
    switch (mode_) {
    case 0:
        std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld:%.3lld", t / (R * 3600),
                      (t / (R * 60)) % 60, (t / R) % 60, ms);
        break;
    case 1:
        std::snprintf(text, sizeof text, "%lldm %.2llds:%.3lld", t / (R * 60), (t / R) % 60, ms);
        break;
    case 2:
        // Bars and beats count from 1: with beat length 10 and 4 beats per bar, t = 45 gives bar
        // 2, beat 1 and 500 thousandths, shown as 2:1:500.
        std::snprintf(text, sizeof text, "%lld:%.1lld:%.3lld", t / (beat * bar) + 1,
                      (t / beat) % bar + 1, (t * 1000 / beat) % 1000);
        break;
    case 3:
        // The last field counts 25 frames per second: half a second gives frame 12.
        std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld:%.2lld", t / (R * 3600),
                      (t / (R * 60)) % 60, (t / R) % 60, (t * 25 / R) % 25);
        break;
    case 4: {
        const QString digits = QString::number(static_cast<std::int32_t>(t));
        QString out;
        const qsizetype n = digits.size();
        // Digits are grouped from the right: 1234567 becomes "1 234 567", since a space goes
        // before each digit that has a multiple of three digits after it.
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                out += QLatin1Char(' ');
            out += digits[i];
        }
        QString::operator=(out);
        return *this;
    }
    case 5:
        std::snprintf(text, sizeof text, "%d ms", static_cast<std::int32_t>(t * 1000 / R));
        break;
    default:
        clear();
        return *this;
    }
    QString::operator=(QString::fromLatin1(text));
    return *this;
}

} // namespace zevlo::cutbay
