#pragma once
// Starting other programs and handing files or addresses to the desktop.

#include <QString>
#include <QStringList>

namespace zevlo {

// Starts program with its arguments, detached from this process. Answers
// false when it could not be started.
bool StartDetached(const QString& program, const QStringList& args = {},
                   const QString& workingDir = {});

// Opens a file or an address with the desktop's default application
// (xdg-open). $ZEVLO_OPENER names another opener program; tests use it to
// record what would have been opened.
// On failure, why (German, for the user) goes to *reason when given.
bool OpenWithDefaultApp(const QString& pathOrUrl, QString* reason = nullptr);

// Gives the calling thread the lowest scheduling priority (background
// work that must never slow the user's windows).
void LowerCurrentThreadPriority();

// The folder of the running program, for finding its companions
// (flickport starts cutbay from the same folder).
QString ProgramFolder();

// A companion program (flickport's cutbay): next to the running program
// when installed, in its own folder beside it in the build tree, else on
// PATH. Empty when there is none.
QString FindCompanionProgram(const QString& name, const QString& programFolder = ProgramFolder());

} // namespace zevlo
