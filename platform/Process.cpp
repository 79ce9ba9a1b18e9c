/*
 * Helpers for launching other programs and finding them: detached starts, handing a path or
 * address to an opener program, dropping the calling thread's priority, and locating the running
 * program's folder and a companion executable. OpenWithDefaultApp starts its opener through
 * StartDetached, and FindCompanionProgram searches from ProgramFolder unless given another folder.
 */
#include "Process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace zevlo {

bool StartDetached(const QString& program, const QStringList& args, const QString& workingDir) {
    // An empty program name is refused before Qt is asked to start anything.
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, args, workingDir);
}

bool OpenWithDefaultApp(const QString& pathOrUrl, QString* reason) {
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (pathOrUrl.isEmpty())
        return fail(QStringLiteral("Es wurde nichts zum Öffnen angegeben."));
    // The environment override wins; only without it is xdg-open looked up on PATH.
    QString opener = qEnvironmentVariable("ZEVLO_OPENER");
    if (opener.isEmpty())
        opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return fail(QStringLiteral("Auf diesem Rechner ist kein Programm eingerichtet, das "
                                   "Dateien und Adressen öffnet (xdg-open fehlt; Paket "
                                   "xdg-utils)."));
    // The path or address goes as one argument to the opener, so no shell splits or interprets it.
    if (!StartDetached(opener, {pathOrUrl}))
        return fail(QStringLiteral("Das Programm %1 konnte nicht gestartet werden.").arg(opener));
    return true;
}

void LowerCurrentThreadPriority() {
    // On Linux the nice value belongs to the thread, not the process.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

QString ProgramFolder() {
    // Without a QCoreApplication the executable's link in /proc is resolved and its last part cut
    // off, so /opt/zevlo/bin/flickport gives /opt/zevlo/bin.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe"))
        .canonicalFilePath()
        .section(QLatin1Char('/'), 0, -2);
}

QString FindCompanionProgram(const QString& name, const QString& programFolder) {
    // For name cutbay in /build/flickport the candidates are /build/flickport/cutbay, then
    // /build/flickport/../cutbay/cutbay, which cleanPath turns into /build/cutbay/cutbay.
    const QStringList candidates = {programFolder + QLatin1Char('/') + name,
                                    programFolder + QStringLiteral("/../") + name +
                                        QLatin1Char('/') + name};
    for (const QString& c : candidates) {
        const QFileInfo info(c);
        if (info.isFile() && info.isExecutable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    // findExecutable answers an empty string when PATH has no match, which is the empty result the
    // caller sees.
    return QStandardPaths::findExecutable(name);
}

} // namespace zevlo
