/*
 * Turns the export options of the command line into a TerminalExport and runs that export without
 * a window. RunTerminalExport checks the size, rate, output, format and profile in that order,
 * then opens the project and measures its timeline. It sets up the player in mode 0, starts the
 * export and polls the progress model every 100 ms until Tick ends the loop. Each failure prints
 * one message and returns 1.
 */
#include "cutbay/app/TerminalExport.h"

#include "cutbay/app/PreviewPlayer.h"
#include "cutbay/doc/ProgressDlg.h"
#include "cutbay/doc/VideoDoc.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace zevlo::cutbay {

using namespace zevlo::resources;

namespace {

void Say(FILE* to, const QString& text) {
    // The text is converted to the local 8-bit encoding so that the terminal shows it as it would
    // show its own output.
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
    // Flushing at once lets each progress line appear while the export runs, even when the stream
    // goes to a pipe or a file.
    std::fflush(to);
}

int Fail(const QString& text) {
    Say(stderr, text);
    // The caller passes the 1 on as the exit code.
    return 1;
}

// A whole number within [low, high], else nothing.
std::optional<int> Number(const QString& text, int low, int high) {
    bool ok = false;
    // Trimming accepts " 25 ", but toInt rejects "25fps" or "2.5", and those count as missing.
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

} // namespace

bool TakeExportOption(const QString& arg, std::optional<TerminalExport>& into) {
    static const struct {
        const char* prefix;
        // A pointer to a member lets one table row fill the matching field of the request.
        QString TerminalExport::*field;
    } kOptions[] = {
        {"--export=", &TerminalExport::output},   {"--format=", &TerminalExport::format},
        {"--profile=", &TerminalExport::profile}, {"--size=", &TerminalExport::size},
        {"--rate=", &TerminalExport::rate},
    };
    for (const auto& o : kOptions) {
        const QLatin1String prefix(o.prefix);
        if (!arg.startsWith(prefix))
            continue;
        // The first recognized option creates the request, so any option that is not given keeps
        // the struct's default.
        if (!into)
            into.emplace();
        (*into).*(o.field) = arg.mid(prefix.size());
        return true;
    }
    // Any other argument is left to the caller.
    return false;
}

int RunTerminalExport(const TerminalExport& request) {
    // The size and rate as the export dialog's edits take them: the spin
    // ranges bound only the arrows, but nothing below one pixel or frame,
    // nor beyond what an encoder takes, makes a film.
    const QRegularExpression sizeForm(QStringLiteral("^\\s*(\\d+)\\s*[xX]\\s*(\\d+)\\s*$"));
    // For example "1280 x 720" captures 1280 and 720, and each must lie within 16..8192.
    const auto sizeMatch = sizeForm.match(request.size);
    const auto width =
        sizeMatch.hasMatch() ? Number(sizeMatch.captured(1), 16, 8192) : std::nullopt;
    const auto height =
        sizeMatch.hasMatch() ? Number(sizeMatch.captured(2), 16, 8192) : std::nullopt;
    if (!width || !height)
        return Fail(FormatStr(IDS_CB_EXPORT_BAD_VALUE, request.size, QStringLiteral("--size")));
    const auto rate = Number(request.rate, 1, 120);
    if (!rate)
        return Fail(FormatStr(IDS_CB_EXPORT_BAD_VALUE, request.rate, QStringLiteral("--rate")));
    if (request.output.isEmpty())
        return Fail(FormatStr(IDS_CB_EXPORT_BAD_VALUE, request.output, QStringLiteral("--export")));

    // The file type: one of the player's handlers, by its extension.
    auto player = std::make_shared<CPreviewPlayer>();
    // An explicit --format wins; otherwise the output's suffix is used, so "film.MP4" asks for
    // "mp4".
    const QString format =
        (request.format.isEmpty() ? QFileInfo(request.output).suffix() : request.format).toLower();
    int handler = -1, profiles = 0;
    QStringList known;
    for (int i = 0; i < player->GetHandlerCount(); ++i) {
        QString name, extension;
        int count = 0;
        if (FAILED(player->GetHandlerInfo(i, name, extension, count)))
            continue;
        known << extension.toLower();
        // The first handler with a matching extension is taken. Every extension is still collected
        // for the error message.
        if (handler < 0 && extension.compare(format, Qt::CaseInsensitive) == 0) {
            handler = i;
            profiles = count;
        }
    }
    if (handler < 0)
        return Fail(FormatStr(IDS_CB_EXPORT_BAD_FORMAT, format, known.join(QStringLiteral(", "))));
    // The allowed profile range is 0 to the count minus one; with a count of 0 the range is empty,
    // so no profile is accepted.
    const auto profile = Number(request.profile, 0, profiles - 1);
    if (!profile)
        return Fail(FormatStr(IDS_CB_EXPORT_BAD_PROFILE, format, request.profile,
                              QString::number(profiles - 1)));

    if (request.project.isEmpty())
        return Fail(FormatStr(IDS_CB_OPEN_FAILED, request.project, QString()));
    CVideoDoc doc;
    // On failure the document has already reported, so nothing more is printed here.
    if (!doc.IsUsable() || !doc.OnOpenDocument(request.project))
        return 1; // the document has said why
    const edit::TimelinePtr model = doc.GetTimeline()->BuildModel();
    REFERENCE_TIME length = 0;
    // The length is that of the longest group. With no model, or with only empty groups, it stays
    // 0 and the export is refused.
    if (model)
        for (const auto& group : model->groups())
            length = std::max(length, group->Duration());
    if (length <= 0)
        return Fail(FormatStr(IDS_CB_EXPORT_EMPTY, request.project));

    const QString fileName = QFileInfo(request.output).fileName();
    // The audio is always 44100 Hz, two channels, 16 bits, as in the export from the view.
    if (FAILED(player->SetupRender(model, *width, *height, *rate, 44100, 2, 16, 0)) ||
        FAILED(player->StartExport(request.output, handler, *profile)))
        return Fail(FormatStr(173, fileName));
    // The progress model reads the player through its IExportProgress interface.
    CProgressModel progress(std::static_pointer_cast<IExportProgress>(player));
    int shown = -1;
    for (;;) {
        QThread::msleep(100);
        const int r = progress.Tick();
        // A line is printed only when the percentage changes, so a run of polls at one value gives
        // one line.
        if (progress.Percent() != shown) {
            shown = progress.Percent();
            Say(stderr, QStringLiteral("%1: %2 %").arg(progress.StatusText()).arg(shown));
        }
        if (r)
            break;
    }
    // The loop also ends on failure, so the player's error text decides between the two outcomes.
    if (!player->ExportError().isEmpty())
        return Fail(FormatStr(173, fileName));
    Say(stdout, FormatStr(IDS_CB_EXPORT_DONE, request.output));
    return 0;
}

} // namespace zevlo::cutbay
