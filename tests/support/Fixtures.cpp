/*
 * Test helpers for the flickport conversion code: making the filters and string table ready,
 * serving window events until a media list's detail worker ends, generating clips under the test
 * home, and polling a task until it stops. Each wait uses a deadline and reports whether the
 * awaited state came in time rather than failing the test itself.
 */
#include "Fixtures.h"

#include "TestEnvironment.h"
#include "flickport/conversion/TranscodeTask.h"
#include "flickport/shell/MediaListCtrl.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace zevlo::test {

FlickportReady::FlickportReady() {
    RegisterInstalledFilters();
    StringTable::setCurrent(&resources::FlickportStrings());
}

bool WaitForDetails(CMediaListCtrl& list, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Events are served in slices of up to 20 ms so the deadline is checked often while the
    // worker's results reach the list.
    while (list.workerRunning() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents(); // repaint what arrived last
    return !list.workerRunning();
}

// A failed generation marks the test failed via EXPECT but still returns the path, so the caller
// continues.
QString MakeClip(const QString& fileName, tools::GeneratorOptions opt) {
    const QString path = TestHome() + QLatin1Char('/') + fileName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    opt.output = path.toStdString();
    opt.quiet = true;
    std::string error;
    EXPECT_TRUE(tools::GenerateMedia(opt, error)) << error;
    return path;
}

RunResult RunTask(ITask& task, int timeoutMs) {
    RunResult r;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        ++r.polls;
        const float p = task.GetProgress();
        r.lastProgress = p;
        r.maxProgress = std::max(r.maxProgress, p);
        // Progress is read again after the task stops, so the final value counts in lastProgress
        // and maxProgress even if it arrived between the two reads.
        if (!task.IsRunning()) {
            r.finished = true;
            const float end = task.GetProgress();
            r.lastProgress = end;
            r.maxProgress = std::max(r.maxProgress, end);
            return r;
        }
        QThread::msleep(20);
    }
    return r;
}

} // namespace zevlo::test
