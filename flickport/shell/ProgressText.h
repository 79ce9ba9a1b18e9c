#pragma once
// The progress a user reads: percentage, the task's number in its batch and
// the time left, and the desktop note when the queue is done.

#include <QString>

#include <memory>

namespace zevlo {

// Seconds left for a task that ran elapsedMs to reach progress (0..1);
// -1 while too little is known to say (under two seconds or under 1 %).
int EstimateSecondsLeft(qint64 elapsedMs, float progress);
// "1:23", "12:05", "1:02:03".
QString FormatDuration(int seconds);
// "42 % · Aufgabe 2 von 5 · noch etwa 1:23"; the batch part is left out
// without a batch, the time part while the time is unknown.
QString FormatProgressLine(float progress, int number, int total, int secondsLeft);

// Tells the desktop something happened while the user looked elsewhere.
class INotifier {
public:
    virtual ~INotifier() = default;
    virtual void Notify(const QString& title, const QString& body) = 0;
};
// The freedesktop notification service over the session bus (or the bus
// at busAddress); says nothing when there is no bus or no service.
std::shared_ptr<INotifier> CreateDesktopNotifier(const QString& busAddress = {});

} // namespace zevlo
