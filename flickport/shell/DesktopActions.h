#pragma once
// What the windows hand to the desktop or to the editor: the manual, a file
// to play, Cutbay. When that cannot be done the user is told what and why,
// never left with a menu entry that does nothing.

#include <QString>

class QWidget;

namespace zevlo {

// Opens a file or address with the desktop's application for it.
bool OpenForUser(QWidget* parent, const QString& pathOrUrl);
// The German manual shipped with the program (F1).
bool OpenManual(QWidget* parent);
// Starts Cutbay (with a file to import, or none).
bool StartEditorForUser(QWidget* parent, const QString& path);

} // namespace zevlo
