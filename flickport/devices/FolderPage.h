#pragma once
// A page that shows a folder: a folder combo and a media list kept in step.
// A folder picked in the combo shows in the list; a folder opened in the
// list (or the way up) is selected in the combo; files renamed or deleted in
// the list refresh every folder page; a finished or cancelled task refreshes
// the list, so new files appear.

#include "flickport/devices/DevicePage.h"

#include <QStringList>

namespace zevlo {

class CCorvantaDoc;
class CFlatButton;
class CFolderCombo;
class CMediaListCtrl;

class CFolderPage : public CDevicePage {
public:
    void OnDeviceCommand(int command, std::intptr_t param) override;

    // Shows the folder in the list and selects it in the combo.
    void ShowFolder(const QString& folder);

    // Lists files given from outside (dropped on the window, chosen in a
    // file dialog) checked: the folder holding most of them is shown and
    // the files of other folders follow its own rows. A lone folder is
    // opened. Answers how many files the list shows checked.
    int AddFiles(const QStringList& paths);
    bool folderShown() const { return shown_; }

    CFolderCombo* folderCombo() const { return combo_; }
    CMediaListCtrl* mediaList() const { return list_; }

protected:
    explicit CFolderPage(CCorvantaDoc* doc, QWidget* parent = nullptr);

    // Joins the page's two controls (made with the page's own ids and places).
    void BindFolderControls(CFolderCombo* combo, CMediaListCtrl* list);
    // The list's notifications: 2002 brings the combo into step, 2005 and
    // 2006 make the document tell every page that files changed.
    void OnListNotify(int code);
    // A folder is now shown, picked by the user or given by the page.
    virtual void OnFolderShown(const QString& /*folder*/) {}
    // The computer pages' buttons: the system's window and highlight colours.
    static void UseSystemColours(CFlatButton* button);

    CCorvantaDoc* doc_;
    CFolderCombo* combo_ = nullptr;
    CMediaListCtrl* list_ = nullptr;

private:
    bool shown_ = false;
};

} // namespace zevlo
