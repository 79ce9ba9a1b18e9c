#pragma once
// The media list of Cutbay's media browser: the subfolders and media files
// of one folder. Opening a folder shows it; opening a file reports it.
// Movies get a small picture of themselves, read in the background.

#include "platform/Guid.h"

#include <QImage>
#include <QListWidget>

#include <functional>

class QThreadPool;

namespace zevlo::cutbay {

class CMediaListCtrl : public QListWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{A146E3C5-78F3-455B-B19F-5A4A122EE229}");

    explicit CMediaListCtrl(QWidget* parent = nullptr);
    ~CMediaListCtrl() override;

    // The size of the rows' pictures.
    static constexpr QSize kThumbnailSize{64, 48};
    // Reads a file's picture at kThumbnailSize (null: none). It runs on a
    // background thread, one file at a time; without one the rows keep
    // their icons.
    using ThumbnailReader = std::function<QImage(const QString& path)>;
    void SetThumbnailReader(ThumbnailReader reader);
    // Whether the row shows its file's own picture yet.
    bool HasThumbnail(int row) const;
    // Waits until every picture asked for is in.
    void WaitForThumbnails();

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
    void ReadThumbnails();
    void SetThumbnail(int generation, const QString& path, const QImage& picture);

    QString folder_;
    ThumbnailReader reader_;
    QThreadPool* pool_ = nullptr;
    // Counts the folders shown: pictures of an earlier one are dropped.
    int generation_ = 0;
};

} // namespace zevlo::cutbay
