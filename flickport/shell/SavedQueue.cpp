/*
 * Keeps the document's queue on disk and brings it back at the next start. Acquire takes a lock
 * file beside the queue file, and OfferRestore, Sync and Clear do nothing until that lock is held.
 * Read and Write are static and work on any path: Write turns SavedTask records into the line
 * format and replaces the file whole, while Read checks each line and refuses the whole file at
 * the first bad one. records_ pairs each live task pointer with the record saved for it. This lets
 * OfferRestore and Sync keep a restored task's stored choices while new tasks take the target's
 * present ones.
 */
#include "SavedQueue.h"

#include "CorvantaDoc.h"
#include "flickport/conversion/ComputerTarget.h"
#include "platform/MessageBox.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QUrl>

namespace zevlo {

namespace {

const QByteArray kHeader = "ZEVLO-WARTESCHLANGE 1";
// The fields of a task line, in order: source id, target id, audio-only flag ("0" or "1"), source
// path, title, output folder, extension and profile. Read and Write must agree on this order.
constexpr int kFields = 8;
// A queue of this many tasks is far more than anyone queues; a longer file
// is not ours.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// QUrl::toPercentEncoding escapes every byte except letters, digits and -._~, so a tab, line break
// or percent sign in a name never reaches the file raw.
QByteArray encode(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

// Percent-decoded UTF-8, or nothing when the text is not valid UTF-8.
std::optional<QString> decode(const QByteArray& field) {
    const QByteArray raw = QByteArray::fromPercentEncoding(field);
    const QString text = QString::fromUtf8(raw);
    // An invalid UTF-8 sequence becomes a replacement character in the QString, so encoding it
    // again gives bytes that differ from raw, and the field is refused.
    if (text.toUtf8() != raw)
        return std::nullopt;
    return text;
}

std::optional<Guid> parseGuid(const QByteArray& field) {
    // Only a field of exactly 38 bytes is handed to Guid::parse; any other length is unreadable
    // without trying it.
    if (field.size() != 38)
        return std::nullopt;
    return Guid::parse(std::string_view(field.constData(), static_cast<size_t>(field.size())));
}

} // namespace

// An empty path falls back to DefaultPath; the argument is moved in only when it is used.
SavedQueue::SavedQueue(QString path) : path_(path.isEmpty() ? DefaultPath() : std::move(path)) {}

SavedQueue::~SavedQueue() = default;

QString SavedQueue::DefaultPath() {
    return SpecialFolderPath(SpecialFolder::AppData) + QStringLiteral("/zevlo/Warteschlange.txt");
}

bool SavedQueue::Acquire() {
    if (owned_)
        return true;
    // The folder must exist before QLockFile can create the lock file in it.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    // Never stale by age: a long conversion keeps its lock. The lock of a
    // program that ended without unlocking (killed) is taken over, since its
    // process is gone.
    lock_->setStaleLockTime(0);
    // tryLock(0) does not wait, so a lock held by a live program fails at once. Without the lock
    // the QLockFile is dropped and a later Acquire makes a fresh try. Once the lock is owned,
    // later calls return true at once, and the lock lasts as long as this object.
    owned_ = lock_->tryLock(0);
    if (!owned_)
        lock_.reset();
    return owned_;
}

SavedQueue::LoadResult SavedQueue::Read(const QString& path, std::vector<SavedTask>& tasks,
                                        QString& why) {
    // On Damaged, tasks holds the tasks parsed from the lines before the bad one.
    tasks.clear();
    QFile file(path);
    // A missing file is the normal case after a clean end, because Clear and an empty Write remove
    // it.
    if (!file.exists())
        return LoadResult::Empty;
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return LoadResult::Damaged;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxFileSize) {
        why = QStringLiteral("Die Datei ist zu groß.");
        return LoadResult::Damaged;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty())
        return LoadResult::Empty; // nothing was left to do
    if (!data.endsWith('\n')) {
        why = QStringLiteral("Die Datei endet mitten in einer Zeile.");
        return LoadResult::Damaged;
    }
    // The final newline is cut off before splitting, so kHeader + "\nA\n" gives the two lines
    // kHeader and "A". An empty line, as in kHeader + "\n\n", yields an entry with one field and
    // makes the file Damaged.
    const QList<QByteArray> lines = data.left(data.size() - 1).split('\n');
    if (lines.first() != kHeader) {
        why = QStringLiteral("Die erste Zeile ist nicht die einer gespeicherten Warteschlange.");
        return LoadResult::Damaged;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        const QString where = QStringLiteral("Zeile %1: ").arg(i + 1);
        if (f.size() != kFields) {
            why = where + QStringLiteral("%1 statt %2 Felder.").arg(f.size()).arg(kFields);
            return LoadResult::Damaged;
        }
        SavedTask t;
        const auto source = parseGuid(f[0]);
        const auto target = parseGuid(f[1]);
        const auto sourcePath = decode(f[3]);
        const auto title = decode(f[4]);
        const auto folder = decode(f[5]);
        const auto ext = decode(f[6]);
        bool profileOk = false;
        t.profile = f[7].toInt(&profileOk);
        // Every field is parsed before any is checked. The source path must be non-empty, while
        // title, folder and extension may be empty, and the profile must be a non-negative
        // integer.
        if (!source || !target || (f[2] != "0" && f[2] != "1") || !sourcePath ||
            sourcePath->isEmpty() || !title || !folder || !ext || !profileOk || t.profile < 0) {
            why = where + QStringLiteral("Ein Feld ist unlesbar.");
            return LoadResult::Damaged;
        }
        t.sourceId = *source;
        t.targetId = *target;
        t.audioOnly = f[2] == "1";
        t.sourcePath = *sourcePath;
        t.title = *title;
        t.outputFolder = *folder;
        t.extension = *ext;
        tasks.push_back(std::move(t));
    }
    // A file holding only the header line counts as Empty, not Loaded.
    return tasks.empty() ? LoadResult::Empty : LoadResult::Loaded;
}

bool SavedQueue::Write(const QString& path, const std::vector<SavedTask>& tasks) {
    // An empty list means there is nothing to offer: the file is removed, and a file that is
    // already absent counts as success.
    if (tasks.empty())
        return !QFile::exists(path) || QFile::remove(path);
    QByteArray data = kHeader + '\n';
    for (const SavedTask& t : tasks) {
        data += QByteArray::fromStdString(t.sourceId.toString()) + '\t' +
                QByteArray::fromStdString(t.targetId.toString()) + '\t' +
                (t.audioOnly ? "1" : "0") + '\t' + encode(t.sourcePath) + '\t' + encode(t.title) +
                '\t' + encode(t.outputFolder) + '\t' + encode(t.extension) + '\t' +
                QByteArray::number(t.profile) + '\n';
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path); // a temporary file, renamed over the old one on commit
    // Unbuffered, so that a short write (a full disk) shows in the count.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // write may stop short on a full disk; cancelWriting drops the temporary file, so the old
    // queue file stays as it was.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    // Until commit succeeds the previous file stays untouched, so a false result also leaves the
    // old queue in place.
    return file.commit();
}

int SavedQueue::OfferRestore(QWidget* parent, CCorvantaDoc& doc) {
    if (!owned_)
        return 0;
    std::vector<SavedTask> saved;
    QString why;
    // Every other result returns inside the switch, so past it saved holds at least one task.
    switch (Read(path_, saved, why)) {
    case LoadResult::Empty:
        return 0;
    case LoadResult::Damaged: {
        // Kept for a look, out of the way of the next start.
        const QString aside =
            path_ + QStringLiteral(".beschaedigt-") +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        // The UTC timestamp down to milliseconds keeps set-aside files apart. If the rename fails,
        // the file is deleted instead, so the same damaged file is not reported at every start.
        const bool moved = QFile::rename(path_, aside);
        if (!moved)
            QFile::remove(path_);
        ShowMessage(parent,
                    FormatStr(resources::IDS_SAVEDQUEUE_DAMAGED, path_, why,
                              moved ? aside : QStringLiteral("-")),
                    MsgButtons::Ok, MsgIcon::Warning);
        return 0;
    }
    case LoadResult::Loaded:
        break;
    }
    const int answer = ShowMessage(
        parent, FormatStr(resources::IDS_SAVEDQUEUE_OFFER, static_cast<int>(saved.size())),
        MsgButtons::YesNo, MsgIcon::Question);
    // Any answer but Yes discards the saved queue, so the same offer is made only once.
    if (answer != IDYES) {
        Write(path_, {});
        return 0;
    }
    // The computer target works with one folder, format and profile at a
    // time: it takes those of the first saved task meant for it, for this
    // run only (the stored choices stay as they are).
    bool applied = false;
    TaskList tasks;
    std::vector<SavedTask> kept;
    QStringList missing;
    for (const SavedTask& t : saved) {
        auto* source = dynamic_cast<CSourceDevice*>(doc.FindDevice(t.sourceId));
        auto* target = dynamic_cast<CTargetDevice*>(doc.FindDevice(t.targetId));
        // A task is not restored if its source or target device is gone, or if the source no
        // longer has the file. Its path goes into the warning below, and it drops out of the file.
        if (!source || !target || !source->SourceStillThere(t.sourcePath)) {
            missing << t.sourcePath;
            continue;
        }
        // applied is set by the first task aimed at the computer target, so the folder, extension
        // and profile of later such tasks are not applied even when they differ.
        if (auto* computer = dynamic_cast<CComputerTgtDev*>(target); computer && !applied) {
            applied = true;
            // The saved folder is used only if it still exists as a folder; otherwise the target
            // keeps its present one.
            if (!t.outputFolder.isEmpty() && QFileInfo(t.outputFolder).isDir())
                computer->setOutputFolder(t.outputFolder);
            const auto& handlers = computer->handlers();
            for (std::size_t i = 0; i < handlers.size(); ++i) {
                if (handlers[i]->GetExtension().compare(t.extension, Qt::CaseInsensitive) == 0) {
                    computer->setCurrentHandler(static_cast<int>(i));
                    // A profile index beyond the matching handler's count is ignored, and the
                    // handler keeps its present profile. An extension that no handler has leaves
                    // both format and profile unchanged.
                    if (t.profile < handlers[i]->profileCount())
                        handlers[i]->SelectProfile(t.profile);
                    break;
                }
            }
        }
        tasks.push_back(
            std::make_unique<CTranscodeTask>(source, target, t.title, t.sourcePath, t.audioOnly));
        kept.push_back(t);
    }
    // The tasks come back with their saved record, not today's choices.
    for (std::size_t i = 0; i < tasks.size(); ++i)
        records_.push_back({tasks[i].get(), kept[i]});
    const int count = static_cast<int>(tasks.size());
    doc.RequeueTasks(std::move(tasks));
    // Tasks that could not come back leave the file now.
    std::vector<SavedTask> list;
    for (const auto& r : records_)
        list.push_back(r.second);
    // A failed write is remembered, so the next Sync writes again even when the queue has not
    // changed.
    writeFailed_ = !Write(path_, list);
    if (!missing.isEmpty())
        ShowMessage(parent, FormatStr(resources::IDS_SAVEDQUEUE_MISSING, missing.join(u'\n')),
                    MsgButtons::Ok, MsgIcon::Warning);
    return count;
}

void SavedQueue::Attach(CCorvantaDoc& doc) {
    // The callback captures this, so this SavedQueue must stay alive as long as the document may
    // call queueChanged.
    doc.queueChanged = [this](const std::vector<const ITask*>& tasks) { Sync(tasks); };
}

void SavedQueue::Sync(const std::vector<const ITask*>& tasks) {
    if (!owned_)
        return;
    std::vector<std::pair<const ITask*, SavedTask>> next;
    for (const ITask* task : tasks) {
        // A task that is already recorded keeps its old record, so a task's choices are fixed when
        // it is first seen.
        auto it = std::find_if(records_.begin(), records_.end(),
                               [task](const auto& r) { return r.first == task; });
        if (it != records_.end()) {
            next.push_back(*it);
            continue;
        }
        const auto* t = dynamic_cast<const CTranscodeTask*>(task);
        // Tasks that are not a CTranscodeTask, or that lack a source or target, are not saved and
        // drop out of records_.
        if (!t || !t->GetSource() || !t->GetTarget())
            continue;
        SavedTask s;
        s.sourceId = t->GetSource()->id;
        s.targetId = t->GetTarget()->id;
        s.sourcePath = t->GetSourcePath();
        s.title = t->GetTitleName();
        s.audioOnly = t->IsAudioOnly();
        // Folder, extension and profile are recorded only for the computer target; tasks for other
        // targets keep the defaults (empty texts and profile 0).
        if (const auto* computer = dynamic_cast<const CComputerTgtDev*>(t->GetTarget())) {
            s.outputFolder = computer->outputFolder();
            if (const CTargetHandler* h = computer->currentHandler()) {
                s.extension = h->GetExtension();
                s.profile = h->currentProfile();
            }
        }
        next.push_back({task, std::move(s)});
    }
    // Only task pointers and their order are compared. The same tasks in the same order need no
    // write unless the last write failed; a reordered or changed queue rewrites the whole file.
    const bool same = next.size() == records_.size() &&
                      std::equal(next.begin(), next.end(), records_.begin(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; });
    records_ = std::move(next);
    if (same && !writeFailed_)
        return;
    std::vector<SavedTask> list;
    for (const auto& r : records_)
        list.push_back(r.second);
    writeFailed_ = !Write(path_, list);
}

void SavedQueue::Clear() {
    if (!owned_)
        return;
    // Clearing records_ as well means a later Sync treats every task it gets as new.
    records_.clear();
    Write(path_, {});
}

} // namespace zevlo
