#pragma once
// The files last opened or saved, newest first, as the File menu lists
// them. They live in the user's settings under "Software\Zevlo\Cutbay\Recent
// File List" (values "File1" to "File6"), so every window and every later
// start sees the same list; each change is written through at once.

#include "platform/SettingsStore.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace zevlo::cutbay {

class CRecentFileList {
public:
    static constexpr int kSize = 6;
    static const QString kKey;

    explicit CRecentFileList(std::shared_ptr<SettingsStore> store = {});

    // The list as stored now: absolute paths, newest first, no path twice.
    QStringList Files() const;
    // Puts the file at the top (moving it there when listed already); the
    // oldest falls out beyond six.
    void Add(const QString& path);
    void Remove(const QString& path);

private:
    void Write(const QStringList& files);
    std::shared_ptr<SettingsStore> store_;
};

} // namespace zevlo::cutbay
