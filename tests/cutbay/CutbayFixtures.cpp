/*
 * Sets up and tears down the process-wide state the Cutbay tests rely on. The constructor
 * registers the filters, the editing library and the string table, then swaps in a recording
 * message handler and a progress runner, keeping the previous two. The destructor puts those two
 * back. MakeMedia writes a generated media file under the test home and returns its path.
 */
#include "CutbayFixtures.h"

#include "mediagraph/filters/InstalledFilters.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zevlo::test {

CutbayFixture::CutbayFixture(bool listImportFilter) {
    RegisterInstalledFilters();
    edit::RegisterEditingLibrary();
    StringTable::setCurrent(&resources::CutbayStrings());
    if (listImportFilter) {
        EXPECT_EQ(edit::RegisterImportFilters(), S_OK);
    }
    // Every message is appended to messages and answered with IDOK, so code that asks the user
    // goes on as if confirmed; the earlier handler is kept for the destructor.
    previousMessages_ = SetMessageHandler([this](const MessageRequest& r) {
        messages << r.text;
        return IDOK;
    });
    // Progress runs without a window, polled quicker than a person would.
    previousRunner_ = cutbay::SetProgressRunner(
        [](cutbay::CProgressModel& m) { return cutbay::RunProgressLoop(m, 20); });
}

// Restores only the handler and the runner; the registrations made in the constructor stay in
// place.
CutbayFixture::~CutbayFixture() {
    SetMessageHandler(previousMessages_);
    cutbay::SetProgressRunner(previousRunner_);
}

QString MakeMedia(const QString& fileName, tools::GeneratorOptions opt) {
    const QString path = TestHome() + QLatin1Char('/') + fileName;
    // Creates any missing parent folders, since fileName may hold subfolders, before the generator
    // writes there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    opt.output = path.toStdString();
    opt.quiet = true;
    std::string error;
    // A failed generation marks the test failed with the generator's error, but the path is still
    // returned.
    EXPECT_TRUE(tools::GenerateMedia(opt, error)) << error;
    return path;
}

} // namespace zevlo::test
