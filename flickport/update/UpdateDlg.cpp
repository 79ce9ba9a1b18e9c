/*
 * Runs the update dialog: it checks for a newer build, downloads the setup on a worker thread,
 * verifies it and hands it on to be opened. CheckForUpdate fetches the descriptor and copies its
 * build into the dialog, and showEvent runs it once when no build number is known yet. OnDownload
 * creates the target file and starts Download on a QThread. A 100 ms timer on the GUI thread then
 * reads the shared counters and flags, updates the progress bar and ends the dialog. done() always
 * waits for the worker and deletes any file left by a run that was not accepted.
 * RunStartupUpdateCheck chains check, dialog and opener.
 */
#include "UpdateDlg.h"

#include "flickport/controls/HyperLink.h"
#include "flickport/devices/YouTubeSearch.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace zevlo {

namespace {

// Used as the read size and as the floor of expectedBytes, so progress never divides by a tiny or
// unknown length.
constexpr qint64 kBlock = 4096;

RegKey generalKey() {
    return RegKey(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\General"));
}

} // namespace

CUpdateDlg::CUpdateDlg(QWidget* parent) : CBaseDialog(parent) {
    setObjectName(QStringLiteral("383"));
    setWindowTitle(QStringLiteral("Update-Nachricht"));
    setFixedSize(380, 200);
    auto* text = new QLabel(
        QStringLiteral("Ein neuer Build steht zur Verfügung. Klicken Sie die Schaltfläche "
                       "\"Jetzt herunterladen\" um den Download-Vorgang zu starten."),
        this);
    text->setWordWrap(true);
    text->setGeometry(12, 10, 356, 44);
    auto* label = new QLabel(QStringLiteral("Download-Fortschritt:"), this);
    label->setGeometry(12, 60, 356, 20);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("1089"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setGeometry(12, 82, 356, 20);
    checkBox = new QCheckBox(QStringLiteral("Nach Updates suchen beim Start von §APPNAME§"), this);
    checkBox->setObjectName(QStringLiteral("1114"));
    checkBox->setGeometry(12, 110, 356, 22);
    link = new CHyperLink(this);
    link->setObjectName(QStringLiteral("1123"));
    link->setText(QStringLiteral("Mit dem Browser herunterladen"));
    link->move(12, 138);
    ok_ = new QPushButton(QStringLiteral("Jetzt herunterladen"), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setGeometry(140, 164, 130, 28);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setObjectName(QStringLiteral("2"));
    cancel_->setGeometry(278, 164, 90, 28);
    timer_ = new QTimer(this);
    timer_->setInterval(100);

    connect(ok_, &QPushButton::clicked, this, [this] { OnDownload(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

// done() normally deleted the thread already; this only covers a dialog destroyed while the worker
// still runs.
CUpdateDlg::~CUpdateDlg() {
    // The worker writes the dialog's fields: it ends before they go.
    if (thread_) {
        cancelRequested = true;
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool CUpdateDlg::threadRunning() const {
    return thread_ && !thread_->isFinished();
}

// Answers true only when the descriptor's build is newer than runningBuild; a build without a
// number (-1) is never newer. A failed fetch shows a message and answers false, and an unreadable
// descriptor answers false silently. The descriptor's fields are copied even when the build is not
// newer.
bool CUpdateDlg::CheckForUpdate() {
    const QString server = UpdateServerBase();
    if (server.isEmpty())
        return false; // no update server: nothing is asked
    QByteArray descriptor;
    if (!FetchBytes(QUrl(server + QStringLiteral("/flickport1.xml")), QByteArray(kFlickportAgent),
                    descriptor)) {
        ShowMessage(this, LoadStr(307));
        return false;
    }
    UpdateBuild build;
    if (!ReadUpdateDescriptor(descriptor, LoadStr(105), build))
        return false;
    setupUrl = build.setupUrl;
    buildNumber = build.number;
    buildDate = build.date;
    expectedSha256 = build.sha256;
    return runningBuild < buildNumber;
}

void CUpdateDlg::showEvent(QShowEvent* e) {
    // Spontaneous shows from the window system and shows during a download leave the fields alone.
    // buildNumber stays -1 after a failed check, so the next show tries again.
    if (!e->spontaneous() && !downloading) {
        if (buildNumber == -1)
            CheckForUpdate();
        // The box is ticked on every such show, whatever the stored setting is.
        checkBox->setChecked(true);
        link->SetURL(setupUrl);
    }
    CBaseDialog::showEvent(e);
}

void CUpdateDlg::OnDownload() {
    if (downloading)
        return;
    // A new file of our own in the temporary folder, never a name known
    // in advance.
    const QString ext = SetupExtension(setupUrl);
    // QTemporaryFile replaces the XXXXXX with a unique part. Auto-remove is off, so the file
    // outlives this object for the worker and the opener.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/FlickportUpdate-XXXXXX") +
                        (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    file.setAutoRemove(false);
    if (!file.open()) {
        ShowMessage(
            this,
            FormatStr(resources::IDS_UPDATE_SAVE_FAILED, file.fileTemplate(), file.errorString()),
            MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    updaterPath = file.fileName();
    // Closed here because the worker reopens it by name on its own thread.
    file.close();

    downloading = true;
    downloadDone = false;
    cancelRequested = false;
    totalBytes = 0;
    // Until the Content-Length arrives, progress is measured against one block.
    expectedBytes = kBlock;
    ok_->setEnabled(false);
    // The lambda captures this, which is why done() and the destructor must wait for the thread
    // before the dialog's fields go.
    thread_ = QThread::create([this] { Download(); });
    thread_->start();
    timer_->start();
}

void CUpdateDlg::Download() {
    QFile out(updaterPath);
    // A file that cannot be opened is reported only through cancelRequested; the next timer tick
    // rejects the dialog.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        cancelRequested = true;
        return;
    }
    // Created in the worker thread, so the reply's signals are handled by this thread's local
    // event loop.
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(setupUrl)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kFlickportAgent));
    // Never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // The transfer is aborted once no data moves for 60 s.
    request.setTransferTimeout(60000);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QNetworkReply* reply = net.get(request);
    QEventLoop loop;
    bool lengthKnown = false;
    bool failed = false;
    auto stop = [&] {
        failed = true;
        reply->abort();
        loop.quit();
    };
    // Worked case: a Content-Length of 1000 sets expectedBytes to max(1000, 4096) = 4096, so the
    // bar shows at most 1000*100/4096 = 24 before the dialog is accepted.
    auto pump = [&] {
        if (failed)
            return;
        if (!lengthKnown) {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid())
                return stop(); // no length: the download is not started
            lengthKnown = true;
            expectedBytes = std::max<qint64>(length.toLongLong(), kBlock);
        }
        // Cancel is checked between blocks, so at most one more block is written after it is set.
        while (reply->bytesAvailable() > 0 && !cancelRequested) {
            const QByteArray block = reply->read(kBlock);
            if (out.write(block) != block.size())
                return stop();
            hash.addData(block);
            totalBytes += block.size();
        }
        if (cancelRequested)
            stop();
    };
    QTimer watch; // Cancel is seen even while no data comes
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancelRequested)
            stop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, pump);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    watch.start(50);
    // A reply that is already finished would never emit finished into the loop, so exec is
    // skipped.
    if (!reply->isFinished())
        loop.exec();
    watch.stop();
    // Picks up data that arrived after the last readyRead, and also a reply that finished without
    // any readyRead, which still needs a Content-Length.
    if (!failed && reply->error() == QNetworkReply::NoError)
        pump();
    // A failed flush also counts as a failed download.
    const bool ok = !failed && !cancelRequested && reply->error() == QNetworkReply::NoError &&
                    lengthKnown && out.flush();
    // The reply is deleted while net still exists.
    delete reply;
    out.close();
    if (!ok) {
        cancelRequested = true;
        return;
    }
    // The hex is lower-case; SetupMayBeOpened compares it ignoring case.
    fileSha256 = QString::fromLatin1(hash.result().toHex());
    // Set last, so the GUI reads fileSha256 only after the worker has written it.
    downloadDone = true;
}

void CUpdateDlg::OnTimer() {
    // Example: 2048 of 8192 bytes gives 25; the value is capped at 100.
    const qint64 expected = std::max<qint64>(expectedBytes.load(), 1);
    progress->setValue(static_cast<int>(std::min<qint64>(totalBytes.load() * 100 / expected, 100)));
    // Cancel is checked before downloadDone, so a failed worker always ends the dialog rejected.
    if (cancelRequested) {
        done(QDialog::Rejected);
        return;
    }
    if (downloadDone) {
        // The timer is stopped before the modal message, so a tick during the message cannot run
        // this branch again.
        if (!SetupMayBeOpened(setupUrl, expectedSha256, fileSha256)) {
            QFile::remove(updaterPath);
            timer_->stop();
            ShowMessage(this, FormatStr(resources::IDS_UPDATE_NOT_VERIFIED, setupUrl),
                        MsgButtons::Ok, MsgIcon::Warning);
            done(QDialog::Rejected);
            return;
        }
        // An accepted result keeps the file for RunStartupUpdateCheck to open.
        done(QDialog::Accepted);
    }
}

void CUpdateDlg::StoreCheckSetting() {
    // Stored as 1 or 0. Only the cancel path stores it; an accepted download leaves the old value.
    generalKey().writeDword(QStringLiteral("UpdateCheck"), checkBox->isChecked() ? 1u : 0u);
}

void CUpdateDlg::OnCancel() {
    StoreCheckSetting();
    // While the worker runs, Cancel only sets the flag; the next tick calls done(Rejected), which
    // then waits for the thread.
    if (downloading && threadRunning()) {
        cancelRequested = true; // the timer ends the dialog
        return;
    }
    done(QDialog::Rejected);
}

// Escape and the window's close button take the same path, so the setting is stored and a running
// download is stopped.
void CUpdateDlg::reject() {
    OnCancel();
}

void CUpdateDlg::done(int result) {
    // Stopped first, so no tick calls done again while this one waits.
    timer_->stop();
    if (thread_) {
        if (result != QDialog::Accepted)
            cancelRequested = true;
        // The worker sees the flag between blocks or within 50 ms through its watch timer, so this
        // wait is short.
        thread_->wait(); // after its current block
        delete thread_;
        thread_ = nullptr;
    }
    // A setup that is not to be opened does not stay behind.
    if (result != QDialog::Accepted && downloading && !updaterPath.isEmpty())
        QFile::remove(updaterPath);
    CBaseDialog::done(result);
}

// Answers false when there is no newer build, the user cancels, or the download fails or is not
// verified. Otherwise it answers the opener's result for the downloaded file.
bool RunStartupUpdateCheck(QWidget* parent) {
    CUpdateDlg dlg(parent);
    if (!dlg.CheckForUpdate())
        return false;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    return SetupOpener()(dlg.updaterPath);
}

} // namespace zevlo
