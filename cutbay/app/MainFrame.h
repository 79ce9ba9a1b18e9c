#pragma once
// Cutbay's main window: the menu bar, the toolbars "Standard" and
// "Transport", the status bar and the view. Commands are actions found by
// their command numbers; their states follow the view.

#include "cutbay/app/RecentFiles.h"
#include "cutbay/app/VideoView.h"
#include "cutbay/doc/VideoDoc.h"

#include <QMainWindow>

#include <map>
#include <vector>

class QAction;
class QMenu;

namespace zevlo::cutbay {

class CAutosave;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CVideoDoc& doc, QWidget* parent = nullptr);

    CVideoView* View() const { return view_; }
    // The action of a command number, nullptr for an unknown one.
    QAction* Command(int id) const;
    // Enables and disables the commands by the view's state.
    void UpdateCommands();

    // New, Open (a project, or any other file into a new project), Save and
    // Save As. False when nothing happened.
    bool OnFileNew();
    bool OpenFile(const QString& path);
    bool OnFileSave();
    bool SaveAs(const QString& path);
    void UpdateTitle();

    // The recent-file entries of the File menu (commands 57616 to 57621)
    // rebuilt from the settings; choosing one opens it, a file that is gone
    // is taken off the list after telling the user.
    void UpdateRecentMenu();
    bool OpenRecent(int index);
    CRecentFileList& RecentFiles() { return recent_; }
    CAutosave* Autosave() const { return autosave_; }
    // At start: offers a backup copy left by a run that did not end
    // cleanly; true when the project was restored from one.
    bool OfferRestore();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* Add(QMenu* menu, int id, const QString& text, const QList<QKeySequence>& keys,
                 void (CMainFrame::*slot)());
    void OnFileOpen();
    void OnFileSaveAs();
    // False when the user cancelled; saves first when asked to.
    bool SaveModified();

    CVideoDoc& doc_;
    CVideoView* view_ = nullptr;
    std::map<int, QAction*> commands_;
    CRecentFileList recent_;
    QMenu* fileMenu_ = nullptr;
    QAction* recentPlaceholder_ = nullptr;
    QAction* exitSeparator_ = nullptr;
    std::vector<QAction*> recentActions_;
    CAutosave* autosave_ = nullptr;
};

} // namespace zevlo::cutbay
