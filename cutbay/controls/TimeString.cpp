#include "TimeString.h"

#include <cstdio>

namespace zevlo::cutbay {

namespace {

// t * factor / divisor, truncating, without overflowing on the way for
// positions far out on the timeline.
std::int64_t Scaled(std::int64_t t, std::int64_t factor, std::int64_t divisor) {
    // (q*d + m)*f/d = q*f + m*f/d, and m*f stays small; both parts truncate
    // towards zero with the same sign as t.
    return (t / divisor) * factor + (t % divisor) * factor / divisor;
}

// The low 32 bits of a value, read as a signed number.
int Low32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// A blank before every group of three digits counted from the right. The
// sign stays next to its digits.
std::string GroupDigits(const std::string& digits) {
    const std::size_t first = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    std::string out = digits.substr(0, first);
    const std::size_t count = digits.size() - first;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            out += ' ';
        out += digits[first + i];
    }
    return out;
}

} // namespace

void CTimeString::Set(std::int32_t mode, std::int64_t unitsPerSecond, std::int64_t beatsPerBar,
                      std::int64_t beatLength) {
    mode_ = mode;
    unitsPerSecond_ = unitsPerSecond;
    beatsPerBar_ = beatsPerBar;
    beatLength_ = beatLength;
}

void CTimeString::Copy(const CTimeString& other) {
    mode_ = other.mode_;
    unitsPerSecond_ = other.unitsPerSecond_;
    beatsPerBar_ = other.beatsPerBar_;
    beatLength_ = other.beatLength_;
}

const std::string& CTimeString::Format(std::int64_t t) {
    const std::int64_t r = unitsPerSecond_;
    char buf[128];
    buf[0] = '\0';
    const bool timeBaseOk = r > 0;
    switch (mode_) {
    case HoursMinutesSecondsMillis:
        if (timeBaseOk)
            std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld:%.3lld",
                          static_cast<long long>(Scaled(t, 1, r * 3600)),
                          static_cast<long long>(Scaled(t, 1, r * 60) % 60),
                          static_cast<long long>((t / r) % 60),
                          static_cast<long long>(Scaled(t, 1000, r) % 1000));
        break;
    case MinutesSecondsMillis:
        if (timeBaseOk)
            std::snprintf(buf, sizeof buf, "%lldm %.2llds:%.3lld",
                          static_cast<long long>(Scaled(t, 1, r * 60)),
                          static_cast<long long>((t / r) % 60),
                          static_cast<long long>(Scaled(t, 1000, r) % 1000));
        break;
    case BarsBeats:
        if (beatLength_ > 0 && beatsPerBar_ > 0)
            std::snprintf(buf, sizeof buf, "%lld:%.1lld:%.3lld",
                          static_cast<long long>(Scaled(t, 1, beatLength_ * beatsPerBar_) + 1),
                          static_cast<long long>((t / beatLength_) % beatsPerBar_ + 1),
                          static_cast<long long>(Scaled(t, 1000, beatLength_) % 1000));
        break;
    case HoursMinutesSecondsFrames:
        if (timeBaseOk)
            std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld:%.2lld",
                          static_cast<long long>(Scaled(t, 1, r * 3600)),
                          static_cast<long long>(Scaled(t, 1, r * 60) % 60),
                          static_cast<long long>((t / r) % 60),
                          static_cast<long long>(Scaled(t, 25, r) % 25));
        break;
    case Units: {
        std::snprintf(buf, sizeof buf, "%d", Low32(t));
        assign(GroupDigits(buf));
        return *this;
    }
    case Milliseconds:
        if (timeBaseOk)
            std::snprintf(buf, sizeof buf, "%d ms", Low32(Scaled(t, 1000, r)));
        break;
    default:
        break;
    }
    assign(buf);
    return *this;
}

} // namespace zevlo::cutbay
