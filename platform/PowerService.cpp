/*
 * Talks to systemd-logind over the system bus to switch the machine off and to hold a sleep and
 * idle inhibitor, and keeps one process-wide service that tests can swap out. KeepAwake counts
 * nested requests in awakeCount_, opens the inhibitor only on the first on and closes it on the
 * last off, so callers pair each on with an off. Both actions answer E_ACCESSDENIED without
 * touching the bus while ZEVLO_NO_POWEROFF is set. PowerService makes the logind service lazily
 * under g_mutex; SetPowerService replaces it and hands back the old one.
 */
#include "PowerService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <mutex>
#include <unistd.h>

namespace zevlo {

namespace {
constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kInterface[] = "org.freedesktop.login1.Manager";

// Guards g_service, since PowerService and SetPowerService may be called from different threads.
std::mutex g_mutex;
std::shared_ptr<IPowerService> g_service;
} // namespace

LogindPowerService::LogindPowerService() = default;

// Closing the duplicated descriptor is what releases the inhibitor lock held with logind.
LogindPowerService::~LogindPowerService() {
    if (inhibitFd_ >= 0)
        ::close(inhibitFd_);
}

bool LogindPowerService::powerOffForbidden() {
    return qEnvironmentVariableIsSet("ZEVLO_NO_POWEROFF");
}

HRESULT LogindPowerService::PowerOff() {
    if (powerOffForbidden())
        return E_ACCESSDENIED;
    QDBusInterface logind(kService, kPath, kInterface, QDBusConnection::systemBus());
    if (!logind.isValid())
        return E_FAIL;
    // interactive = true lets polkit ask the user when needed.
    const QDBusMessage reply = logind.call(QStringLiteral("PowerOff"), true);
    // Any reply that is not an error message counts as success.
    return reply.type() == QDBusMessage::ErrorMessage ? E_FAIL : S_OK;
}

HRESULT LogindPowerService::KeepAwake(bool on, const QString& why) {
    if (powerOffForbidden())
        return E_ACCESSDENIED;
    if (!on) {
        // Only the off that takes the count from 1 to 0 closes the lock; an off with no matching
        // on leaves the count at 0 and still answers S_OK.
        if (awakeCount_ > 0 && --awakeCount_ == 0 && inhibitFd_ >= 0) {
            ::close(inhibitFd_);
            inhibitFd_ = -1;
        }
        return S_OK;
    }
    // Post-increment: only the first on, when the count was 0, reaches logind; nested ons only
    // count, so after two ons and one off the lock still holds.
    if (awakeCount_++ > 0)
        return S_OK;
    QDBusInterface logind(kService, kPath, kInterface, QDBusConnection::systemBus());
    if (!logind.isValid())
        return E_FAIL;
    // The application name identifies the holder of the inhibitor; "Zevlo" stands in when none was
    // set.
    const QString who = QCoreApplication::applicationName().isEmpty()
                            ? QStringLiteral("Zevlo")
                            : QCoreApplication::applicationName();
    // "sleep:idle" blocks both sleep and idle actions, and "block" mode holds them until the
    // returned descriptor is closed.
    QDBusReply<QDBusUnixFileDescriptor> reply = logind.call(
        QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), who, why, QStringLiteral("block"));
    if (!reply.isValid())
        return E_FAIL;
    // The lock holds as long as this duplicate of the descriptor is open.
    inhibitFd_ = ::dup(reply.value().fileDescriptor());
    return inhibitFd_ >= 0 ? S_OK : E_FAIL;
}

std::shared_ptr<IPowerService> PowerService() {
    std::lock_guard lock(g_mutex);
    // Made on first use, so a test that installs its fake before any call never creates the real
    // service.
    if (!g_service)
        g_service = std::make_shared<LogindPowerService>();
    return g_service;
}

std::shared_ptr<IPowerService> SetPowerService(std::shared_ptr<IPowerService> service) {
    std::lock_guard lock(g_mutex);
    // Handing back the previous service lets a test restore it; after installing nullptr the next
    // PowerService call makes a fresh logind service.
    auto previous = std::move(g_service);
    g_service = std::move(service);
    return previous;
}

} // namespace zevlo
