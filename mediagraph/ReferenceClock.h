#pragma once
// Reference clocks: a waitable event that clocks signal, a base that keeps
// the advise requests and signals them when due, and the system clock.

#include "mediagraph/Interfaces.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace zevlo {

// An event a renderer waits on: the clock sets it when a time is due, and
// the renderer's own state changes (stop, pause, flush) set it to wake the
// wait early.
class CClockEvent {
public:
    void set();
    void reset();
    // True when set within the time; leaves the event set.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
};

// Keeps advise requests and signals each once the clock reaches it, from a
// thread of its own that wakes at the earliest due time (and at least every
// 10 ms, for clocks that do not run at the system's pace). A clock whose
// time jumps calls timeChanged().
class CBaseReferenceClock : public IReferenceClock {
public:
    CBaseReferenceClock() = default;
    ~CBaseReferenceClock() override;
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                       const std::shared_ptr<CClockEvent>& event, std::uintptr_t& cookie) override;
    HRESULT Unadvise(std::uintptr_t cookie) override;

protected:
    void timeChanged();
    // Stops the thread; a derived clock calls it first in its destructor,
    // while now() still works.
    void shutdown();

private:
    void loop();
    struct Advice {
        REFERENCE_TIME due;
        std::shared_ptr<CClockEvent> event;
    };
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::uintptr_t, Advice> advices_;
    std::uintptr_t nextCookie_ = 1;
    bool quit_ = false;
    std::thread thread_;
};

// The system's monotonic time.
class CSystemClock final : public CBaseReferenceClock {
public:
    ~CSystemClock() override { shutdown(); }
    REFERENCE_TIME now() const override;
};

// Steady time in 100-ns units.
REFERENCE_TIME SystemTimeNow();

} // namespace zevlo
