#pragma once
// The user's folders the programs read and write: videos, music, pictures,
// application data, the temporary folder and home. They follow the XDG
// settings of the session (so a test's own HOME and XDG_* folders win).

#include <QString>

namespace zevlo {

enum class SpecialFolder { Home, Videos, Music, Pictures, AppData, Temp };

// The folder's path without a trailing slash. With create set, a missing
// folder is made; an empty string means it could not be.
QString SpecialFolderPath(SpecialFolder folder, bool create = true);

// The part of a path after its last "/" (the whole text when there is none).
QString FileNameOf(const QString& path);

} // namespace zevlo
