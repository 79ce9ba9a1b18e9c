#pragma once
// The update dialog: offers the newer build the update server describes,
// downloads its setup on a worker thread and shows the progress.

#include "flickport/shell/Pictures.h"
#include "flickport/update/UpdateCheck.h"

#include <QString>

#include <atomic>
#include <cstdint>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace zevlo {

class CHyperLink;

class CUpdateDlg final : public CBaseDialog {
public:
    explicit CUpdateDlg(QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    // Asks the update server for its descriptor and takes this program's
    // build from it; true when that build is newer than runningBuild. No
    // server set: false without any request. No answer: the message about
    // the missing connection, false.
    bool CheckForUpdate();

    // "Jetzt herunterladen": the setup goes to a new file in the temporary
    // folder, read by the worker thread.
    void OnDownload();
    // "Abbrechen": stops a running download (the timer then ends the
    // dialog) or ends the dialog; stores the check box as "UpdateCheck".
    void OnCancel();
    // Every 100 ms while downloading.
    void OnTimer();

    void done(int result) override;

    QProgressBar* progress;
    QString setupUrl;
    QString buildDate;
    std::int32_t buildNumber = -1;
    QString updaterPath;
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> downloadDone{false};
    bool downloading = false;
    QCheckBox* checkBox;
    CHyperLink* link;
    std::atomic<std::int64_t> totalBytes{0};
    std::atomic<std::int64_t> expectedBytes{4096};
    // The checksum the descriptor gives for the setup, and the file's.
    QString expectedSha256;
    QString fileSha256;
    int runningBuild = kFlickportBuild;

    QPushButton* downloadButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool threadRunning() const;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void Download();
    void StoreCheckSetting();

    QPushButton* ok_;
    QPushButton* cancel_;
    QThread* thread_ = nullptr;
    QTimer* timer_;
};

// The start's update check: asks, shows the dialog when a newer build is
// there, and opens the downloaded setup after OK. True when the setup was
// opened and the program should end.
bool RunStartupUpdateCheck(QWidget* parent = nullptr);

} // namespace zevlo
