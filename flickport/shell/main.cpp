// Flickport's start: the send-to start runs without the main window (in the
// terminal when there is no screen or with --console); otherwise the main
// window opens.

#include "CorvantaApp.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>
#include <memory>

using namespace zevlo;

namespace {

bool hasScreen() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("flickport"));
    QApplication::setApplicationDisplayName(LoadStr(IDS_APP_TITLE));

    QMainWindow frame;
    frame.setObjectName(QStringLiteral("CMainFrame"));
    frame.setWindowTitle(LoadStr(IDS_APP_TITLE));
    frame.setMinimumSize(800, 560);
    frame.resize(800, 560);
    frame.show();

    // --exit-after-start: open the window, report it and close again.
    if (app.arguments().contains(QStringLiteral("--exit-after-start"))) {
        QTimer::singleShot(500, &app, [&] {
            QTextStream(stdout) << frame.windowTitle() << ": Fenster " << frame.width() << " x "
                                << frame.height() << " geöffnet\n";
            app.quit();
        });
    }
    return app.exec();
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
    if (info.help) {
        out << CExCommandLineInfo::Usage();
        return 0;
    }

    RegisterInstalledFilters();
    if (!info.sendToTarget.isEmpty() && (info.console || !hasScreen())) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("flickport"));
        CCorvantaApp flickport;
        if (!flickport.InitInstance(QStringLiteral("flickport")))
            return 0;
        return CCorvantaApp::RunConsoleSendTo(info, out, err);
    }
    {
        CCorvantaApp flickport;
        if (!flickport.InitInstance(QStringLiteral("flickport")))
            return 0;
    }
    if (!info.sendToTarget.isEmpty()) {
        // The task list window comes with the windows; until then the send-to
        // start shows its progress in the terminal here too.
        QCoreApplication app(argc, argv);
        return CCorvantaApp::RunConsoleSendTo(info, out, err);
    }
    return runWindow(argc, argv);
}
