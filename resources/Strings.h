#pragma once
// The two programs' string tables. Each program makes its own current with
// StringTable::setCurrent at start.

#include "platform/StringTable.h"

namespace zevlo::resources {

const StringTable& FlickportStrings();
const StringTable& CutbayStrings();

} // namespace zevlo::resources
