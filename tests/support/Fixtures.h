#pragma once
// Helpers for conversion tests: generated clips, a recording reporter, and
// running a task to its end.

#include "flickport/devices/Reporter.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace zevlo {
class ITask;
class CMediaListCtrl;
} // namespace zevlo

namespace zevlo::test {

// Flickport's string table and the installed filters, ready before a test's
// document or windows are made.
struct FlickportReady {
    FlickportReady();
};

// Serves the window's events until the list's details are read and shown;
// false when that took longer than the deadline.
bool WaitForDetails(CMediaListCtrl& list, int timeoutMs = 30000);

// Makes a clip in the test's home folder; fails the test on error.
QString MakeClip(const QString& fileName, tools::GeneratorOptions opt = {});

class RecordingReporter final : public IReporter {
public:
    void ShowError(const QString& text) override {
        std::lock_guard lock(mutex);
        errors << text;
    }
    void ShowTransferError(const QString& text) override {
        std::lock_guard lock(mutex);
        transferErrors << text;
    }
    std::mutex mutex;
    QStringList errors;
    QStringList transferErrors;
};

class ScopedReporter {
public:
    ScopedReporter()
        : reporter_(std::make_shared<RecordingReporter>()), previous_(SetReporter(reporter_)) {}
    ~ScopedReporter() { SetReporter(previous_); }
    RecordingReporter* operator->() { return reporter_.get(); }

private:
    std::shared_ptr<RecordingReporter> reporter_;
    std::shared_ptr<IReporter> previous_;
};

struct RunResult {
    bool finished = false; // IsRunning turned false before the deadline
    float lastProgress = 0;
    float maxProgress = 0;
    int polls = 0;
};

// Polls the task every 20 ms as the queue does, until it stops or the deadline.
RunResult RunTask(ITask& task, int timeoutMs = 120000);

} // namespace zevlo::test
