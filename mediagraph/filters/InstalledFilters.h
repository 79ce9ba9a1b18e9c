#pragma once
// Puts every filter of ours into the object factory under its class
// identifier, with the category and merit intelligent connect uses. Both
// programs call this once at start; tests call it too.

namespace zevlo {

void RegisterInstalledFilters();

} // namespace zevlo
