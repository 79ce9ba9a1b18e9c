#pragma once
// The saved queue: the tasks of the queue (the running one and the waiting
// ones) kept in a file in the user's data folder, so that after a crash or a
// kill the next start can offer to queue them again.
//
// The file is a plain line format: a header line, then one task a line with
// tab-separated fields, the texts percent-encoded (so tabs and line breaks in
// names cannot break a record). It needs no parser library, every line can
// be checked on its own, and a damaged file is recognised reliably.
//
// The file belongs to one running program at a time: a lock file next to it
// is taken at start; without the lock nothing is offered, saved or removed.

#include "platform/Guid.h"

#include <QString>

#include <memory>
#include <vector>

class QLockFile;
class QWidget;

namespace zevlo {

class CCorvantaDoc;
class ITask;

struct SavedTask {
    Guid sourceId;
    Guid targetId;
    QString sourcePath;
    QString title;
    bool audioOnly = false;
    // The computer target's choices when the task was queued.
    QString outputFolder;
    QString extension;
    int profile = 0;
};

class SavedQueue {
public:
    // path empty: <data home>/zevlo/Warteschlange.txt.
    explicit SavedQueue(QString path = {});
    ~SavedQueue();
    SavedQueue(const SavedQueue&) = delete;
    SavedQueue& operator=(const SavedQueue&) = delete;

    static QString DefaultPath();
    const QString& path() const { return path_; }

    // Takes the lock; false when another running program holds it.
    bool Acquire();
    bool owns() const { return owned_; }

    enum class LoadResult { Empty, Loaded, Damaged };
    // Reads the file; on Damaged, why says what is wrong.
    static LoadResult Read(const QString& path, std::vector<SavedTask>& tasks, QString& why);
    // Writes the list (an empty list removes the file) under a temporary
    // name moved into place. False when it could not be written.
    static bool Write(const QString& path, const std::vector<SavedTask>& tasks);

    // Saves every change of the document's queue from now on (the queue
    // must outlive the document).
    void Attach(CCorvantaDoc& doc);

    // At start: a saved queue left behind is offered back (a Yes/No
    // question); on Yes its tasks are queued again in the document. A
    // damaged file is reported and set aside. Answers how many tasks were
    // queued again. Does nothing without the lock.
    int OfferRestore(QWidget* parent, CCorvantaDoc& doc);

    // The document's queue changed: tasks, running one first, then the
    // waiting ones in the order they run. New tasks are recorded with the
    // target's present choices; tasks no longer there leave the file.
    void Sync(const std::vector<const ITask*>& tasks);
    // The program ends normally: nothing is left to offer.
    void Clear();

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool owned_ = false;
    std::vector<std::pair<const ITask*, SavedTask>> records_;
    bool writeFailed_ = false;
};

} // namespace zevlo
