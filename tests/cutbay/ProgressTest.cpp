// The progress dialog and its model: when a run ends, what it shows, and
// that cancelling reaches the work.

#include "CutbayFixtures.h"
#include "support/TestEnvironment.h"

#include "encoding/WMVTargetHandler.h"
#include "mediagraph/filters/FilterIds.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace zevlo::cutbay {
namespace {

// An IAudioTask that reports running for a set number of polls and counts its Start, Cancel and
// IsRunning calls.
class FakeTask final : public IAudioTask {
public:
    explicit FakeTask(int runningPolls, QString name = QStringLiteral("Ton & Bild"))
        : left_(runningPolls), name_(std::move(name)) {}
    bool Start() override {
        ++starts;
        return true;
    }
    void Cancel() override { ++cancels; }
    bool IsRunning() override {
        ++polls;
        // Post-decrement: with runningPolls 2, the polls answer true, true, then false, so a
        // finished run has polled 3 times. Any cancel ends it at once.
        return cancels == 0 && left_-- > 0;
    }
    // A quarter per poll, so after 4 polls this reaches 1.0.
    double GetProgress() override { return 0.25 * polls; }
    QString GetName() override { return name_; }

    int starts = 0;
    int cancels = 0;
    int polls = 0;

private:
    int left_;
    QString name_;
};

// An IExportProgress that is always half done and reports done from its third poll on.
class FakeExport final : public IExportProgress {
public:
    HRESULT GetExportProgress(double& fraction, std::int16_t& done) override {
        fraction = 0.5;
        // Polls 1 and 2 give done 0, and poll 3 gives 1.
        done = ++polls >= 3 ? 1 : 0;
        return S_OK;
    }
    HRESULT CancelExport() override {
        ++cancels;
        return S_OK;
    }
    int polls = 0;
    int cancels = 0;
};

TEST(ProgressModel, TaskModeRunsUntilTheTaskStops) {
    test::CutbayFixture fixture;
    FakeTask task(2);
    CProgressModel model(&task);
    // The model doubles the ampersand, while the dialog's label shows it single.
    EXPECT_EQ(model.StatusText(), QStringLiteral("Ton && Bild"));
    // Two running polls plus the final false one make the 3 polls checked below.
    EXPECT_EQ(RunProgressLoop(model, 1), IDOK);
    EXPECT_EQ(task.starts, 1);
    EXPECT_EQ(task.polls, 3);
    EXPECT_EQ(task.cancels, 0);
}

TEST(ProgressModel, ExportModeEndsWhenThePlayerIsDone) {
    test::CutbayFixture fixture;
    auto player = std::make_shared<FakeExport>();
    CProgressModel model(player);
    EXPECT_EQ(model.StatusText(), QStringLiteral("Video-Datei wird exportiert"));
    // The first poll reports not done, so Tick gives 0, and a fraction of 0.5 gives 50 percent.
    EXPECT_EQ(model.Tick(), 0);
    EXPECT_EQ(model.Percent(), 50);
    EXPECT_EQ(RunProgressLoop(model, 1), IDOK);
    // Cancel still reaches the export after the run has ended.
    model.Cancel();
    EXPECT_EQ(player->cancels, 1);
}

TEST(ProgressDlg, FinishedTaskClosesAtTheFirstTick) {
    test::CutbayFixture fixture;
    FakeTask task(0);
    CProgressModel model(&task);
    CProgressDlg dlg(model);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The first tick comes after 100 ms and ends it; the slack is for a
    // busy machine, not for a second tick.
    EXPECT_LT(clock.elapsed(), 400);
    // The first IsRunning of a FakeTask(0) is false, so one poll ends the dialog.
    EXPECT_EQ(task.polls, 1);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Bitte warten"));
    auto* status = dlg.findChild<QLabel*>(QStringLiteral("1048"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), QStringLiteral("Ton & Bild"));
}

TEST(ProgressDlg, CancelStopsTheTask) {
    test::CutbayFixture fixture;
    // Far more polls than the dialog makes in this test, so only Cancel can end it.
    FakeTask task(1000000);
    CProgressModel model(&task);
    CProgressDlg dlg(model);
    // The timer fires inside DoModal's own event loop. At 100 ms a tick, a few polls have happened
    // by then.
    QTimer::singleShot(350, &dlg, [&dlg] {
        auto* buttons = dlg.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(task.cancels, 1);
    EXPECT_GE(task.polls, 2);
    auto* bar = dlg.findChild<QProgressBar*>(QStringLiteral("1047"));
    ASSERT_TRUE(bar);
    // The bar follows 25 per poll, capped at 100.
    EXPECT_EQ(bar->value(), std::min(100, 25 * task.polls)); // a quarter a poll
}

// A conversion graph of a long movie into WMV, running as fast as it can.
std::shared_ptr<IGraphBuilder> RunningConversion(const QString& output,
                                                 std::unique_ptr<CEncoderHalf>& half) {
    tools::GeneratorOptions o;
    o.duration = 20.0;
    o.width = 640;
    o.height = 480;
    const QString movie = test::MakeMedia(QStringLiteral("lang.mp4"), o);
    std::shared_ptr<IGraphBuilder> graph;
    // Each failing step returns nullptr, so the test stops at ASSERT_TRUE(graph).
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, graph)) || !graph)
        return nullptr;
    FilterPtr source;
    if (FAILED(graph->AddSourceFilter(movie.toStdString(), "lang.mp4", source)))
        return nullptr;
    CWMVTargetHandler handler;
    PinPtr videoIn, audioIn;
    // AddEncoders fills half and the input pins, and only the video input is required. half is an
    // out-parameter so the caller keeps it alive while the graph runs.
    if (FAILED(handler.AddEncoders({output, graph, &videoIn, &audioIn}, half)) || !videoIn)
        return nullptr;
    bool connected = false;
    // Output pins are tried in order, and once one connects to videoIn the rest are skipped.
    for (const auto& pin : source->pins())
        if (pin->direction() == PinDirection::Output && !connected)
            connected = SUCCEEDED(graph->Connect(pin, videoIn));
    if (!connected || FAILED(half->CompleteGraph()))
        return nullptr;
    auto filter = query<IMediaFilter>(graph);
    auto control = query<IMediaControl>(graph);
    // With no sync source, samples are not held to a clock.
    if (!filter || !control || FAILED(filter->SetSyncSource(nullptr)) || FAILED(control->Run()))
        return nullptr;
    return graph;
}

TEST(ProgressDlg, CancelInGraphModeStopsTheGraph) {
    test::CutbayFixture fixture;
    std::unique_ptr<CEncoderHalf> half;
    const auto graph = RunningConversion(test::TestHome() + QStringLiteral("/lang.wmv"), half);
    ASSERT_TRUE(graph);
    auto control = query<IMediaControl>(graph);
    FilterState state = FilterState::Stopped;
    ASSERT_TRUE(SUCCEEDED(control->GetState(0, state)));
    ASSERT_EQ(state, FilterState::Running);

    // Graph mode, without a second object.
    CProgressModel model(graph, nullptr);
    CProgressDlg dlg(model);
    auto* status = dlg.findChild<QLabel*>(QStringLiteral("1048"));
    ASSERT_TRUE(status);
    int percentAtCancel = -1;
    // The bar is read just before Cancel, while the conversion is still under way.
    QTimer::singleShot(350, &dlg, [&] {
        percentAtCancel = dlg.findChild<QProgressBar*>(QStringLiteral("1047"))->value();
        dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(status->text(), QStringLiteral("Video wird importiert"));
    ASSERT_TRUE(SUCCEEDED(control->GetState(0, state)));
    // Cancel in graph mode left the graph stopped.
    EXPECT_EQ(state, FilterState::Stopped);
    EXPECT_GE(percentAtCancel, 0);
    EXPECT_LT(percentAtCancel, 100) << "the movie was not converted yet";
}

} // namespace
} // namespace zevlo::cutbay
