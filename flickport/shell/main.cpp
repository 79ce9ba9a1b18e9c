// Flickport's start: the send-to start converts without the main window
// (the task list alone, or the terminal when there is no screen or with
// --console), --list prints a source's titles in the terminal; otherwise
// the start-up picture and the main window open.

#include "CorvantaApp.h"
#include "CorvantaDoc.h"
#include "DesktopActions.h"
#include "ErrorWindow.h"
#include "MediaListCtrl.h"
#include "SavedQueue.h"
#include "TaskDialogs.h"
#include "WindowSendTo.h"
#include "flickport/conversion/ComputerTarget.h"
#include "flickport/devices/PendingDevices.h"
#include "flickport/update/UpdateDlg.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "mediagraph/ui/VideoSurface.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Translations.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

using namespace zevlo;

namespace {

bool hasScreen() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// --screenshot=FILE[,MS]: saves the main window after MS milliseconds (1500
// by default) and ends; tools/screenshots.sh uses it.
void scheduleScreenshot(QWidget& window, const QString& spec) {
    const QString file = spec.section(QLatin1Char(','), 0, 0);
    const int ms =
        spec.contains(QLatin1Char(',')) ? spec.section(QLatin1Char(','), 1).toInt() : 1500;
    QTimer::singleShot(ms, &window, [&window, file] {
        window.grab().save(file);
        QTextStream(stdout) << "Bildschirmfoto: " << file << '\n';
        QCoreApplication::exit(0); // no closing question: the shot is taken
    });
}

} // namespace

int main(int argc, char** argv) {
    StringTable::setCurrent(&resources::FlickportStrings());
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CExCommandLineInfo info;
    info.Parse(args);
    QTextStream out(stdout), err(stderr);
    if (!info.errors.isEmpty()) {
        // Nothing is converted or opened on a command line that was not understood.
        for (const QString& e : info.errors)
            err << e << '\n';
        err << '\n' << CExCommandLineInfo::Usage();
        return 2;
    }
    if (info.help) {
        out << CExCommandLineInfo::Usage();
        return 0;
    }
    RegisterInstalledFilters();

    // Listing, the console and a send-to without a screen need no display
    // server: no window system is loaded at all.
    if (info.list || info.console || (!info.sendToTarget.isEmpty() && !hasScreen())) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("flickport"));
        CCorvantaApp flickport;
        if (!flickport.InitInstance(QStringLiteral("flickport")))
            return 0;
        return info.list ? CCorvantaApp::RunConsoleList(info, out, err)
                         : CCorvantaApp::RunConsoleSendTo(info, out, err);
    }

    if (!hasScreen() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // The window needs a display server; say so instead of aborting.
        err << ReplaceAppName(LoadStr(resources::IDS_NO_SCREEN_FOR_WINDOW)) << '\n';
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("flickport"));
    InstallGermanQtTranslations();
    QApplication::setApplicationDisplayName(LoadStr(IDS_APP_TITLE));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    InstallVideoSurface(); // previews show their pictures in widgets
    CCorvantaApp flickport;
    flickport.checkForUpdate = [] { return RunStartupUpdateCheck(); };
    if (!flickport.InitInstance(QStringLiteral("flickport")))
        return 0;
    SetReporter(std::make_shared<CWindowReporter>());
    CMediaListCtrl::EditorStarter() = [](const QString& path) {
        StartEditorForUser(QApplication::activeWindow(), path);
    };

    if (!info.sendToTarget.isEmpty()) {
        CCorvantaDoc doc;
        return RunWindowSendTo(doc, info);
    }

    // Declared before the document: it hears the document's last change.
    SavedQueue savedQueue;
    CCorvantaDoc doc;
    CMainFrame frame(doc, flickport);
    CSplashScreen splash(false);
    const QString& shot = info.screenshot;
    frame.show();
    if (shot.isEmpty()) {
        splash.show();
        splash.CloseAfter(1500);
    } else {
        scheduleScreenshot(frame, shot);
    }
    // A queue left behind by a crash or a kill is offered back; then every
    // change of the queue is saved. Another running Flickport holds the lock:
    // this one neither offers nor saves.
    if (savedQueue.Acquire()) {
        savedQueue.Attach(doc);
        savedQueue.OfferRestore(&frame, doc);
    }
    // Files on the command line go to the computer target in the window.
    if (!info.files.isEmpty())
        doc.AddTasks(dynamic_cast<CSourceDevice*>(doc.FindDevice(DEVICEID_ComputerSource)),
                     &info.files, dynamic_cast<CTargetDevice*>(doc.FindDevice(DEVICEID_Computer)));
    if (info.exitAfterStart) {
        QTimer::singleShot(2000, &app, [&] {
            out << frame.windowTitle() << ": Fenster " << frame.width() << " x " << frame.height()
                << " geöffnet\n";
            out.flush();
            app.quit();
        });
    }
    return app.exec();
}
