// The export dialog's number edits and their arrows.

#include "CutbayFixtures.h"
#include "support/TestEnvironment.h"

#include "cutbay/app/ExportMovieDlg.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevlo::cutbay {
namespace {

// Each number edit has a CSpinArrows child, found by object name and bound to that edit, with the
// range shown. Clicks stop at both ends and pull an out-of-range value back to the top, while
// values typed and accepted are taken without limits.
TEST(ExportDialog, ArrowsStepWithinTheirRangesAndTypedNumbersStayAsTyped) {
    test::CutbayFixture fixture;
    CExportMovieModel model(std::make_shared<CPreviewPlayer>());
    CExportMovieDlg dlg(model);
    dlg.FileEdit()->setText(test::TestHome() + QStringLiteral("/film"));
    struct Case {
        const char* spin;
        QLineEdit* edit;
        int low, high;
    };
    const Case cases[] = {
        {"1088", dlg.WidthEdit(), 64, 2048},
        {"1090", dlg.HeightEdit(), 64, 2048},
        {"1092", dlg.RateEdit(), 5, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spin);
        auto* spin = dlg.findChild<CSpinArrows*>(QLatin1String(c.spin));
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->Buddy(), c.edit);
        EXPECT_EQ(spin->Low(), c.low);
        EXPECT_EQ(spin->High(), c.high);
        // The arrows are clicked as a user does.
        c.edit->setText(QString::number(c.high - 1));
        QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
        EXPECT_EQ(c.edit->text(), QString::number(c.high));
        QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
        EXPECT_EQ(c.edit->text(), QString::number(c.high)) << "the top is the end";
        c.edit->setText(QString::number(c.low + 1));
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        EXPECT_EQ(c.edit->text(), QString::number(c.low)) << "the bottom is the end";
        // A typed number beyond the range: the arrows bring it back.
        c.edit->setText(QStringLiteral("4000"));
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
        EXPECT_EQ(c.edit->text(), QString::number(c.high));
    }
    // Typed and left alone, 4000 is taken as it is.
    dlg.WidthEdit()->setText(QStringLiteral("4000"));
    dlg.HeightEdit()->setText(QStringLiteral("3"));
    // Rate text that is no number becomes 0 in the model.
    dlg.RateEdit()->setText(QStringLiteral("viele"));
    dlg.accept();
    EXPECT_EQ(model.width, 4000);
    EXPECT_EQ(model.height, 3);
    EXPECT_EQ(model.frameRate, 0);
}

} // namespace
} // namespace zevlo::cutbay
