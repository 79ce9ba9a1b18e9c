#pragma once
// Cutbay's media browser: the panel at the left of the view with a folder
// drop-down above the media files of that folder. Opening a folder in the
// list, choosing one in the drop-down or going up keep both in step; a
// double-clicked file is imported at the view's cursor.

#include "cutbay/app/AnchoredDialog.h"

#include <QString>

class QLabel;
class QToolButton;

namespace zevlo {
class CFolderCombo;
}

namespace zevlo::cutbay {

class CMediaListCtrl;
class CVideoView;

class CBrowserWnd : public CAnchoredDialog {
public:
    explicit CBrowserWnd(QWidget* parent = nullptr);

    // The view that imports the files chosen here.
    void SetOwner(CVideoView* view) { owner_ = view; }
    CVideoView* Owner() const { return owner_; }

    // Shows the folder in the drop-down and in the list.
    void ShowFolder(const QString& path);
    QString CurrentFolder() const;
    // The folder the browser starts in: the user's video folder, else home.
    static QString StartFolder();

    // Goes to the parent of the current folder (the parent button).
    void OnParentFolder();

    CFolderCombo* FolderCombo() const { return combo_; }
    QLabel* Caption() const { return caption_; }
    CMediaListCtrl* MediaList() const { return list_; }
    QToolButton* ParentButton() const { return parent_; }

private:
    void OnFolderChosen();
    void OnFolderOpened(const QString& path);
    void OnFileChosen(const QString& path);
    // The parent button is off where there is no parent to go to.
    void UpdateParentButton();

    CFolderCombo* combo_ = nullptr;
    QLabel* caption_ = nullptr;
    CMediaListCtrl* list_ = nullptr;
    QToolButton* parent_ = nullptr;
    CVideoView* owner_ = nullptr;
};

} // namespace zevlo::cutbay
