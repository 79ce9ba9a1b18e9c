/*
 * Hands a path or address to the desktop, the shipped manual to the desktop's viewer, or a file to
 * the editor. Each function returns true on success; otherwise it shows an error box built from a
 * string-table entry and the reported reason, then returns false.
 */
#include "DesktopActions.h"

#include "CorvantaApp.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/StringTable.h"

#include <QFileInfo>

namespace zevlo {

bool OpenForUser(QWidget* parent, const QString& pathOrUrl) {
    QString why;
    if (OpenWithDefaultApp(pathOrUrl, &why))
        return true;
    ShowMessage(parent, FormatStr(13010, pathOrUrl, why), MsgButtons::Ok, MsgIcon::Error);
    return false;
}

bool OpenManual(QWidget* parent) {
    // Installed: <prefix>/bin and <prefix>/share/zevlo; the build tree lays
    // the manual out the same way under the build folder.
    const QString manual = ProgramFolder() + QStringLiteral("/../share/zevlo/flickport-hilfe.html");
    const QFileInfo info(manual);
    // When the manual is missing, the error names its absolute path, with the "/../" resolved, so
    // the user sees where the program looked.
    if (!info.exists()) {
        ShowMessage(parent, FormatStr(13012, QFileInfo(manual).absoluteFilePath()), MsgButtons::Ok,
                    MsgIcon::Error);
        return false;
    }
    // The file exists at this point, so its canonical path can resolve the ".." segment and any
    // links before the path goes to the desktop.
    return OpenForUser(parent, info.canonicalFilePath());
}

bool StartEditorForUser(QWidget* parent, const QString& path) {
    QString why;
    if (CCorvantaApp::StartEditor(path, 15000, &why))
        return true;
    ShowMessage(parent, FormatStr(13011, why), MsgButtons::Ok, MsgIcon::Error);
    return false;
}

} // namespace zevlo
