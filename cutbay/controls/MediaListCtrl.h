#pragma once
// The media list of Cutbay's media browser: the subfolders and media files
// of one folder. Opening a folder shows it; opening a file reports it.

#include "platform/Guid.h"

#include <QListWidget>

namespace zevlo::cutbay {

class CMediaListCtrl : public QListWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{A146E3C5-78F3-455B-B19F-5A4A122EE229}");

    explicit CMediaListCtrl(QWidget* parent = nullptr);

    // Method 1: shows the folder; false (and an empty list) when it cannot
    // be read.
    bool ShowFolder(const QString& path);
    QString CurrentFolder() const { return folder_; }
    // The path behind a row.
    QString PathAt(int row) const;
    static bool IsMediaFile(const QString& path);

signals:
    void FolderOpened(const QString& path); // event 1
    void FileChosen(const QString& path);   // event 2

private:
    void Open(QListWidgetItem* item);

    QString folder_;
};

} // namespace zevlo::cutbay
