/*
 * Polls a long operation until it ends. CProgressModel wraps one of three sources, an IAudioTask,
 * an export player, or a graph with an optional time grabber. Each Tick reads progress into a
 * 0-100 percent and returns 0 while work goes on, else a result code. CProgressDlg drives Tick
 * from a 100 ms timer and closes itself once there is a result, while RunProgressLoop drives Tick
 * with sleeps instead. RunProgress picks the installed runner, the dialog or the loop, and both
 * the dialog and the loop call Start before their first poll.
 */
#include "cutbay/doc/ProgressDlg.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zevlo::cutbay {

namespace {
// String table ids for the status line of graph and export runs.
constexpr int IDS_IMPORTING_VIDEO = 164;
constexpr int IDS_EXPORTING_VIDEO = 167;

// A function-local static, created on first use; it stays empty until SetProgressRunner installs a
// runner.
ProgressRunner& Runner() {
    static ProgressRunner runner;
    return runner;
}
} // namespace

// ---------------------------------------------------------------- CCoreTaskWrapper

bool CCoreTaskWrapper::Start() {
    // Counts as started only when the decode task answers S_OK; with no task it is false.
    return task_ && task_->Start() == S_OK;
}

void CCoreTaskWrapper::Cancel() {
    if (task_)
        task_->Cancel();
}

bool CCoreTaskWrapper::IsRunning() {
    std::int32_t state = 0;
    // Counts as running only while the state reads -1. A failed GetState or a missing task counts
    // as finished, which ends a task-mode run at the next Tick.
    return task_ && SUCCEEDED(task_->GetState(state)) && state == -1;
}

double CCoreTaskWrapper::GetProgress() {
    double p = 0;
    if (task_)
        task_->GetProgress(p);
    return p;
}

QString CCoreTaskWrapper::GetName() {
    std::u16string name;
    if (task_)
        task_->GetName(name);
    return QString::fromStdU16String(name);
}

// ---------------------------------------------------------------- CProgressModel

CProgressModel::CProgressModel(IAudioTask* task) : mode_(Mode::Task), task_(task) {}

CProgressModel::CProgressModel(std::shared_ptr<IExportProgress> player)
    : mode_(Mode::Export), player_(std::move(player)) {}

CProgressModel::CProgressModel(std::shared_ptr<IGraphBuilder> graph,
                               std::shared_ptr<ITimeGrabber> grabber)
    : mode_(Mode::Graph), graph_(std::move(graph)), grabber_(std::move(grabber)) {}

QString CProgressModel::StatusText() const {
    switch (mode_) {
    case Mode::Task: {
        // Ampersands are doubled here; DoModal undoes this for its plain-text label.
        QString name = task_ ? task_->GetName() : QString();
        return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    case Mode::Export:
        return LoadStr(IDS_EXPORTING_VIDEO);
    case Mode::Graph:
        return LoadStr(IDS_IMPORTING_VIDEO);
    }
    return {};
}

void CProgressModel::Start() {
    // Export and graph sources are not started here.
    if (mode_ == Mode::Task && task_)
        task_->Start();
}

int CProgressModel::Tick() {
    double p = 0;
    int result = 0;
    switch (mode_) {
    case Mode::Task:
        // A missing or stopped task ends the run with IDOK; without a task the progress reads 1.0.
        if (!task_ || !task_->IsRunning())
            result = IDOK;
        p = task_ ? task_->GetProgress() : 1.0;
        break;
    case Mode::Export: {
        // done starts at 1, so without a player the very first poll ends the run.
        std::int16_t done = 1;
        if (player_)
            player_->GetExportProgress(p, done);
        if (done)
            result = IDOK;
        break;
    }
    case Mode::Graph: {
        auto seeking = query<IMediaSeeking>(graph_);
        auto events = query<IMediaEvent>(graph_);
        REFERENCE_TIME pos = 0, duration = 0;
        // The grabber's time is preferred over the graph position; with neither, pos stays 0.
        if (grabber_)
            grabber_->GetCurrentTime(pos);
        else if (seeking)
            seeking->GetCurrentPosition(pos);
        // A fraction is taken only when the duration is positive: a position of 30 s in a 120 s
        // duration gives 0.25.
        if (seeking && SUCCEEDED(seeking->GetDuration(duration)) && duration > 0)
            p = static_cast<double>(pos) / static_cast<double>(duration);
        long code = 0;
        std::intptr_t p1 = 0, p2 = 0;
        // Drains queued events with a zero wait until one of them decides the run, so a poll never
        // blocks; each event's params are freed before its code is looked at.
        while (events && result == 0 && SUCCEEDED(events->GetEvent(code, p1, p2, 0))) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_COMPLETE) {
                result = IDOK;
            } else if (code == EC_ERRORABORT) {
                // A graph that failed makes no more progress; waiting for the
                // user to notice would leave a broken file behind.
                std::string why;
                events->GetErrorText(why);
                failure_ = QString::fromStdString(why);
                if (auto control = query<IMediaControl>(graph_))
                    control->Stop();
                result = kProgressFailed;
            }
        }
        break;
    }
    }
    // A NaN or infinite fraction keeps the previous percent. Otherwise the value is clamped and
    // truncated, so 0.999 shows 99 and 1.2 shows 100.
    if (std::isfinite(p))
        percent_ = static_cast<int>(std::clamp(p, 0.0, 1.0) * 100);
    return result;
}

void CProgressModel::Cancel() {
    switch (mode_) {
    case Mode::Task:
        if (task_)
            task_->Cancel();
        break;
    case Mode::Export:
        if (player_)
            player_->CancelExport();
        break;
    case Mode::Graph:
        // A graph is stopped through its control interface when it has one.
        if (auto control = query<IMediaControl>(graph_))
            control->Stop();
        break;
    }
}

// ---------------------------------------------------------------- CProgressDlg

CProgressDlg::CProgressDlg(CProgressModel& model, QWidget* parent)
    : QDialog(parent), model_(model), status_(new QLabel(this)), bar_(new QProgressBar(this)),
      timer_(new QTimer(this)) {
    // Object names are the template numbers, so the controls can be found by name.
    setObjectName(QStringLiteral("160"));
    setWindowTitle(QStringLiteral("Bitte warten"));
    setModal(true);
    status_->setObjectName(QStringLiteral("1048"));
    // Plain text, so a name containing markup-like characters is shown exactly as written.
    status_->setTextFormat(Qt::PlainText);
    bar_->setObjectName(QStringLiteral("1047"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancel(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    resize(360, 120);
    // The timer is only started in DoModal; until then no poll happens.
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

int CProgressDlg::DoModal() {
    // The status line shows "&" as written (the task's name has it doubled).
    QString text = model_.StatusText();
    status_->setText(model_.mode() == CProgressModel::Mode::Task
                         ? text.replace(QStringLiteral("&&"), QStringLiteral("&"))
                         : text);
    // Start runs before the timer, so the first tick, 100 ms later, sees a running task.
    model_.Start();
    timer_->start(100);
    exec();
    // result_ holds the model's own code rather than exec()'s Accepted or Rejected, so
    // kProgressFailed reaches the caller.
    return result_;
}

void CProgressDlg::tick() {
    const int r = model_.Tick();
    bar_->setValue(model_.Percent());
    if (r != 0) {
        // Stopping the timer first keeps any further tick from polling the model after the result.
        timer_->stop();
        result_ = r;
        // Only IDOK closes as Accepted; kProgressFailed closes as Rejected.
        done(r == IDOK ? QDialog::Accepted : QDialog::Rejected);
    }
}

void CProgressDlg::cancel() {
    // The timer stops before Cancel, so no tick polls a source while it is being stopped.
    timer_->stop();
    model_.Cancel();
    result_ = IDCANCEL;
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------- running

ProgressRunner SetProgressRunner(ProgressRunner runner) {
    // The old runner is moved out before the new one goes in, and is handed back so the caller can
    // restore it.
    auto previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

int RunProgressLoop(CProgressModel& model, int periodMs) {
    model.Start();
    for (;;) {
        // Sleeps before each poll, so the first Tick comes a full period after Start; this loop
        // has no way to cancel.
        QThread::msleep(static_cast<unsigned long>(periodMs));
        if (const int r = model.Tick())
            return r;
    }
}

int RunProgress(CProgressModel& model) {
    // An installed runner always wins, even when there is a screen.
    if (Runner())
        return Runner()(model);
    // The dialog needs a widget application and a real platform; the offscreen platform falls
    // through to the plain loop.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // Parented to the active window, which may be null.
        CProgressDlg dlg(model, QApplication::activeWindow());
        return dlg.DoModal();
    }
    return RunProgressLoop(model);
}

} // namespace zevlo::cutbay
