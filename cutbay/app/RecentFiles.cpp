/*
 * Keeps the recent-file list as string values named File1 to File6 under one settings key. Files
 * reads the slots in order, skips missing, non-string or empty values, and normalizes each path so
 * that one file is listed once. Add and Remove rebuild the list from Files and hand it to Write,
 * which fills the slots from the top and deletes any left over.
 */
#include "cutbay/app/RecentFiles.h"

#include <QDir>
#include <QFileInfo>

namespace zevlo::cutbay {

const QString CRecentFileList::kKey = QStringLiteral("Software\\Zevlo\\Cutbay\\Recent File List");

namespace {
QString ValueName(int i) {
    // Slot index 0 gives "File1", so the stored names count from one while the code counts from
    // zero.
    return QStringLiteral("File%1").arg(i + 1);
}

QString Normal(const QString& path) {
    // Two spellings of one file, such as "clips/../a.avi" and "a.avi" in the same directory,
    // become the same string and so compare equal.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

CRecentFileList::CRecentFileList(std::shared_ptr<SettingsStore> store)
    : store_(store ? std::move(store) : SettingsStore::hive(Hive::CurrentUser)) {}

QStringList CRecentFileList::Files() const {
    QStringList out;
    for (int i = 0; i < kSize; ++i) {
        const auto v = store_->value(kKey, ValueName(i));
        if (!v || v->type() != RegValue::Type::String || v->toString().isEmpty())
            continue;
        // A hand-edited or damaged list still shows each file once.
        const QString path = Normal(v->toString());
        if (!out.contains(path))
            out << path;
    }
    return out;
}

void CRecentFileList::Add(const QString& path) {
    if (path.isEmpty())
        return;
    const QString file = Normal(path);
    QStringList files = Files();
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > kSize)
        files.removeLast();
    Write(files);
}

void CRecentFileList::Remove(const QString& path) {
    QStringList files = Files();
    if (files.removeAll(Normal(path)))
        Write(files);
}

void CRecentFileList::Write(const QStringList& files) {
    for (int i = 0; i < kSize; ++i) {
        // Slots beyond the new list are deleted only where a value exists, so a shorter list
        // leaves no stale entry behind to be read back by Files.
        if (i < files.size())
            store_->setValue(kKey, ValueName(i), RegValue::string(files[i]));
        else if (store_->value(kKey, ValueName(i)))
            store_->deleteValue(kKey, ValueName(i));
    }
}

} // namespace zevlo::cutbay
