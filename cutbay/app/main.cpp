// Cutbay's start. With terminal options it works on project files without
// a window (--new, --import, --list, --export=); otherwise it shows the main frame,
// which Flickport finds by the frame's window class name and asks to come
// to the front.

#include "cutbay/app/CutbayShell.h"
#include "cutbay/app/MainFrame.h"
#include "cutbay/app/TerminalExport.h"
#include "cutbay/doc/ProgressDlg.h"
#include "cutbay/doc/VideoDoc.h"
#include "editlib/ImportFilter.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/ui/VideoSurface.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/StringTable.h"
#include "platform/Translations.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace zevlo;
using namespace zevlo::resources;

namespace {
// The key under which the instance server below listens; a later start that reaches it makes this
// window come to the front.
const QString kWindowClass = QStringLiteral("Cutbay:{C581044D-54CF-4630-A4EA-29EC018E4AFF}");

// The options one terminal run carries out: an empty string or list means that step is skipped.
struct Terminal {
    QString newProject;
    QString project;
    QStringList imports;
    QString list;
    std::optional<cutbay::TerminalExport> exporting;
    bool help = false;
};

// The terminal options, nothing when there are none; bad ones print the
// usage.
std::optional<Terminal> ParseTerminal(int argc, char** argv, bool& bad) {
    // Any recognized option sets any, so a command line of plain file names alone still opens the
    // window.
    Terminal t;
    QStringList positional;
    bool any = false;
    bad = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Takes the next argument as the option's value; an option given last has none and makes
        // the line bad.
        const auto value = [&](QString& into) {
            any = true;
            if (i + 1 >= argc)
                bad = true;
            else
                into = QString::fromLocal8Bit(argv[++i]);
        };
        if (arg == QLatin1String("--new")) {
            value(t.newProject);
        } else if (arg == QLatin1String("--project")) {
            value(t.project);
        } else if (arg == QLatin1String("--list")) {
            value(t.list);
        } else if (arg == QLatin1String("--import")) {
            QString file;
            // A missing file is still appended, but bad is already set, so the usage is printed
            // and nothing runs.
            value(file);
            t.imports << file;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            any = t.help = true;
        } else if (cutbay::TakeExportOption(arg, t.exporting)) {
            any = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            any = bad = true;
        } else if (t.exporting && t.exporting->project.isEmpty()) {
            t.exporting->project = arg;
        } else {
            positional << arg;
        }
    }
    if (!any)
        return std::nullopt;
    // The export's project is the one file named; an option given after it
    // still belongs to the export.
    if (t.exporting) {
        // A file named before the export options is still taken, as long as it is the only one.
        if (t.exporting->project.isEmpty() && positional.size() == 1)
            t.exporting->project = positional.takeFirst();
        // An export runs alone: any other step or an extra file makes the line bad.
        if (t.exporting->output.isEmpty() || t.exporting->project.isEmpty() ||
            !positional.isEmpty() || !t.imports.isEmpty() || !t.newProject.isEmpty() ||
            !t.list.isEmpty())
            bad = true;
    }
    // Imports and --project come only together: imports need a project to go into, and a project
    // without imports is rejected.
    if (!t.imports.isEmpty() && t.project.isEmpty())
        bad = true;
    if (t.imports.isEmpty() && !t.project.isEmpty())
        bad = true;
    return t;
}

// Flushed at once so output keeps its order with the progress line written to stderr.
void Print(FILE* to, const QString& text) {
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
    std::fflush(to);
}

// REFERENCE_TIME counts 100 ns units, so 37,123,450,000 gives 3,712,345 ms and prints as
// 1:01:52.345; hours are not wrapped at 24.
QString Time(REFERENCE_TIME t) {
    const qint64 ms = t / 10000;
    return QString::asprintf("%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                             ms / 1000 % 60, ms % 1000);
}

// The end of the last clip of a track.
REFERENCE_TIME TrackEnd(const std::shared_ptr<edit::ITimelineTrack>& track) {
    // An empty track gives 0; taking the largest stop makes the result independent of clip order.
    REFERENCE_TIME end = 0;
    std::uint64_t h = 0;
    track->GetFirstClip(h);
    while (h) {
        REFERENCE_TIME start = 0, stop = 0;
        track->GetClipTimes(h, start, stop);
        end = std::max(end, stop);
        // A failed step ends the walk, as does a zero handle.
        if (FAILED(track->GetNextClip(h)))
            break;
    }
    return end;
}

int RunTerminal(const Terminal& t) {
    // Messages and progress go to the terminal.
    SetMessageHandler([](const MessageRequest& r) {
        Print(stderr, r.text);
        return IDOK;
    });
    // Polls the work every 100 ms and rewrites the progress line only when the percent changes;
    // the first nonzero Tick result ends the run and is returned.
    cutbay::SetProgressRunner([](cutbay::CProgressModel& m) {
        m.Start();
        int shown = -1;
        for (;;) {
            QThread::msleep(100);
            const int r = m.Tick();
            if (m.Percent() != shown) {
                shown = m.Percent();
                std::fprintf(stderr, "\r%s: %3d %%", m.StatusText().toLocal8Bit().constData(),
                             shown);
                std::fflush(stderr);
            }
            if (r) {
                std::fprintf(stderr, "\n");
                return r;
            }
        }
    });
    // An export skips the document steps below.
    if (t.exporting)
        return cutbay::RunTerminalExport(*t.exporting);
    cutbay::CVideoDoc doc;
    if (!doc.IsUsable())
        return 2;
    // The remaining steps may all be given at once and run in this order: new, import, list.
    if (!t.newProject.isEmpty()) {
        if (!doc.OnNewDocument() || !doc.OnSaveDocument(t.newProject))
            return 2;
        Print(stdout, FormatStr(IDS_CB_CMDLINE_DONE, t.newProject));
    }
    if (!t.project.isEmpty()) {
        const bool exists = QFileInfo::exists(t.project);
        // A project path that does not exist yet becomes a new document, written there by the save
        // below.
        if (exists ? !doc.OnOpenDocument(t.project) : !doc.OnNewDocument())
            return 2;
        int failed = 0;
        for (const QString& given : t.imports) {
            // The project keeps where its files are, wherever it is opened.
            const QString file = QFileInfo(given).absoluteFilePath();
            REFERENCE_TIME length = 0;
            // A file the video probe accepts goes on track 0, anything else is tried as sound on
            // track 1.
            const bool movie = SUCCEEDED(edit::ProbeVideoFile(file.toStdString(), length));
            auto clip = movie ? doc.ImportVideoClip(file) : doc.ImportAudioClip(file);
            if (!clip) {
                ++failed;
                continue;
            }
            std::shared_ptr<edit::ITimelineTrack> track;
            doc.GetTimeline()->GetTrack(movie ? 0 : 1, track);
            // The checkpoint comes before the action, as in the window, so the import stays
            // undoable in the saved project.
            doc.TakeCheckpoint();
            doc.GetTimeline()->BeginAction(-1, LoadStr(IDS_CB_IMPORT_ACTION).toStdString());
            std::uint64_t handle = 0;
            // Each file goes after the current end of its track, so several imports line up in the
            // given order.
            track->InsertClip(TrackEnd(track), clip, handle);
            doc.GetTimeline()->EndAction();
        }
        if (!doc.OnSaveDocument(t.project))
            return 2;
        Print(stdout, FormatStr(IDS_CB_CMDLINE_DONE, t.project));
        // The project is still saved when some imports failed; the exit code 1 reports them.
        if (failed)
            return 1;
    }
    if (!t.list.isEmpty()) {
        if (!doc.OnOpenDocument(t.list))
            return 2;
        const cutbay::Project p = doc.Snapshot();
        for (std::size_t i = 0; i < p.tracks.size(); ++i) {
            const auto& track = p.tracks[i];
            Print(stdout, QStringLiteral("%1\t%2\t%3 Clips")
                              .arg(i)
                              .arg(QString::fromStdString(track.name))
                              .arg(track.clips.size()));
            for (const auto& c : track.clips)
                Print(stdout,
                      QStringLiteral("\t%1-%2\t%3")
                          .arg(Time(c.start), Time(c.stop), QString::fromStdString(c.path)));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Registration runs first, before either kind of application object exists.
    cutbay::RegisterCutbay();

    bool bad = false;
    if (const auto terminal = ParseTerminal(argc, argv, bad)) {
        // A terminal run builds no widgets, so the core application without a GUI is enough.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("cutbay"));
        if (bad || terminal->help) {
            Print(bad ? stderr : stdout, LoadStr(IDS_CB_CMDLINE_USAGE));
            // A bad line exits 2 with the usage on stderr; --help exits 0 with it on stdout.
            return bad ? 2 : 0;
        }
        return RunTerminal(*terminal);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cutbay"));
    InstallGermanQtTranslations();
    InstallVideoSurface(); // previews show their pictures in widgets

    cutbay::CVideoDoc doc;
    if (!doc.IsUsable()) {
        ShowMessage(nullptr, LoadStr(100), MsgButtons::Ok, MsgIcon::Error);
        return 2;
    }
    cutbay::CMainFrame frame(doc);
    frame.resize(1024, 768);
    // A file given on the command line is opened: a project loads, any
    // other file becomes a new project holding it.
    QString given;
    // Only the first nonempty argument is used.
    for (int i = 1; i < argc && given.isEmpty(); ++i)
        given = QString::fromLocal8Bit(argv[i]);
    // Either with no argument or when opening fails, the frame starts with an empty project.
    if (given.isEmpty() || !frame.OpenFile(given))
        frame.OnFileNew();

    InstanceServer instance(kWindowClass);
    QObject::connect(&instance, &InstanceServer::activateRequested, &frame, [&frame] {
        // A minimized frame is restored first, since raising alone leaves it minimized.
        if (frame.isMinimized())
            frame.showNormal();
        frame.raise();
        frame.activateWindow();
    });
    frame.show();
    // Once the window is up: a backup copy left by a run that did not end
    // cleanly is offered for restoring.
    QTimer::singleShot(0, &frame, [&frame] { frame.OfferRestore(); });
    return app.exec();
}
