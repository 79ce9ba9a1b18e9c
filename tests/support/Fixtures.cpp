#include "Fixtures.h"

#include "TestEnvironment.h"
#include "flickport/conversion/TranscodeTask.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace zevlo::test {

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
