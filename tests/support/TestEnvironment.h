#pragma once
// Every test runs with its own home, config, data, cache and temporary
// folders and its own machine-wide settings file, made before the test and
// removed after it. Power-off is forbidden in the whole test process.

#include <QString>

namespace zevlo::test {

// The current test's own folder (HOME points there).
QString TestHome();

// Installs the per-test folders as a GoogleTest listener; TestMain calls it.
void InstallPerTestFolders();

} // namespace zevlo::test
