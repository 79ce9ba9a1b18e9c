#pragma once
// The task list, the wait dialog before switching off, the close question,
// the start-up picture and About box, and the main frame.

#include "flickport/shell/Pictures.h"

#include <QMainWindow>
#include <QTimer>

class QLabel;
class QListWidget;
class QPushButton;
class QProgressBar;
class QRadioButton;
class QAction;

namespace zevlo {

class CCorvantaDoc;
class CCorvantaView;
class CCorvantaApp;

class CTaskListDlg : public CBaseDialog {
public:
    CTaskListDlg(CCorvantaDoc& doc, bool closingMode, QWidget* parent = nullptr);
    // One tick of the dialog's 100 ms timer.
    void OnTimer();
    void OnCancelWaiting(); // 1056: removes the selected waiting tasks
    void OnCancelCurrent(); // 1057

    QListWidget* waitingList() const { return list_; }
    QLabel* currentLabel() const { return current_; }
    QProgressBar* progressBar() const { return progress_; }
    // Percentage, "Aufgabe 2 von 5" and the time left of the running task.
    QLabel* progressLabel() const { return detail_; }
    QPushButton* cancelWaitingButton() const { return cancelWaiting_; }
    QPushButton* cancelCurrentButton() const { return cancelCurrent_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    CCorvantaDoc& doc_;
    bool closingMode_;
    int lastCount_ = -1;
    QListWidget* list_;
    QLabel* current_;
    QProgressBar* progress_;
    QLabel* detail_;
    QPushButton* cancelWaiting_;
    QPushButton* cancelCurrent_;
    void updateButtons();
    QTimer timer_;
};

// Shown while the computer is to be switched off after the last task. It
// closes itself when the power service refused; refused() then says so.
class CPowerOffWaitDlg : public CBaseDialog {
public:
    explicit CPowerOffWaitDlg(CCorvantaDoc& doc, QWidget* parent = nullptr);
    ~CPowerOffWaitDlg() override;
    bool refused() const { return refused_; }

private:
    CCorvantaDoc& doc_;
    int listener_ = 0;
    bool refused_ = false;
};

class CCloseAppDlg : public CBaseDialog {
public:
    explicit CCloseAppDlg(QWidget* parent = nullptr);
    int choice() const { return choice_; }
    QRadioButton* button(int id) const;
    void accept() override;

private:
    int choice_ = 1116;
};

class CSplashScreen : public CBaseDialog {
public:
    // aboutBox: template 100 with caption and OK; otherwise the start-up picture.
    explicit CSplashScreen(bool aboutBox, QWidget* parent = nullptr);
    // The start-up picture closes itself after ms.
    void CloseAfter(int ms);

private:
    QTimer timer_;
};

class CMainFrame : public QMainWindow {
public:
    CMainFrame(CCorvantaDoc& doc, CCorvantaApp& app);
    CCorvantaView* view() const { return view_; }
    QAction* action(int id) const;
    // The system reported a device change: 0x8000 arrived, 0x8004 removed.
    void OnDeviceChange(int event);
    // Puts files on the computer source's list, checked, and shows its
    // page; says which files it could not list. True when any is listed.
    bool AddFiles(const QStringList& paths);
    // Datei › Dateien hinzufügen: the files chosen in a file dialog.
    void OnAddFiles();

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void buildMenus();
    CCorvantaDoc& doc_;
    CCorvantaApp& app_;
    CCorvantaView* view_;
};

} // namespace zevlo
