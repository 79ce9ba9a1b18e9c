#pragma once
// Cutbay's document ready for a test: its string table, the installed
// filters, the editing library with its import filter listed, and the
// messages it shows recorded instead of shown.

#include "cutbay/doc/ProgressDlg.h"
#include "cutbay/doc/VideoDoc.h"
#include "platform/MessageBox.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QString>
#include <QStringList>

namespace zevlo::test {

class CutbayFixture {
public:
    // Lists the FFmpeg import filter unless told not to.
    explicit CutbayFixture(bool listImportFilter = true);
    ~CutbayFixture();

    QStringList messages;

private:
    MessageHandler previousMessages_;
    cutbay::ProgressRunner previousRunner_;
};

// A media file in the test's home folder.
QString MakeMedia(const QString& fileName, tools::GeneratorOptions opt = {});

} // namespace zevlo::test
