#pragma once
// Finding the handheld: a Sony PSP or PSP go connected in USB mode is a
// removable drive with a folder PSP at its root. Its movies lie in VIDEO
// and its music in MUSIC at the same root (neither need exist).

#include <QString>

namespace zevlo {

// The root (mount point) of the first removable volume, in the volume
// service's order, whose root holds a folder PSP; empty when none does.
QString FindHandheldRoot();

// The handheld's folders under its root.
QString HandheldVideoFolder(const QString& root);
QString HandheldMusicFolder(const QString& root);

} // namespace zevlo
