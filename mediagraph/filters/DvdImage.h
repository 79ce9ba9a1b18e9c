#pragma once
// Files inside an ISO 9660 image of a Video DVD, named as if the image were
// a folder: "/home/anna/filme.iso/VIDEO_TS/VTS_01_1.VOB". The VOB files of
// a DVD are single extents of whole sectors, so they are read straight from
// the image at their offset.

#include <cstdint>
#include <string>

namespace zevlo {

// Splits a path at the image it runs through: image "/home/anna/filme.iso",
// inner "/VIDEO_TS/VTS_01_1.VOB". False when no part of the path is a
// regular file (an ordinary path).
bool SplitImagePath(const std::string& path, std::string& image, std::string& inner);
// Where a file lies in the image, in bytes. False when the image cannot be
// read or has no such file (names are compared without case and version).
bool ImageFileExtent(const std::string& image, const std::string& inner, std::int64_t& offset,
                     std::int64_t& size);
// A small file of the image, read whole (at most maxBytes).
bool ReadImageFile(const std::string& image, const std::string& inner, std::string& bytes,
                   std::int64_t maxBytes);
// True when path is an image holding /VIDEO_TS/VIDEO_TS.IFO.
bool IsDvdImage(const std::string& path);

} // namespace zevlo
