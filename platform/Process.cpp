#include "Process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace zevlo {

bool StartDetached(const QString& program, const QStringList& args, const QString& workingDir) {
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, args, workingDir);
}

bool OpenWithDefaultApp(const QString& pathOrUrl) {
    if (pathOrUrl.isEmpty())
        return false;
    QString opener = qEnvironmentVariable("ZEVLO_OPENER");
    if (opener.isEmpty())
        opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    return StartDetached(opener, {pathOrUrl});
}

void LowerCurrentThreadPriority() {
    // On Linux the nice value belongs to the thread, not the process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

} // namespace zevlo
