/*
 * Reads the program's command line into CExCommandLineInfo and sets up decoder settings and the
 * update check at start. It also starts the companion editor and runs the two terminal modes.
 * Parse accepts only the switches in kSwitches and gathers every mistake into unknown and errors
 * rather than stopping at the first. After reading all arguments, it refuses switch combinations
 * that depend on one another. RunConsoleSendTo swaps in a reporter that writes to the error stream
 * and counts failures, and gives the document a loop that drives its queue and draws progress; a
 * SIGINT, SIGTERM or SIGHUP seen there empties the queue. RunConsoleList only prepares the source
 * and prints its titles.
 */
#include "CorvantaApp.h"

#include "CorvantaDoc.h"
#include "SendToStart.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/PreferredDecoders.h"
#include "flickport/devices/Reporter.h"
#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"
#include "resources/Strings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <optional>
#include <string_view>

#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace zevlo {

// ---------------------------------------------------------------- command line

namespace {

// Messages about the command line (string table).
constexpr int IDS_CMDLINE_UNKNOWN = 31001;
constexpr int IDS_CMDLINE_NEEDS_VALUE = 31002;
constexpr int IDS_CMDLINE_NO_VALUE = 31003;
constexpr int IDS_CMDLINE_NOT_A_NUMBER = 31004;

// The switches there are, and whether each takes a value after "=".
struct SwitchDef {
    const char* name;
    bool takesValue;
};

// Parse looks names up here after removing one or two leading dashes, so "-format=mp4" and
// "--format=mp4" mean the same. Both "help" and "h" set help, and only "sendto" matches in any
// case.
constexpr SwitchDef kSwitches[] = {
    {"sendto", true},  {"console", false},      {"help", false},
    {"h", false},      {"output-folder", true}, {"format", true},
    {"profile", true}, {"screenshot", true},    {"exit-after-start", false},
    {"source", true},  {"list", false},         {"titles", true},
    {"drive", true},   {"search", true},
};

// A profile index or a number of milliseconds: digits only, from 0.
std::optional<int> readCount(const QString& text) {
    // At most nine digits, so toInt cannot leave int's range. Leading zeros pass, so "007" gives
    // 7, while "", "-1", "+1" and "1.5" give nothing.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

} // namespace

void CExCommandLineInfo::Parse(const QStringList& args) {
    // Cleared by "--"; from then on every argument is a file.
    bool switches = true;
    for (const QString& arg : args) {
        // A lone "-" counts as a file, as does any argument that does not start with "-".
        if (!switches || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            switches = false;
            continue;
        }
        // Only two dashes are removed, so "---x" leaves the key "-x", which matches no switch.
        const QString sw = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const auto eq = sw.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? sw : sw.left(eq);
        const QString value = eq < 0 ? QString() : sw.mid(eq + 1);
        // The switch as typed, without its value: "--profile=x" gives "--profile" and "-profile=x"
        // gives "-profile". Messages name the switch this way.
        const QString shownKey = arg.left(arg.size() - sw.size()) + key;
        // Each refused argument goes to unknown and its message to errors, so the two lists stay
        // paired by index. Parsing goes on afterwards, so every bad switch is reported in one run.
        auto refuse = [&](const QString& why) {
            unknown << arg;
            errors << why;
        };
        // The target's switch is found in any case, as the desktop links write it.
        const auto def = std::find_if(std::begin(kSwitches), std::end(kSwitches), [&](auto& d) {
            return key.compare(QLatin1String(d.name), std::string_view(d.name) == "sendto"
                                                          ? Qt::CaseInsensitive
                                                          : Qt::CaseSensitive) == 0;
        });
        if (def == std::end(kSwitches)) {
            refuse(FormatStr(IDS_CMDLINE_UNKNOWN, arg));
            continue;
        }
        // Even an empty value is refused: "--help=" carries an "=" and so counts as having a
        // value.
        if (!def->takesValue && eq >= 0) {
            refuse(FormatStr(IDS_CMDLINE_NO_VALUE, shownKey));
            continue;
        }
        // "--format" and "--format=" are both refused, because a value can only follow "=" in the
        // same argument.
        if (def->takesValue && value.isEmpty()) {
            refuse(FormatStr(IDS_CMDLINE_NEEDS_VALUE, shownKey, shownKey));
            continue;
        }
        const std::string_view name(def->name);
        if (name == "sendto") {
            sendToTarget = value;
        } else if (name == "console") {
            console = true;
        } else if (name == "help" || name == "h") {
            help = true;
        } else if (name == "output-folder") {
            outputFolder = value;
        } else if (name == "format") {
            format = value;
        } else if (name == "profile") {
            // A bad profile leaves any earlier profile value in place.
            if (const auto n = readCount(value))
                profile = *n;
            else
                refuse(FormatStr(IDS_CMDLINE_NOT_A_NUMBER, shownKey, value));
        } else if (name == "screenshot") {
            // Everything after the first comma is the delay, and without a comma the whole value
            // is the file. So "shot.png,2000" passes, while "shot.png," and "a,1,2" are refused as
            // not numbers. ",2000" is refused as missing its file.
            const QString delay = value.section(QLatin1Char(','), 1);
            if (value.section(QLatin1Char(','), 0, 0).isEmpty())
                refuse(FormatStr(IDS_CMDLINE_NEEDS_VALUE, shownKey, shownKey));
            else if (value.contains(QLatin1Char(',')) && !readCount(delay))
                refuse(FormatStr(IDS_CMDLINE_NOT_A_NUMBER, shownKey, delay));
            else
                screenshot = value;
        } else if (name == "exit-after-start") {
            exitAfterStart = true;
        } else if (name == "source") {
            source = value;
        } else if (name == "list") {
            list = true;
        } else if (name == "titles") {
            // On failure ParseTitleRanges leaves titles as they were; a later valid --titles
            // replaces an earlier one.
            if (!ParseTitleRanges(value, titles))
                refuse(FormatStr(resources::IDS_CMDLINE_BAD_TITLES, value));
        } else if (name == "drive") {
            drive = value;
        } else if (name == "search") {
            search = value;
        }
    }
    // Switches that mean nothing without the others.
    auto refuseAlone = [&](const QString& sw, const QString& why) {
        unknown << sw;
        errors << why;
    };
    // These checks run once every argument has been read, so the order of switches on the line
    // does not matter. The refused switch is always named in its long form.
    if (source.isEmpty()) {
        if (list)
            refuseAlone(QStringLiteral("--list"),
                        FormatStr(resources::IDS_CMDLINE_NEEDS_SOURCE, QStringLiteral("--list")));
        if (!titles.empty())
            refuseAlone(QStringLiteral("--titles"),
                        FormatStr(resources::IDS_CMDLINE_NEEDS_SOURCE, QStringLiteral("--titles")));
        if (!drive.isEmpty())
            refuseAlone(QStringLiteral("--drive"),
                        FormatStr(resources::IDS_CMDLINE_NEEDS_SOURCE, QStringLiteral("--drive")));
        if (!search.isEmpty())
            refuseAlone(QStringLiteral("--search"),
                        FormatStr(resources::IDS_CMDLINE_NEEDS_SOURCE, QStringLiteral("--search")));
    } else if (!list && sendToTarget.isEmpty()) {
        // A source alone does nothing; it needs --list or --sendto.
        refuseAlone(QStringLiteral("--source"),
                    LoadStr(resources::IDS_CMDLINE_SOURCE_NEEDS_ACTION));
    }
    // Listing and sending exclude each other.
    if (list && !sendToTarget.isEmpty())
        refuseAlone(QStringLiteral("--list"), LoadStr(resources::IDS_CMDLINE_LIST_AND_SENDTO));
    // --console only shapes the output of a list or a send.
    if (console && !list && sendToTarget.isEmpty())
        refuseAlone(QStringLiteral("--console"), LoadStr(resources::IDS_CMDLINE_CONSOLE_ALONE));
}

// "1,3-5" gives {1,1} and {3,5}. The whole text fails on an empty item, as in "" or "1,", on a
// zero, on an end before its start ("5-3") or on a missing end ("3-"). Duplicates and overlaps
// such as "2,1-3" are kept as given.
bool CExCommandLineInfo::ParseTitleRanges(const QString& text, std::vector<TitleRange>& ranges) {
    std::vector<TitleRange> read;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const auto dash = item.indexOf(QLatin1Char('-'));
        const auto first = readCount(dash < 0 ? item : item.left(dash));
        const auto last = dash < 0 ? first : readCount(item.mid(dash + 1));
        if (!first || !last || *first < 1 || *last < *first)
            return false;
        read.push_back({*first, *last});
    }
    // The ranges are built aside and moved in only at the end, so a failure leaves the caller's
    // ranges untouched.
    ranges = std::move(read);
    return true;
}

// Parse accepts only the names in kSwitches, so this text and that table have to list the same
// switches.
QString CExCommandLineInfo::Usage() {
    return QStringLiteral(
        "Aufruf: flickport [OPTIONEN] [--] [DATEIEN...]\n"
        "        flickport --source=QUELLE [--drive=PFAD] --list [ORDNER]\n"
        "        flickport --source=YouTube --search=TEXT --list\n"
        "        flickport --source=QUELLE [--drive=PFAD] [--titles=1,3-5] --sendto=ZIEL\n"
        "                  [OPTIONEN] [ORDNER]\n"
        "\n"
        "Ohne Optionen öffnet Flickport sein Fenster.\n"
        "\n"
        "  --sendto=ZIEL          die Dateien (oder die Titel der Quelle) an das Ziel\n"
        "                         senden (z. B. \"Arbeitsplatz\", \"Sony PSP\") und ohne\n"
        "                         Hauptfenster umwandeln\n"
        "  --console              die Umwandlung im Terminal zeigen (ohne Bildschirm\n"
        "                         ohnehin)\n"
        "  --output-folder=ORDNER Zielordner für \"Arbeitsplatz\" (Vorgabe: Videos)\n"
        "  --format=FORMAT        Zielformat für \"Arbeitsplatz\": mp4, wmv, wav, m4a\n"
        "                         oder mp3\n"
        "  --profile=N            Profil N des Zielformats (ab 0)\n"
        "\n"
        "Quellen (auch ohne Bildschirm; --list schreibt ins Terminal):\n"
        "  --source=QUELLE        die Quelle mit diesem Namen, wie ihr Reiter heißt:\n"
        "                         \"Arbeitsplatz\", \"Sony PSP\", \"Video-DVD\", \"Audio-CD\",\n"
        "                         \"Diashow\", \"YouTube\"; für \"Arbeitsplatz\" ist ORDNER\n"
        "                         der Ordner mit den Titeln (Vorgabe: Videos)\n"
        "  --list                 die Titel der Quelle nummeriert ausgeben, einer je\n"
        "                         Zeile: Nummer, Name und Angaben durch Tabulatoren\n"
        "                         getrennt\n"
        "  --titles=LISTE         nur diese Titel umwandeln, z. B. 2 oder 1,3-5\n"
        "                         (ohne --titles: alle Titel der Quelle)\n"
        "  --drive=PFAD           das Laufwerk der Quelle: Gerätedatei, Einhängepunkt,\n"
        "                         Ordner mit VIDEO_TS oder Abbild einer Disc\n"
        "  --search=TEXT          wonach \"YouTube\" sucht; --list gibt die Treffer der\n"
        "                         ersten Seite aus\n"
        "\n"
        "  --screenshot=DATEI[,MS]\n"
        "                         das Fenster nach MS Millisekunden (Vorgabe 1500) als\n"
        "                         Bild speichern und beenden\n"
        "  --exit-after-start     das Fenster nach dem Start wieder schließen\n"
        "  --help                 diese Hilfe\n"
        "  --                     alles Weitere sind Dateien, auch wenn es mit \"-\"\n"
        "                         beginnt (ebenso: ./-datei.mp3)\n"
        "\n"
        "Rückgabewert: 0 alles umgewandelt, 1 eine Datei schlug fehl oder die Quelle ist\n"
        "nicht verfügbar, 2 unbekanntes Ziel, unbekannte Quelle, fehlender Titel oder\n"
        "falsche Optionen.\n");
}

// ---------------------------------------------------------------- settings

bool CCorvantaApp::InitInstance(const QString& programFileName) {
    // Both decoder settings are applied on every start, before the update check can end start-up.
    SetPreferredDecoders();
    AddToDecoderBlacklist(programFileName);
    RegKey general(Hive::CurrentUser,
                   QString::fromLatin1(kFlickportKey) + QStringLiteral("\\General"));
    // A missing UpdateCheck value reads as 1, so the check is on by default.
    updateCheck = static_cast<int>(general.readDword(QStringLiteral("UpdateCheck"), 1));
    // An empty checkForUpdate skips the check. When it returns true, start-up stops with false.
    if (updateCheck != 0 && checkForUpdate) {
        if (checkForUpdate())
            return false;
        // Read again so that a value stored while the check ran is the one kept.
        updateCheck = static_cast<int>(general.readDword(QStringLiteral("UpdateCheck"), 1));
    }
    return true;
}

void CCorvantaApp::ToggleUpdateCheck() {
    // Any nonzero value becomes 0, and 0 becomes 1. The new value is stored at once under the same
    // key InitInstance reads.
    updateCheck = updateCheck ? 0 : 1;
    RegKey(Hive::CurrentUser, QString::fromLatin1(kFlickportKey) + QStringLiteral("\\General"))
        .writeDword(QStringLiteral("UpdateCheck"), static_cast<std::uint32_t>(updateCheck));
}

void CCorvantaApp::AddToDecoderBlacklist(const QString& programFileName) {
    // Only a list that already exists as a non-blank string is extended. A missing, non-string or
    // blank value is left alone, so the key can end up created but empty.
    auto store = SettingsStore::hive(Hive::CurrentUser);
    const QString key = QStringLiteral("Software\\GNU\\ffdshow");
    store->createKey(key);
    const auto value = store->value(key, QStringLiteral("blacklist"));
    if (!value || value->type() != RegValue::Type::String)
        return;
    // The list belongs to other programs too: "a.exe;b.exe;". The name is
    // added once, as an item of its own; the decoder package compares file
    // names without case.
    const QString list = value->toString();
    if (list.trimmed().isEmpty())
        return;
    // Items are compared trimmed and without case, so " Prog.exe " already counts as a program
    // named prog.exe.
    for (const QString& item : list.split(QLatin1Char(';')))
        if (item.trimmed().compare(programFileName, Qt::CaseInsensitive) == 0)
            return;
    QString extended = list;
    // With the name prog, "a.exe;b.exe" becomes "a.exe;b.exe;prog;". "a.exe; " already ends in ";"
    // once trimmed, so it becomes "a.exe; prog;".
    if (!extended.trimmed().endsWith(QLatin1Char(';')))
        extended += QLatin1Char(';');
    store->setValue(key, QStringLiteral("blacklist"),
                    RegValue::string(extended + programFileName + QLatin1Char(';')));
}

// ---------------------------------------------------------------- editor

bool CCorvantaApp::StartEditor(const QString& path, int waitMs, QString* reason) {
    // True means an editor window is there, either one already running or a new one that appeared
    // in time.
    const QString cls = QString::fromLatin1(kCutbayWindowClass);
    if (ActivateRunningInstance(cls))
        return true; // the path is not passed to a running editor
    WaitCursor wait;
    const QString program = FindCompanionProgram(QStringLiteral("cutbay"));
    // Every failure fills reason only when the caller passes one.
    if (program.isEmpty()) {
        if (reason)
            *reason = FormatStr(13013, ProgramFolder());
        return false;
    }
    if (!StartDetached(program, path.isEmpty() ? QStringList{} : QStringList{path})) {
        if (reason)
            *reason = FormatStr(13014, program);
        return false;
    }
    // Looks for the window, then sleeps 500 ms, until waitMs has passed, blocking the calling
    // thread. A waitMs of 0 expires at once, so the call returns false right after starting. A
    // negative waitMs never expires, so the call waits until the window appears.
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (IsInstanceRunning(cls, 200))
            return true;
        QThread::msleep(500);
    }
    return false; // started, but no window within the time: give up waiting
}

// ---------------------------------------------------------------- console send-to

namespace {

// Every error reported counts as a failure, which RunConsoleSendTo turns into exit code 1. Each
// message is flushed at once so that it appears while the run goes on.
class ConsoleReporter final : public IReporter {
public:
    explicit ConsoleReporter(QTextStream& err) : err_(err) {}
    void ShowError(const QString& text) override {
        ++failures;
        err_ << text << '\n';
        err_.flush();
    }
    void ShowTransferError(const QString& text) override {
        ++failures;
        err_ << ReplaceAppName(text) << '\n';
        err_.flush();
    }
    int failures = 0;

private:
    QTextStream& err_;
};

// The signal that asked the terminal run to end (0: none yet).
volatile std::sig_atomic_t g_stopSignal = 0;

// Only stores the number; the loop in RunConsoleSendTo notices it within one poll and does the
// stopping.
void onStopSignal(int sig) {
    g_stopSignal = sig;
}

// SIGINT, SIGTERM and SIGHUP end the queue cleanly while the guard lives:
// the running task is cancelled (its unfinished file removed), the waiting
// ones are dropped.
class StopSignals {
public:
    StopSignals() {
        // Clears any signal left from an earlier run. No flags are set, so system calls a signal
        // interrupts are not restarted.
        g_stopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = &onStopSignal;
        sigemptyset(&sa.sa_mask);
        // Each earlier handler is kept in previous_ at the same index as its signal.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &sa, &previous_[i]);
    }
    // Restores the earlier handlers, so the signals behave as before once the run is over.
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    // A copy would restore the same handlers a second time.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)]{};
};

QString signalName(int sig) {
    switch (sig) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        // Any other signal shows as its number.
        return QString::number(sig);
    }
}

// A progress of 0.5 gives 15 "#" and 15 ".", then " 50 %". Fractions are cut off, so 0.34 fills
// 10. Values outside 0 to 1 are held at an empty or full bar. The result is always 38 characters
// wide.
QString bar(float progress) {
    const int width = 30;
    const int filled = std::clamp(static_cast<int>(progress * width), 0, width);
    return QStringLiteral("[") + QString(filled, QLatin1Char('#')) +
           QString(width - filled, QLatin1Char('.')) + QStringLiteral("] ") +
           QStringLiteral("%1 %").arg(std::clamp(static_cast<int>(progress * 100), 0, 100), 3);
}

} // namespace

int CCorvantaApp::RunConsoleSendTo(const CExCommandLineInfo& info, QTextStream& out,
                                   QTextStream& err) {
    // The run's errors go to err through this reporter. Restore puts the earlier reporter back on
    // every return path.
    auto reporter = std::make_shared<ConsoleReporter>(err);
    auto previous = SetReporter(reporter);
    struct Restore {
        std::shared_ptr<IReporter> r;
        ~Restore() { SetReporter(r); }
    } restore{previous};

    CCorvantaDoc doc;
    // On a terminal the bar is redrawn in place with "\r". Into a pipe or file, lines are written
    // only when something changes.
    const bool tty = ::isatty(STDOUT_FILENO) == 1;
    StopSignals stopSignals;
    int stoppedBy = 0;
    // When a task ends without failing, the bar is wiped with 79 spaces, which covers the
    // 38-character bar, a space and 40 characters of description. The saved file is then printed
    // on its own line.
    doc.addCommandListener([&](int command, std::intptr_t param) {
        if (command != CMD_TASK_FINISHED || !param)
            return;
        auto* task = reinterpret_cast<CTranscodeTask*>(param);
        if (task->HasFailed())
            return;
        if (tty)
            out << '\r' << QString(79, QLatin1Char(' ')) << '\r';
        out << QStringLiteral("Gespeichert: ") << task->GetOutputFile() << '\n';
        out.flush();
    });
    // Loops until the queue is idle and empty or a stop signal arrives, polling every 100 ms.
    // Whoever calls showTaskList is held for the whole run.
    doc.showTaskList = [&](CCorvantaDoc& d) {
        QString text, shown;
        bool idle = false;
        // text is the status pane's; the terminal shows the task's own line.
        float progress = 0;
        int lastStep = -1;
        for (;;) {
            // Waiting tasks are removed from the front until none is left, and then the running
            // one is cancelled. stoppedBy carries the signal on to the exit code.
            if (const int sig = g_stopSignal) {
                while (!d.waitingTasks().empty())
                    d.RemoveWaitingTask(0);
                d.CancelCurrentTask();
                stoppedBy = sig;
                if (tty)
                    out << '\n';
                out.flush();
                err << FormatStr(11212, signalName(sig)) << '\n';
                err.flush();
                return;
            }
            d.PollQueue(text, idle, progress);
            // Ends only when the poll reports idle and no task is running or waiting.
            if (idle && !d.currentTask() && d.waitingTasks().empty())
                break;
            if (ITask* task = d.currentTask()) {
                // The running task itself: the poll may just have started the next one.
                const QString description = task->GetDescription();
                progress = task->GetProgress();
                // Tenths of the progress, so 0.37 gives 3. A log gets a new line whenever the
                // tenth or the description changes.
                const int step = static_cast<int>(progress * 10);
                if (tty) {
                    out << '\r' << bar(progress) << ' ' << description.left(40);
                    out.flush();
                } else if (description != shown || step != lastStep) {
                    // Into a log: a line when a task starts and every tenth.
                    out << bar(progress) << ' ' << description << '\n';
                    out.flush();
                }
                shown = description;
                lastStep = step;
            }
            QThread::msleep(100);
        }
        if (tty)
            out << '\n';
    };
    // A start-up failure takes precedence: its message and code are returned before any signal or
    // failure count is looked at.
    const StartStop stop = CSendToStart(doc, info).Run();
    if (stop.exitCode) {
        err << stop.message << '\n';
        return stop.exitCode;
    }
    // For example, SIGINT (2) gives 130.
    if (stoppedBy)
        return 128 + stoppedBy; // as a shell reports a process ended by it
    // A single reported error makes the run's exit code 1.
    return reporter->failures > 0 ? 1 : 0;
}

int CCorvantaApp::RunConsoleList(const CExCommandLineInfo& info, QTextStream& out,
                                 QTextStream& err) {
    CCorvantaDoc doc;
    CSendToStart start(doc, info);
    // Only the source is prepared; nothing is converted.
    const StartStop stop = start.PrepareSource(true);
    if (stop.exitCode) {
        err << stop.message << '\n';
        return stop.exitCode;
    }
    const CTerminalPage* page = start.page();
    // Having no titles is reported on err but is not an error, so the exit code stays 0.
    if (page->titles().empty())
        err << FormatStr(resources::IDS_SOURCE_NO_TITLES, start.source()->name) << '\n';
    // Only the indices that page->checked() yields are printed, in its order, each as the page
    // formats it.
    for (int index : page->checked())
        out << page->Line(index) << '\n';
    return 0;
}

} // namespace zevlo
