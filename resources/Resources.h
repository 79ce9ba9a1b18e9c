#pragma once
// Binary and text resources of the programs, by type and number.

#include <QByteArray>

namespace zevlo::resources {

inline constexpr int IDR_WM_PROFILE_TEMPLATE = 10075;

// The resource of type "XML" with that id (8-bit text), or empty.
QByteArray XmlResource(int id);

} // namespace zevlo::resources
