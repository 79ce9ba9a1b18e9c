// Flickport's start. The main window grows with the shell's own classes;
// for now it opens the program's frame with its title and minimum size.

#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QMainWindow>
#include <QTextStream>
#include <QTimer>

using namespace zevlo;

int main(int argc, char** argv) {
    StringTable::setCurrent(&resources::FlickportStrings());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("flickport"));
    QApplication::setApplicationDisplayName(LoadStr(IDS_APP_TITLE));

    QMainWindow frame;
    frame.setObjectName(QStringLiteral("CMainFrame"));
    frame.setWindowTitle(LoadStr(IDS_APP_TITLE));
    frame.setMinimumSize(800, 560);
    frame.resize(800, 560);
    frame.show();

    // --exit-after-start: open the window, report it and close again (used
    // by the main job on machines without a screen).
    if (app.arguments().contains(QStringLiteral("--exit-after-start"))) {
        QTimer::singleShot(500, &app, [&] {
            QTextStream(stdout) << frame.windowTitle() << ": Fenster " << frame.width() << " x "
                                << frame.height() << " geöffnet\n";
            app.quit();
        });
    }
    return app.exec();
}
