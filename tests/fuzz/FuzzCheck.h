#pragma once
// What must hold for any input, checked by the fuzz targets: a violation
// stops the fuzzer like a crash, with the reason.

#include "flickport/devices/dvd/TitleInfo.h"

#include <cstdio>
#include <cstdlib>

namespace zevlo::fuzz {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Require(bool condition, const char* what) {
    if (!condition)
        Fail(what);
}

inline bool SameTitle(const CTitleInfo& a, const CTitleInfo& b) {
    return a.vobPattern == b.vobPattern && a.ranges == b.ranges && a.audioStream == b.audioStream &&
           a.subtitleStream == b.subtitleStream && a.startTime == b.startTime &&
           a.stopTime == b.stopTime && a.durationSeconds == b.durationSeconds;
}

// The title travels through its source string unchanged.
inline void RequireRoundTrip(const CTitleInfo& title) {
    const QString text = title.GetSourceString();
    const CTitleInfo back(text);
    Require(back.titleSet == nullptr, "a title read from a string has no title set");
    Require(SameTitle(back, title), "the source string reads back as the same title");
    Require(back.GetSourceString() == text, "the source string is written the same again");
}

} // namespace zevlo::fuzz
