// Cutbay's start: an empty main frame for now. It already answers Flickport,
// which finds a running Cutbay by the frame's window class name and asks it
// to come to the front.

#include "mediagraph/ui/VideoSurface.h"
#include "platform/SingleInstance.h"
#include "platform/StringTable.h"
#include "platform/Translations.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QMainWindow>

using namespace zevlo;

namespace {
const QString kWindowClass = QStringLiteral("Cutbay:{C581044D-54CF-4630-A4EA-29EC018E4AFF}");
}

int main(int argc, char** argv) {
    StringTable::setCurrent(&resources::CutbayStrings());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cutbay"));
    InstallGermanQtTranslations();
    InstallVideoSurface(); // previews show their pictures in widgets

    QMainWindow frame;
    frame.setObjectName(QStringLiteral("CMainFrame"));
    frame.setWindowTitle(LoadStr(IDS_APP_TITLE));
    frame.resize(1024, 700);

    InstanceServer instance(kWindowClass);
    QObject::connect(&instance, &InstanceServer::activateRequested, &frame, [&frame] {
        if (frame.isMinimized())
            frame.showNormal();
        frame.raise();
        frame.activateWindow();
    });
    frame.show();
    return app.exec();
}
