#include "CorvantaApp.h"

#include "CorvantaDoc.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/PreferredDecoders.h"
#include "flickport/devices/Reporter.h"
#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace zevlo {

// ---------------------------------------------------------------- command line

void CExCommandLineInfo::Parse(const QStringList& args) {
    for (const QString& arg : args) {
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            files << arg;
            continue;
        }
        QString sw = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const auto eq = sw.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? sw : sw.left(eq);
        const QString value = eq < 0 ? QString() : sw.mid(eq + 1);
        if (key.compare(QLatin1String("sendto"), Qt::CaseInsensitive) == 0 && eq >= 0)
            sendToTarget = value;
        else if (key == QLatin1String("console"))
            console = true;
        else if (key == QLatin1String("help") || key == QLatin1String("h"))
            help = true;
        else if (key == QLatin1String("output-folder") && eq >= 0)
            outputFolder = value;
        else if (key == QLatin1String("format") && eq >= 0)
            format = value;
        else if (key == QLatin1String("profile") && eq >= 0) {
            bool ok = false;
            profile = value.toInt(&ok);
            if (!ok)
                unknown << arg;
        } else
            unknown << arg;
    }
}

QString CExCommandLineInfo::Usage() {
    return QStringLiteral(
        "Aufruf: flickport [OPTIONEN] [DATEIEN...]\n"
        "\n"
        "Ohne Optionen öffnet Flickport sein Fenster.\n"
        "\n"
        "  --sendto=ZIEL          die Dateien an das Ziel senden (z. B. \"Arbeitsplatz\",\n"
        "                         \"Sony PSP\") und ohne Hauptfenster umwandeln\n"
        "  --console              die Umwandlung im Terminal zeigen (ohne Bildschirm\n"
        "                         ohnehin)\n"
        "  --output-folder=ORDNER Zielordner für \"Arbeitsplatz\" (Vorgabe: Videos)\n"
        "  --format=FORMAT        Zielformat für \"Arbeitsplatz\": mp4, wmv, wav, m4a\n"
        "                         oder mp3\n"
        "  --profile=N            Profil N des Zielformats (ab 0)\n"
        "  --help                 diese Hilfe\n"
        "\n"
        "Rückgabewert: 0 alles umgewandelt, 1 eine Datei schlug fehl, 2 unbekanntes Ziel.\n");
}

// ---------------------------------------------------------------- settings

bool CCorvantaApp::InitInstance(const QString& programFileName) {
    SetPreferredDecoders();
    AddToDecoderBlacklist(programFileName);
    RegKey general(Hive::CurrentUser,
                   QString::fromLatin1(kFlickportKey) + QStringLiteral("\\General"));
    updateCheck = static_cast<int>(general.readDword(QStringLiteral("UpdateCheck"), 1));
    if (updateCheck != 0 && checkForUpdate) {
        if (checkForUpdate())
            return false;
        updateCheck = static_cast<int>(general.readDword(QStringLiteral("UpdateCheck"), 1));
    }
    return true;
}

void CCorvantaApp::ToggleUpdateCheck() {
    updateCheck = updateCheck ? 0 : 1;
    RegKey(Hive::CurrentUser, QString::fromLatin1(kFlickportKey) + QStringLiteral("\\General"))
        .writeDword(QStringLiteral("UpdateCheck"), static_cast<std::uint32_t>(updateCheck));
}

void CCorvantaApp::AddToDecoderBlacklist(const QString& programFileName) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    const QString key = QStringLiteral("Software\\GNU\\ffdshow");
    store->createKey(key);
    const auto value = store->value(key, QStringLiteral("blacklist"));
    if (!value || value->type() != RegValue::Type::String)
        return;
    const QString list = value->toString();
    if (list.isEmpty() || list.split(QLatin1Char(';')).contains(programFileName))
        return;
    store->setValue(key, QStringLiteral("blacklist"),
                    RegValue::string(list + programFileName + ';'));
}

// ---------------------------------------------------------------- editor

bool CCorvantaApp::StartEditor(const QString& path, int waitMs) {
    const QString cls = QString::fromLatin1(kCutbayWindowClass);
    if (ActivateRunningInstance(cls))
        return true; // the path is not passed to a running editor
    WaitCursor wait;
    const QString program = ProgramFolder() + QStringLiteral("/cutbay");
    if (!StartDetached(program, path.isEmpty() ? QStringList{} : QStringList{path}))
        return false;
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

void onStopSignal(int sig) {
    g_stopSignal = sig;
}

// SIGINT, SIGTERM and SIGHUP end the queue cleanly while the guard lives:
// the running task is cancelled (its unfinished file removed), the waiting
// ones are dropped.
class StopSignals {
public:
    StopSignals() {
        g_stopSignal = 0;
        struct sigaction sa {};
        sa.sa_handler = &onStopSignal;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &sa, &previous_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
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
        return QString::number(sig);
    }
}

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
    auto reporter = std::make_shared<ConsoleReporter>(err);
    auto previous = SetReporter(reporter);
    struct Restore {
        std::shared_ptr<IReporter> r;
        ~Restore() { SetReporter(r); }
    } restore{previous};

    CCorvantaDoc doc;
    if (auto* computer = dynamic_cast<CComputerTgtDev*>(doc.FindDevice(DEVICEID_Computer))) {
        if (!info.outputFolder.isEmpty()) {
            const QString folder = QFileInfo(info.outputFolder).absoluteFilePath();
            if (!QDir().mkpath(folder)) {
                err << QStringLiteral("Der Ordner %1 kann nicht angelegt werden.\n").arg(folder);
                return 1;
            }
            computer->setOutputFolder(folder);
        }
        if (!info.format.isEmpty()) {
            CTargetHandler* handler = computer->handlerForExtension(info.format);
            if (!handler) {
                err << QStringLiteral("Unbekanntes Zielformat: %1\n").arg(info.format);
                return 2;
            }
            for (std::size_t i = 0; i < computer->handlers().size(); ++i)
                if (computer->handlers()[i].get() == handler)
                    computer->setCurrentHandler(static_cast<int>(i));
        }
        if (info.profile >= 0) {
            if (info.profile >= computer->currentHandler()->profileCount()) {
                err << QStringLiteral("Das Zielformat hat kein Profil %1.\n").arg(info.profile);
                return 2;
            }
            computer->currentHandler()->SelectProfile(info.profile);
        }
    }

    const bool tty = ::isatty(STDOUT_FILENO) == 1;
    StopSignals stopSignals;
    int stoppedBy = 0;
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
    doc.showTaskList = [&](CCorvantaDoc& d) {
        QString text, shown;
        bool idle = false;
        // text is the status pane's; the terminal shows the task's own line.
        float progress = 0;
        int lastStep = -1;
        for (;;) {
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
            if (idle && !d.currentTask() && d.waitingTasks().empty())
                break;
            if (ITask* task = d.currentTask()) {
                // The running task itself: the poll may just have started the next one.
                const QString description = task->GetDescription();
                progress = task->GetProgress();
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
    if (!doc.SendTo(info.sendToTarget, info.files)) {
        err << FormatStr(280, info.sendToTarget) << '\n';
        return 2;
    }
    if (stoppedBy)
        return 128 + stoppedBy; // as a shell reports a process ended by it
    return reporter->failures > 0 ? 1 : 0;
}

} // namespace zevlo
