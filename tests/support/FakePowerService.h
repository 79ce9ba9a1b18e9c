#pragma once
// A power service that only records what it was asked.

#include "platform/PowerService.h"

#include <QStringList>

#include <atomic>
#include <mutex>

namespace zevlo::test {

class FakePowerService final : public IPowerService {
public:
    HRESULT PowerOff() override {
        ++powerOffCalls;
        return powerOffResult;
    }
    HRESULT KeepAwake(bool on, const QString& why) override {
        std::lock_guard lock(mutex);
        awake += on ? 1 : -1;
        reasons << why;
        return S_OK;
    }

    std::atomic<int> powerOffCalls{0};
    HRESULT powerOffResult = S_OK; // E_ACCESSDENIED: the user may not switch off
    std::mutex mutex;
    int awake = 0;
    QStringList reasons;
};

// Installs a fake for the lifetime of the guard.
class ScopedFakePower {
public:
    ScopedFakePower()
        : fake_(std::make_shared<FakePowerService>()), previous_(SetPowerService(fake_)) {}
    ~ScopedFakePower() { SetPowerService(previous_); }
    FakePowerService& operator*() { return *fake_; }
    FakePowerService* operator->() { return fake_.get(); }

private:
    std::shared_ptr<FakePowerService> fake_;
    std::shared_ptr<IPowerService> previous_;
};

} // namespace zevlo::test
