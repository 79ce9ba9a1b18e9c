/*
 * Holds the devices and a queue of tasks that runs one at a time, moved on only by calls to
 * PollQueue: the view's timer or the loop in SendTo. AddTasks puts new tasks at the queue's front.
 * Each poll starts the front task when none runs and reports text and progress. Once the running
 * task stops, it counts the output, broadcasts CMD_TASK_FINISHED and starts the next. A batch
 * lasts from the first start after an empty queue until a poll finds the queue empty, when
 * finishBatch broadcasts CMD_QUEUE_FINISHED. BroadcastCommand reaches every device, each device's
 * page and then every listener.
 */
#include "CorvantaDoc.h"

#include "DevicePages.h"
#include "flickport/devices/PendingDevices.h"
#include "platform/PowerService.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"

#include "ProgressText.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace zevlo {

CCorvantaDoc::CCorvantaDoc() {
    // The timer starts on the first reading, so the first call answers 0; the shared pointer keeps
    // one timer for every copy of the function.
    clock = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
    RegisterFlickportDevices();
    devices_ = CreateRegisteredDevices();
    // Each device keeps a pointer back to this document.
    for (auto& d : devices_)
        d->doc = this;
}

CCorvantaDoc::~CCorvantaDoc() {
    // Tasks point at devices: they go first. A running one is cancelled, its
    // partial file removed; waiting ones were never started.
    if (current_) {
        current_->Cancel();
        current_.reset();
    }
    tasks_.clear();
    // Tells queueChanged that the queue is now empty.
    notifyQueueChanged();
    devices_.clear();
}

void CCorvantaDoc::notifyQueueChanged() {
    if (!queueChanged)
        return;
    std::vector<const ITask*> all;
    if (current_)
        all.push_back(current_.get());
    for (const auto& t : tasks_)
        all.push_back(t.get());
    queueChanged(all);
}

void CCorvantaDoc::RequeueTasks(TaskList tasks) {
    // Appended at the back, in their order, so they run after everything already waiting.
    for (auto& t : tasks)
        tasks_.push_back(std::move(t));
    notifyQueueChanged();
}

CBaseDevice* CCorvantaDoc::FindDevice(const Guid& id) const {
    for (const auto& d : devices_)
        if (d->id == id)
            return d.get();
    return nullptr;
}

// Answers the first device that matches both name and direction; the view treats direction 0 as a
// source and 1 as a target.
CBaseDevice* CCorvantaDoc::FindDeviceByName(const QString& name, int direction) const {
    for (const auto& d : devices_)
        if (d->name == name && d->direction == direction)
            return d.get();
    return nullptr;
}

void CCorvantaDoc::AddTasks(CSourceDevice* source, const QStringList* paths,
                            CTargetDevice* target) {
    if (!source || !target)
        return;
    TaskList created;
    source->CreateTasks(created, target, paths);
    // Nothing was created: the queue and the batch stay as they were.
    if (created.empty())
        return;
    if (!current_ && tasks_.empty())
        finishBatch(); // one that ran empty unnoticed ends before the new one
    // Each new task goes to the front: the batch runs last-created first, and
    // before what was waiting already.
    for (auto& t : created)
        tasks_.push_front(std::move(t));
    notifyQueueChanged();
}

void CCorvantaDoc::startFront() {
    // Precondition: tasks_ is not empty. A batch begins on the first start after the last one
    // ended and forgets the previous batch's folder; batchStarted_ counts every start, even one
    // that fails.
    current_ = std::move(tasks_.front());
    tasks_.pop_front();
    if (!batchActive_) {
        batchActive_ = true;
        batchFolder_.clear();
    }
    ++batchStarted_;
    // The start time that SecondsLeft measures from.
    taskStartedAt_ = clock();
    WaitCursor wait; // building the graph may take a moment
    // A task that fails to start is dropped without a CMD_TASK_FINISHED; the next poll starts the
    // one behind it.
    if (!current_->Start())
        current_.reset(); // the task reported its failure itself
    notifyQueueChanged();
}

void CCorvantaDoc::PollQueue(QString& text, bool& idle, float& progress) {
    // A nested call, made while a poll is still under way, returns at once and leaves text, idle
    // and progress as the caller passed them.
    if (polling_)
        return;
    polling_ = true;
    // Clears polling_ on every return path.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{polling_};

    if (!current_) {
        if (tasks_.empty()) {
            // Repeated idle polls broadcast CMD_QUEUE_FINISHED only once, because finishBatch ends
            // the batch.
            finishBatch();
            idle = true;
            text.clear();
            progress = 0;
            return;
        }
        startFront();
        // The start failed: the outputs keep the caller's values until the next poll.
        if (!current_)
            return;
    }
    idle = false;
    // The count includes the running task: two waiting tasks give 3.
    text = FormatStr(218, static_cast<int>(tasks_.size()) + 1, current_->GetDescription());
    progress = current_->GetProgress();
    // Still running: only text and progress are reported.
    if (current_->IsRunning())
        return;

    // During the broadcast current_ is already empty while the finished task is still alive, so
    // the pointer passed as param is valid only for the length of the listeners' calls.
    std::unique_ptr<ITask> finished = std::move(current_);
    // Only a transcode task that did not fail and whose output file exists counts as written; the
    // folder of the last such file is kept.
    if (auto* t = dynamic_cast<CTranscodeTask*>(finished.get());
        t && !t->HasFailed() && QFileInfo::exists(t->GetOutputFile())) {
        ++batchWritten_;
        batchFolder_ = QFileInfo(t->GetOutputFile()).absolutePath();
    }
    BroadcastCommand(CMD_TASK_FINISHED, reinterpret_cast<std::intptr_t>(finished.get()));
    finished.reset();
    notifyQueueChanged();
    // The next task starts in the same poll. Only after the last one, with switch-off requested,
    // is the computer powered off.
    if (!tasks_.empty())
        startFront();
    else if (shutdownWhenDone_) {
        const HRESULT hr = PowerService()->PowerOff();
        if (FAILED(hr)) {
            // Not allowed, no login manager, or switched off for tests: the
            // user hears of it instead of waiting for ever.
            shutdownWhenDone_ = false;
            BroadcastCommand(CMD_POWEROFF_REFUSED, hr);
        }
    }
}

void CCorvantaDoc::CancelCurrentTask() {
    if (!current_)
        return;
    // A cancelled task is neither counted as written nor broadcast as finished.
    current_->Cancel();
    current_.reset();
    BroadcastCommand(CMD_TASK_CANCELLED, 0);
    notifyQueueChanged();
    if (!tasks_.empty())
        startFront();
}

void CCorvantaDoc::RemoveWaitingTask(std::size_t index) {
    // Index 0 is the task that runs next; an index past the end is ignored.
    if (index < tasks_.size()) {
        tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index));
        notifyQueueChanged();
    }
}

int CCorvantaDoc::SecondsLeft() const {
    if (!current_)
        return -1;
    // Uses the milliseconds elapsed since the task started, together with its progress.
    return EstimateSecondsLeft(clock() - taskStartedAt_, current_->GetProgress());
}

int CCorvantaDoc::batchSize() const {
    // What ran and what waits: tasks taken out of the queue leave the batch.
    return batchStarted_ + static_cast<int>(tasks_.size());
}

void CCorvantaDoc::finishBatch() {
    // Read before the reset. The broadcast happens only when a batch was active, so an empty queue
    // found twice is reported once.
    const bool ended = batchActive_;
    const int written = batchWritten_;
    batchActive_ = false;
    batchStarted_ = batchWritten_ = 0;
    if (ended)
        BroadcastCommand(CMD_QUEUE_FINISHED, written);
}

int CCorvantaDoc::addCommandListener(CommandListener listener) {
    // Ids start at 1 and grow; a removed id is never given out again.
    listeners_.push_back({++lastListenerId_, std::move(listener)});
    return lastListenerId_;
}

void CCorvantaDoc::removeCommandListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void CCorvantaDoc::BroadcastCommand(int command, std::intptr_t param) {
    for (const auto& d : devices_) {
        // Devices get the parameter narrowed to int; pages and listeners get it whole.
        d->OnDeviceCommand(command, static_cast<int>(param));
        if (d->page)
            d->page->OnDeviceCommand(command, param);
    }
    // A listener may remove itself (a window closing): walk a copy.
    const auto listeners = listeners_;
    for (const auto& [id, l] : listeners)
        l(command, param);
}

bool CCorvantaDoc::SendTo(const QString& targetName, const QStringList& paths) {
    // A missing computer source, or one that is not a source device, gives null, and the call
    // answers false.
    return SendTo(dynamic_cast<CSourceDevice*>(FindDevice(DEVICEID_ComputerSource)), &paths,
                  targetName);
}

bool CCorvantaDoc::SendTo(CSourceDevice* source, const QStringList* paths,
                          const QString& targetName) {
    // Targets are looked up by name with direction 1.
    auto* target = dynamic_cast<CTargetDevice*>(FindDeviceByName(targetName, 1));
    if (!source || !target)
        return false;
    AddTasks(source, paths, target);
    if (showTaskList) {
        showTaskList(*this);
    } else {
        // Without anyone watching, run the queue to its end here.
        QString text;
        bool idle = false;
        float progress = 0;
        for (;;) {
            PollQueue(text, idle, progress);
            // Blocks the calling thread, polling every 100 ms until a poll reports idle and
            // nothing is left.
            if (idle && !current_ && tasks_.empty())
                break;
            QThread::msleep(100);
        }
    }
    return true;
}

void CCorvantaDoc::OnShutdownWhenDone() {
    if (!current_)
        return; // only while a task runs
    // The request lasts only while the wait dialog is open: the last task ending then powers off,
    // and closing the dialog withdraws the request. Without a dialog it is set and cleared at
    // once.
    shutdownWhenDone_ = true;
    if (showWaitDialog)
        showWaitDialog();
    shutdownWhenDone_ = false;
}

bool CCorvantaDoc::SaveModified() {
    if (!current_ && tasks_.empty())
        return true;
    // With no close dialog the answer is CLOSE_NO, so a busy queue keeps the program open.
    const int choice = askClose ? askClose() : CLOSE_NO;
    if (choice == CLOSE_YES)
        return true;
    if (choice == CLOSE_POWEROFF) {
        // Waits in the wait dialog, then lets the program close.
        OnShutdownWhenDone();
        return true;
    }
    return false;
}

} // namespace zevlo
