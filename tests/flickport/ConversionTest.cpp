#include "flickport/conversion/ComputerTarget.h"
#include "flickport/conversion/TranscodeTask.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Fixtures.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterInstalledFilters();
        StringTable::setCurrent(&resources::FlickportStrings());
        target.setOutputFolder(test::TestHome());
    }
    CSourceDevice source;
    CComputerTgtDev target;
    test::ScopedReporter reporter;
};

} // namespace

TEST_F(Conversion, PspProfileFromAnAviClip) {
    tools::GeneratorOptions opt;
    opt.width = 640;
    opt.height = 480;
    opt.acodec = "ac3";
    opt.duration = 3;
    const QString in = test::MakeClip("Urlaub.avi", opt);
    CTranscodeTask task(&source, &target, "Urlaub", in, false);
    ASSERT_TRUE(task.Start());
    const auto run = test::RunTask(task);
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(task.HasFailed());
    EXPECT_NEAR(run.lastProgress, 1.0, 0.05);
    const auto probed = test::Probe(task.GetOutputFile());
    ASSERT_TRUE(probed.has_value());
    const auto* v = probed->stream("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_EQ(v->frameRate, "30000/1001");
    const auto* a = probed->stream("audio");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->codec, "aac");
    EXPECT_NEAR(probed->duration, 3.0, 0.1);
}
