/*
 * Provides the media clock and its timed wake-ups. System time comes from the steady clock in
 * 100-ns units. The base clock keeps advices keyed by cookie. The first AdviseTime starts a worker
 * thread that sets each event once the derived class's now() reaches its due time, rechecking at
 * least every 10 ms. shutdown, also run by the destructor, stops the thread, after which advising
 * fails.
 */
#include "ReferenceClock.h"

#include <algorithm>

namespace zevlo {

REFERENCE_TIME SystemTimeNow() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Nanoseconds divided by 100 give 100-ns units; for example, 1,500,000 ns becomes 15,000.
    return ns / 100;
}

void CClockEvent::set() {
    {
        std::lock_guard lock(m_);
        set_ = true;
    }
    cv_.notify_all();
}

void CClockEvent::reset() {
    std::lock_guard lock(m_);
    set_ = false;
}

// True when the event was set before the timeout. The event stays set until reset, so a set that
// comes before the wait still counts.
bool CClockEvent::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, timeout, [&] { return set_; });
}

CBaseReferenceClock::~CBaseReferenceClock() {
    shutdown();
}

void CBaseReferenceClock::shutdown() {
    {
        std::lock_guard lock(m_);
        quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                                        const std::shared_ptr<CClockEvent>& event,
                                        std::uintptr_t& cookie) {
    if (!event)
        return E_POINTER;
    {
        std::lock_guard lock(m_);
        if (quit_)
            return E_FAIL;
        cookie = nextCookie_++;
        // The due time is the sum of the two times, compared against now().
        advices_[cookie] = {baseTime + streamTime, event};
        // The worker starts lazily under the lock, so only one thread is ever created.
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
    }
    cv_.notify_all();
    return S_OK;
}

HRESULT CBaseReferenceClock::Unadvise(std::uintptr_t cookie) {
    std::lock_guard lock(m_);
    return advices_.erase(cookie) ? S_OK : S_FALSE;
}

void CBaseReferenceClock::timeChanged() {
    cv_.notify_all();
}

void CBaseReferenceClock::loop() {
    std::unique_lock lock(m_);
    while (!quit_) {
        const REFERENCE_TIME t = now();
        REFERENCE_TIME next = t + 100000; // 10 ms
        for (auto it = advices_.begin(); it != advices_.end();) {
            if (it->second.due <= t) {
                it->second.event->set();
                // Each advice fires once and is then removed, so Unadvise afterwards returns
                // S_FALSE.
                it = advices_.erase(it);
            } else {
                next = std::min(next, it->second.due);
                ++it;
            }
        }
        // Dividing by 10 turns 100-ns units into microseconds. A 10 ms gap waits 10,000 µs, and a
        // gap of 3000 units would be 300 µs, so it is raised to the 500 µs floor. New advices and
        // timeChanged cut the wait short.
        const auto wait = std::chrono::microseconds(std::max<REFERENCE_TIME>(500, (next - t) / 10));
        cv_.wait_for(lock, wait);
    }
}

REFERENCE_TIME CSystemClock::now() const {
    return SystemTimeNow();
}

} // namespace zevlo
