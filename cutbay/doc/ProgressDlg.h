#pragma once
// The progress dialog ("Bitte warten") of the editor's long operations: a
// decode task of the editing library, an export of the preview player, or a
// conversion graph. The model polls its source every 100 ms and decides
// when the work has ended; the dialog only shows it. Without a screen the
// same model runs in a plain loop.

#include "editlib/EditingLibrary.h"
#include "mediagraph/Interfaces.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace zevlo::cutbay {

// Cutbay's own task interface, polled by the dialog.
class IAudioTask {
public:
    virtual ~IAudioTask() = default;
    virtual bool Start() = 0;
    virtual void Cancel() = 0;
    virtual bool IsRunning() = 0;
    virtual double GetProgress() = 0;
    virtual QString GetName() = 0;
};

// A decode task of the editing library seen as an IAudioTask.
class CCoreTaskWrapper final : public IAudioTask {
public:
    explicit CCoreTaskWrapper(std::shared_ptr<edit::IDecodeTask> task) : task_(std::move(task)) {}
    bool Start() override;
    void Cancel() override;
    bool IsRunning() override;
    double GetProgress() override;
    QString GetName() override;

private:
    std::shared_ptr<edit::IDecodeTask> task_;
};

// What the dialog needs of the preview player during an export.
class IExportProgress {
public:
    virtual ~IExportProgress() = default;
    virtual HRESULT GetExportProgress(double& fraction, std::int16_t& done) = 0;
    virtual HRESULT CancelExport() = 0;
};

// Results of a run: IDOK when the work ended by itself, IDCANCEL when the
// user cancelled, kProgressFailed when a conversion graph failed.
inline constexpr int kProgressFailed = 3;

class CProgressModel {
public:
    enum class Mode { Task, Export, Graph };

    explicit CProgressModel(IAudioTask* task);
    explicit CProgressModel(std::shared_ptr<IExportProgress> player);
    CProgressModel(std::shared_ptr<IGraphBuilder> graph, std::shared_ptr<ITimeGrabber> grabber);

    Mode mode() const { return mode_; }
    // The status line, by mode.
    QString StatusText() const;
    // Starts the task (task mode).
    void Start();
    // One poll: 0 while the work goes on, else the result of the run.
    int Tick();
    // The bar's value, 0-100, from the last poll.
    int Percent() const { return percent_; }
    // Stops the work; the run ends with IDCANCEL.
    void Cancel();
    // Why a graph failed, when it did.
    const QString& Failure() const { return failure_; }

private:
    Mode mode_;
    IAudioTask* task_ = nullptr;
    std::shared_ptr<IExportProgress> player_;
    std::shared_ptr<IGraphBuilder> graph_;
    std::shared_ptr<ITimeGrabber> grabber_;
    int percent_ = 0;
    QString failure_;
};

// Dialog template 160: status text 1048, progress bar 1047, Cancel.
class CProgressDlg final : public QDialog {
public:
    CProgressDlg(CProgressModel& model, QWidget* parent = nullptr);
    // Runs modally; IDOK, IDCANCEL or kProgressFailed.
    int DoModal();

private:
    void tick();
    void cancel();

    CProgressModel& model_;
    QLabel* status_;
    QProgressBar* bar_;
    QTimer* timer_;
    int result_ = 0;
};

// Runs a model to its end: through the installed runner (tests, the
// terminal), else the dialog when there is a screen, else a plain loop.
using ProgressRunner = std::function<int(CProgressModel&)>;
int RunProgress(CProgressModel& model);
// Answers the previous runner.
ProgressRunner SetProgressRunner(ProgressRunner runner);
// The plain loop: polls every `periodMs` until the work ends.
int RunProgressLoop(CProgressModel& model, int periodMs = 100);

} // namespace zevlo::cutbay
