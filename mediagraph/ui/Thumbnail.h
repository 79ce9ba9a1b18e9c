#pragma once
// Pictures of media files for lists: a frame of a movie as an image.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace zevlo {

// A device-independent bitmap (40-byte header, 24-bit rows bottom up or top
// down, padded to four bytes) as an image; null when it is not one.
QImage ImageFromDib(const std::vector<std::uint8_t>& dib);

// The picture from the middle of a movie at the given size; null for files
// without a picture and for files that cannot be read.
QImage ReadThumbnail(const QString& path, int width, int height);

} // namespace zevlo
