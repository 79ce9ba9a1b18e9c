#pragma once
// The programs' pictures by number (drawn by picgen, compiled in).

#include <QImage>

namespace zevlo::resources {

// The picture with that number, or a null image.
QImage PictureResource(int id);

} // namespace zevlo::resources
