// Cutbay's editing controls: the time strings, the small controls and the
// multitrack editor with its ruler, driven offscreen.

#include "cutbay/controls/TimeString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace zevlo::cutbay;

namespace {

struct TimeCase {
    std::int32_t mode;
    std::int64_t unitsPerSecond;
    std::int64_t beatsPerBar;
    std::int64_t beatLength;
    std::int64_t position;
    const char* expected;
};

TEST(TimeStringTest, FormatsEveryMode) {
    const std::int64_t hns = 10000000;
    const TimeCase cases[] = {
        {0, 44100, 4, 1000, 44100LL * 3723 + 22050, "01:02:03:500"},
        {0, hns, 4, 1000, 0, "00:00:00:000"},
        {0, hns, 4, 1000, hns * 100 * 3600 + 9990000, "100:00:00:999"},
        {1, 44100, 4, 1000, 44100LL * 3723 + 22050, "62m 03s:500"},
        {1, hns, 4, 1000, 5 * hns + 70000, "0m 05s:007"},
        {2, hns, 4, 1000, 5500, "2:2:500"},
        {2, hns, 4, 1000, 0, "1:1:000"},
        {2, hns, 3, 500, 1499, "1:3:998"},
        {3, hns, 4, 1000, hns + 400000, "00:00:01:01"},
        {3, 48000, 4, 1000, 48000LL * 61 + 47999, "00:01:01:24"},
        {4, hns, 4, 1000, 1234567, "1 234 567"},
        {4, hns, 4, 1000, 123, "123"},
        {4, hns, 4, 1000, 123456, "123 456"},
        {4, hns, 4, 1000, 1000, "1 000"},
        {4, hns, 4, 1000, 0, "0"},
        {4, hns, 4, 1000, -1234567, "-1 234 567"},
        {4, hns, 4, 1000, -123, "-123"},
        // Only the low 32 bits count.
        {4, hns, 4, 1000, (1LL << 32) + 5, "5"},
        {4, hns, 4, 1000, 0xFFFFFFFFLL, "-1"},
        {5, 44100, 4, 1000, 44100LL * 3723 + 22050, "3723500 ms"},
        {5, hns, 4, 1000, 15000, "1 ms"},
        // A time base of nothing formats as nothing rather than dividing by zero.
        {0, 0, 4, 1000, 12345, ""},
        {5, 0, 4, 1000, 12345, ""},
        {2, hns, 0, 1000, 12345, ""},
        {2, hns, 4, 0, 12345, ""},
        {9, hns, 4, 1000, 12345, ""},
    };
    for (const auto& c : cases) {
        CTimeString s;
        s.Set(c.mode, c.unitsPerSecond, c.beatsPerBar, c.beatLength);
        EXPECT_EQ(s.Format(c.position), c.expected)
            << "mode " << c.mode << " position " << c.position;
        EXPECT_EQ(std::string(s), c.expected);
    }
}

TEST(TimeStringTest, StartsInModeZeroAndCopiesAllSettings) {
    CTimeString fresh;
    EXPECT_EQ(fresh.mode(), 0);
    EXPECT_EQ(fresh.Format(10000000LL * 3661), "01:01:01:000");

    CTimeString bars;
    bars.Set(2, 48000, 3, 250);
    CTimeString copy;
    copy.Copy(bars);
    EXPECT_EQ(copy.mode(), 2);
    EXPECT_EQ(copy.unitsPerSecond(), 48000);
    EXPECT_EQ(copy.beatsPerBar(), 3);
    EXPECT_EQ(copy.beatLength(), 250);
    EXPECT_EQ(copy.Format(1000), "2:2:000");
    // Far out on the timeline the millisecond arithmetic does not overflow.
    CTimeString far;
    far.Set(0, 10000000, 4, 1000);
    EXPECT_EQ(far.Format(10000000LL * 3600 * 1000000), "1000000:00:00:000");
}

} // namespace
