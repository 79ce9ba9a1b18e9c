// main() of every test program: per-test folders, a Qt application (a
// headless GUI one where widgets are tested) and GoogleTest.

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#ifdef ZEVLO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv) {
#ifdef ZEVLO_TEST_WIDGETS
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    zevlo::test::InstallPerTestFolders();
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
