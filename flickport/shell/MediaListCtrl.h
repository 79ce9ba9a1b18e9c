#pragma once
// The list every device page shows its titles in. In folder mode it lists a
// folder: subfolders first, then video and audio files as 60-pixel rows
// with a check box, a picture and a few lines of details. The details and a
// picture from the middle of each movie are read in the background and kept
// in a cache shared by every list for the whole run. In item mode a page
// fills the rows itself and hears the user's clicks.
//
// The rows live in CMediaListModel, CMediaListDelegate paints them,
// CMediaDetailsReader reads their details and CMediaFileOps lists, renames
// and deletes their files; this view ties them to the user's mouse and keys.

#include "flickport/shell/MediaDetails.h"
#include "flickport/shell/MediaFileOps.h"
#include "flickport/shell/MediaListModel.h"
#include "flickport/shell/Pictures.h"
#include "flickport/shell/PropertiesDlg.h"

#include <QFileSystemWatcher>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <vector>

namespace zevlo {

class CMediaListCtrl;
class CMediaListDelegate;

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

class CMediaListCtrl : public QTreeView {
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
    // Shows the folder and checks the given files in it. Files of other
    // folders are listed after the folder's own rows, checked too, for as
    // long as this folder is shown; so are the files checked before. Answers
    // how many of the given files are listed (media of the kinds shown).
    int ShowFiles(const QString& folder, const QStringList& files);
    // Shows the current folder again; checks, focus and scrolling stay.
    // Also done by F5 and, shortly after files come or go, by itself.
    void Refresh();
    static constexpr int kRefreshDelayMs = 300;
    // The files of other folders listed after the folder's own.
    const QStringList& extraFiles() const { return extraFiles_; }
    // Shows the parent folder and sends 2002.
    void GoUp();
    QString GetCurrentFolderPath() const { return currentFolder_; }
    bool itemMode() const { return itemMode_; }

    // A page's own row (kind 4) at index (at the end when out of range).
    void AddItem(int index, const QString& text, const CPicture& picture);
    void DeleteAllRows();
    void SetItemPicture(int index, const CPicture& picture);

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

    int rowCount() const { return model_->size(); }
    const CRowRecord& row(int index) const { return model_->record(index); }
    CMediaListModel* listModel() const { return model_; }
    // The highlighted rows, in row order.
    std::vector<int> SelectedRows() const { return selectedRows(); }
    // The focused row, alone highlighted.
    void SetFocusedRow(int index);
    // Highlights a row besides those highlighted already (or takes it away).
    void SelectRow(int index, bool selected = true);
    // Where the row is in the viewport.
    QRect RowRect(int index) const;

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
    // Stops reading details; files being read are waited for, the rows stay.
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
    using FileDate = zevlo::FileDate;
    static CCacheItem ReadDetails(const QString& path, const QString& displayName,
                                  const FileDate& date, const QImage& placeholder);

    static constexpr QLatin1String kComputer = CMediaFileOps::kComputer; // the volumes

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
    void startWorker();
    void fitNameColumn();
    std::vector<int> selectedRows() const;
    int focusedRow() const;

    CMediaListModel* model_;
    CMediaListDelegate* delegate_;
    CMediaDetailsReader reader_;
    QString currentFolder_;
    QStringList extraFiles_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer refreshTimer_;
    bool itemMode_ = true;
    CMLCEdit* renameEdit_ = nullptr;
    int renameIndex_ = -1;
};

} // namespace zevlo
