#pragma once
// The picture output of the graphical programs: a widget that shows the
// frames a video renderer presents, in the shape of the picture with black
// bars, and keeps the last one for repaints.

#include "mediagraph/PlaybackOutputs.h"

#include <memory>

namespace zevlo {

// A picture surface. Present may come from any thread; the window calls
// (owner, position, visibility) belong to the GUI thread, and from another
// thread they are queued to it. Widget() answers null off the GUI thread.
std::unique_ptr<IVideoOutput> MakeVideoSurface();

// Makes the surface the program's picture output (SetVideoOutputFactory);
// call once the QApplication exists.
void InstallVideoSurface();

} // namespace zevlo
