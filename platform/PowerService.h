#pragma once
// Switching the computer off when the queue is done, and keeping it awake
// while work runs. The programs reach the machine only through this
// interface; tests install a recording fake and never switch anything off.

#include "HResult.h"

#include <QString>

#include <memory>

namespace zevlo {

class IPowerService {
public:
    virtual ~IPowerService() = default;
    // Asks the system to switch the computer off.
    virtual HRESULT PowerOff() = 0;
    // While on, the system must not sleep or go idle (nested calls count).
    virtual HRESULT KeepAwake(bool on, const QString& why) = 0;
};

// The real service: systemd-logind over the system bus. It refuses to act
// (E_ACCESSDENIED, nothing sent) while ZEVLO_NO_POWEROFF is set.
class LogindPowerService final : public IPowerService {
public:
    LogindPowerService();
    ~LogindPowerService() override;
    HRESULT PowerOff() override;
    HRESULT KeepAwake(bool on, const QString& why) override;

    static bool powerOffForbidden();

private:
    int inhibitFd_ = -1;
    int awakeCount_ = 0;
};

// The service the programs use; the real one unless a test installed another.
std::shared_ptr<IPowerService> PowerService();
// Installs a service (nullptr puts the real one back). Answers the previous one.
std::shared_ptr<IPowerService> SetPowerService(std::shared_ptr<IPowerService> service);

} // namespace zevlo
