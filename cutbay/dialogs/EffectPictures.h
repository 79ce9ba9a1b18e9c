#pragma once
// The pictures of the effects and transitions dialogs, drawn rather than
// stored: the effect catalogue's 32x32 strip (one picture per effect, in
// catalogue order) and the 128x128 picture of each transition, drawn from
// the same mask function the renderer uses at half progress.

#include <QImage>

namespace zevlo::cutbay {

// The strip of the four effect pictures, 32 pixels high, 32 wide each.
QImage EffectPictureStrip();
// One effect's picture (catalogue index 0..3); a null image otherwise.
QImage EffectPicture(int index);

// The picture of a transition code (0 the cross-fade, else a wipe pattern)
// at `size` pixels square: the outgoing clip light, the incoming one dark
// blue, as half-way through. A null image for a code that is neither.
QImage TransitionPicture(int code, int size = 128);

} // namespace zevlo::cutbay
