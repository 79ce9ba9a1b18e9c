// Cutbay's window over a project with one file imported at the cursor, as a
// user would leave it before a crash: the backup copy is written while it
// runs, and the test kills it. Usage: autosave-child PROJECT FILE.

#include "cutbay/app/CutbayShell.h"
#include "cutbay/app/MainFrame.h"
#include "cutbay/app/VideoView.h"
#include "cutbay/doc/VideoDoc.h"

#include <QApplication>

#include <cstdio>

using namespace zevlo;

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    cutbay::RegisterCutbay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("cutbay"));
    cutbay::CVideoDoc doc;
    cutbay::CMainFrame frame(doc);
    if (!frame.OpenFile(QString::fromLocal8Bit(argv[1])))
        return 1;
    frame.show();
    if (!frame.View()->ImportFile(QString::fromLocal8Bit(argv[2])))
        return 1;
    std::printf("imported\n");
    std::fflush(stdout);
    return app.exec();
}
