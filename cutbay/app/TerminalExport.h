#pragma once
// A project exported from the terminal: the same player and target
// handlers as the export command, without a window; the progress goes to
// the terminal.

#include <QString>
#include <QStringList>

#include <optional>

namespace zevlo::cutbay {

struct TerminalExport {
    QString output;
    QString format; // empty: from the output's extension
    QString profile = QStringLiteral("0");
    QString size = QStringLiteral("720x576");
    QString rate = QStringLiteral("25");
    QString project;
};

// Takes an --export=, --format=, --profile=, --size= or --rate= argument
// into `into`; false when arg is none of them.
bool TakeExportOption(const QString& arg, std::optional<TerminalExport>& into);

// 0 when the file was written; 1 after a German message on stderr.
int RunTerminalExport(const TerminalExport& request);

} // namespace zevlo::cutbay
