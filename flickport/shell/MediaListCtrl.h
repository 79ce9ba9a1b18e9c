#pragma once
// The list every device page shows its titles in. In folder mode it lists a
// folder: subfolders first, then video and audio files as 60-pixel rows
// with a check box, a picture and a few lines of details. The details and a
// picture from the middle of each movie are read by a background thread
// and kept in a cache shared by every list for the whole run. In item mode
// a page fills the rows itself and hears the user's clicks.

#include "flickport/shell/Pictures.h"

#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zevlo {

class CMediaListCtrl;

// The row's data; the row owns it.
struct CRowRecord {
    enum Kind { Video = 1, Audio = 2, Folder = 3, Item = 4 };
    CPicture picture;
    bool hasShellItem = true; // false for rows a page added
    QString path;             // full path
    QString displayName;
    bool pending = false; // details still to be read
    qint64 fileTime = 0;  // seconds since the epoch, last change
    int kind = Item;
    QString text;
    bool checked = false;
};

// What the cache keeps of a file.
struct CCacheItem {
    QImage picture;
    QString text;
};

// The in-place editor for a new name: Enter or leaving it confirms, Escape
// cancels.
class CMLCEdit final : public QLineEdit {
public:
    explicit CMLCEdit(CMediaListCtrl* owner);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    CMediaListCtrl* owner_;
};

class CMediaListCtrl : public QTreeWidget {
public:
    // Notifications to the page.
    enum {
        NM_CLICKED = 2001,
        NM_FOLDER_CHANGED = 2002,
        NM_ITEM_CONTEXTMENU = 2003,
        NM_ITEM_DBLCLICK = 2004,
        NM_FILES_DELETED = 2005,
        NM_FILE_RENAMED = 2006,
        NM_ITEM_DELETE = 2007,
    };
    // Commands of the context menu 348.
    enum {
        ID_PLAY = 32784,
        ID_RENAME = 32785,
        ID_DELETE = 32786,
        ID_PROPERTIES = 32787,
        ID_OPEN_IN_EDITOR = 32788,
    };

    explicit CMediaListCtrl(QWidget* parent = nullptr, bool showChecks = true);
    ~CMediaListCtrl() override;

    // Shows a folder (empty: the home folder; kComputer: the volumes).
    void ShowFolder(const QString& folder);
    void Refresh();
    // Shows the parent folder and sends 2002.
    void GoUp();
    QString GetCurrentFolderPath() const { return currentFolder_; }
    bool itemMode() const { return itemMode_; }

    // A page's own row (kind 4) at index (at the end when out of range).
    void AddItem(int index, const QString& text, const CPicture& picture);
    void DeleteAllRows();

    // Checked rows in row order; with none and ask set, the user is asked
    // (293) whether the highlighted rows should be taken instead.
    void GetCheckedIndexes(std::vector<int>& list, bool ask);
    // The full paths of the checked files (what the pages answer as their
    // selected titles).
    void GetCheckedPaths(QStringList& list);
    void ClearChecks();
    void SetChecked(int row, bool checked);
    bool IsChecked(int row) const;
    // The focused row's path when it is a video or audio file, else empty.
    QString GetFocusedMediaPath() const;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const CRowRecord& row(int index) const { return *rows_.at(static_cast<std::size_t>(index)); }

    // The commands; also reached through the context menu and the keys.
    void OnPlay();
    void OnOpenInEditor();
    void OnRename();
    void OnDelete();
    void OnProperties();
    // The in-place editor's answers ("MLC_RETURN", "MLC_ESCAPE").
    void OnRenameReturn();
    void OnRenameEscape();
    CMLCEdit* renameEdit() const { return renameEdit_; }
    int renameIndex() const { return renameIndex_; }

    // True while details are being read or wait to be shown.
    bool workerRunning() const;
    // Stops the worker, serving its last messages; the rows stay.
    void StopWorker();

    std::function<void(int code)> onNotify;

    bool showFolders = true;
    bool showAudio = false;
    bool showVideo = true;
    bool sortByDate = false;
    QStringList videoExtensions, audioExtensions;

    // How files are played and opened in the editor; the program sets them,
    // tests record.
    static std::function<void(const QString&)>& Player();
    static std::function<void(const QString&)>& EditorStarter();

    // The process-wide cache of details, and how often media were opened to
    // fill it (a second visit of a folder opens none).
    static int MediaReads();
    static void ClearCache();
    // Reads one file's details into the cache (or takes them from it):
    // the row's text and, for a movie, its picture.
    struct FileDate {
        int day = 0, month = 0, year = 0; // 0 where the file time tells nothing
    };
    static CCacheItem ReadDetails(const QString& path, const QString& displayName,
                                  const FileDate& date, const QImage& placeholder);

    static constexpr QLatin1String kComputer{":computer"}; // the volumes

protected:
    void drawRow(QPainter* p, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void notify(int code);
    void insertRow(int index, std::unique_ptr<CRowRecord> record);
    void startWorker();
    void fitNameColumn();
    std::vector<int> selectedRows() const;
    int rowOf(const QModelIndex& index) const;

    bool showChecks_;
    int checkColumn_, thumbColumn_, nameColumn_;
    QFont boldFont_;
    CPicture selFocus_, selNoFocus_, checked_, unchecked_;
    std::vector<std::unique_ptr<CRowRecord>> rows_;
    QString currentFolder_;
    bool itemMode_ = true;
    CMLCEdit* renameEdit_ = nullptr;
    int renameIndex_ = -1;
    std::thread worker_;
    std::atomic<bool> stopWorker_{false};
    std::atomic<bool> workerDone_{true};
    bool stopping_ = false;
    int generation_ = 0;
    // What the worker read, waiting for the window's thread.
    struct Result {
        int generation;
        int row;
        CCacheItem details;
    };
    void applyResults();
    mutable std::mutex resultsMutex_;
    std::vector<Result> results_;
    QTimer drainTimer_;
};

// The properties of a file (dialog 370): name and value pairs.
class CPropertiesDlg final : public CBaseDialog {
public:
    CPropertiesDlg(const CRowRecord& row, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

} // namespace zevlo
