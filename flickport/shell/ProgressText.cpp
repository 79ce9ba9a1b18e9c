/*
 * Turns task progress into the text a user sees: an estimate of the time left, a clock-style
 * duration and a joined progress line. The notifier sends freedesktop desktop notifications over
 * D-Bus and stays silent when there is no bus or no service.
 */
#include "ProgressText.h"

#include "platform/StringTable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace zevlo {

int EstimateSecondsLeft(qint64 elapsedMs, float progress) {
    // The negated comparison also rejects NaN. 10 s elapsed at 25 % gives 10000 × 0.75 / 0.25 /
    // 1000 = 30 s, and ceil rounds a result such as 2.1 up to 3.
    if (elapsedMs < 2000 || !(progress >= 0.01f) || progress > 1.0f)
        return -1;
    const double left = static_cast<double>(elapsedMs) * (1.0 - progress) / progress / 1000.0;
    return static_cast<int>(std::ceil(left));
}

QString FormatDuration(int seconds) {
    seconds = std::max(seconds, 0);
    // 3723 gives "1:02:03" and 83 gives "1:23"; negative values count as 0.
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
    return QStringLiteral("%1:%2").arg(m).arg(ss);
}

QString FormatProgressLine(float progress, int number, int total, int secondsLeft) {
    // The percentage is truncated, not rounded, so 0.426 shows 42.
    const int percent = std::clamp(static_cast<int>(progress * 100), 0, 100);
    QStringList parts{FormatStr(13201, percent)};
    // The batch part needs 1 ≤ number ≤ total.
    if (number > 0 && number <= total)
        parts << FormatStr(13200, number, total);
    if (secondsLeft >= 0)
        parts << FormatStr(13202, FormatDuration(secondsLeft));
    return parts.join(QStringLiteral(" · "));
}

namespace {
class DesktopNotifier final : public INotifier {
public:
    explicit DesktopNotifier(QString busAddress) : busAddress_(std::move(busAddress)) {}
    void Notify(const QString& title, const QString& body) override {
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        QDBusConnection bus =
            busAddress_.isEmpty()
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(busAddress_, QStringLiteral("zevlo-notify"));
        // Nothing is sent without a connection, an interface or a registered notification service.
        if (!bus.isConnected() || !bus.interface() ||
            !bus.interface()->isServiceRegistered(service).value())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/Notifications"), service,
            QStringLiteral("Notify"));
        // The arguments follow the spec's Notify call: app name, replaces id 0 for a new note, no
        // icon, summary, body, no actions, no hints, and expire timeout -1 for the server's
        // default.
        call << QStringLiteral("Flickport") << 0u << QString() << title << body << QStringList()
             << QVariantMap() << -1;
        // NoBlock sends the call without waiting for the reply.
        bus.call(call, QDBus::NoBlock);
    }

private:
    QString busAddress_;
};
} // namespace

std::shared_ptr<INotifier> CreateDesktopNotifier(const QString& busAddress) {
    return std::make_shared<DesktopNotifier>(busAddress);
}

} // namespace zevlo
