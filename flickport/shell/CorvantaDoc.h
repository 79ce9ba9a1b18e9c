#pragma once
// Flickport's document: owns the devices and the queue of transcode tasks,
// runs the queue one task at a time when polled, and passes device commands
// on to every device, page and view.

#include "flickport/conversion/TranscodeTask.h"
#include "flickport/devices/Device.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zevlo {

enum DeviceCommand {
    CMD_TASK_FINISHED = 100,
    CMD_TASK_CANCELLED = 101,
    CMD_DEVICE_ARRIVED = 102,
    CMD_DEVICE_REMOVED = 103,
    CMD_FILES_CHANGED = 105,
    // The power service would not switch the computer off (param: its code).
    CMD_POWEROFF_REFUSED = 106,
    // The queue ran empty after a batch (param: how many files it wrote;
    // lastBatchFolder() says where).
    CMD_QUEUE_FINISHED = 107,
};

// Close dialog choices.
enum CloseChoice { CLOSE_YES = 1115, CLOSE_NO = 1116, CLOSE_POWEROFF = 1117 };

class CCorvantaDoc {
public:
    CCorvantaDoc();
    ~CCorvantaDoc();
    CCorvantaDoc(const CCorvantaDoc&) = delete;
    CCorvantaDoc& operator=(const CCorvantaDoc&) = delete;

    const std::vector<std::shared_ptr<CBaseDevice>>& devices() const { return devices_; }
    CBaseDevice* FindDevice(const Guid& id) const;
    CBaseDevice* FindDeviceByName(const QString& name, int direction) const;

    void AddTasks(CSourceDevice* source, const QStringList* paths, CTargetDevice* target);
    void PollQueue(QString& text, bool& idle, float& progress);
    void CancelCurrentTask();
    void BroadcastCommand(int command, std::intptr_t param);
    // The send-to start: the files, from the computer source, to the target
    // of that name; false when there is none.
    bool SendTo(const QString& targetName, const QStringList& paths);
    // The same for any source: its titles of paths, or with paths null its
    // page's selection.
    bool SendTo(CSourceDevice* source, const QStringList* paths, const QString& targetName);
    // The framework's check before closing: may the program end now?
    bool SaveModified();
    // Command 32777: switch off after the last task (shows the wait dialog).
    void OnShutdownWhenDone();

    // The waiting tasks, front first, and the running one.
    const std::deque<std::unique_ptr<CTranscodeTask>>& waitingTasks() const { return tasks_; }
    ITask* currentTask() const { return current_.get(); }
    // Takes a waiting task out of the queue and deletes it unstarted.
    void RemoveWaitingTask(std::size_t index);
    bool shutdownWhenDone() const { return shutdownWhenDone_; }
    // Puts tasks made elsewhere (a saved queue) behind the waiting ones, in
    // their order.
    void RequeueTasks(TaskList tasks);

    // A batch: the tasks queued since the queue was last empty. The running
    // task's number in it (0 while nothing ran yet) and its size.
    int batchNumber() const { return batchStarted_; }
    int batchSize() const;
    // Seconds the running task still needs, judged from its time so far and
    // its progress; -1 while unknown or idle.
    int SecondsLeft() const;
    // Where the last finished batch wrote its last file.
    const QString& lastBatchFolder() const { return batchFolder_; }
    // Milliseconds on a steady clock; tests put in their own.
    std::function<qint64()> clock;

    // ---- what the windows (or the console) provide
    // Pages and views hear device commands through listeners.
    using CommandListener = std::function<void(int command, std::intptr_t param)>;
    // Answers an id for removeCommandListener.
    int addCommandListener(CommandListener listener);
    void removeCommandListener(int id);
    // Runs the queue with the user watching: the task list dialog in its
    // closing mode, or the console. Returns when the queue is empty.
    std::function<void(CCorvantaDoc&)> showTaskList;
    // The close dialog: answers a CloseChoice.
    std::function<int()> askClose;
    // The wait dialog while shutdownWhenDone is set; returns when closed.
    std::function<void()> showWaitDialog;
    // Hears every change of the queue: the running task first, then the
    // waiting ones in the order they run; empty when the document ends.
    std::function<void(const std::vector<const ITask*>&)> queueChanged;

private:
    void startFront();
    void finishBatch();
    void notifyQueueChanged();

    std::vector<std::shared_ptr<CBaseDevice>> devices_;
    bool shutdownWhenDone_ = false;
    bool polling_ = false;
    std::deque<std::unique_ptr<CTranscodeTask>> tasks_;
    std::unique_ptr<ITask> current_;
    std::vector<std::pair<int, CommandListener>> listeners_;
    int lastListenerId_ = 0;
    int batchStarted_ = 0, batchWritten_ = 0;
    bool batchActive_ = false;
    QString batchFolder_;
    qint64 taskStartedAt_ = 0;
};

} // namespace zevlo
