#pragma once
// The pictures of Cutbay's toolbar commands, drawn at run time: file
// commands, editing commands, transport and zoom.

#include <QIcon>

namespace zevlo::cutbay {

// The picture of a command by its number; a null icon for a command
// without one.
QIcon CommandIcon(int command);

} // namespace zevlo::cutbay
