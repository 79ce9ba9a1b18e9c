/*
 * Runs the windowed send-to start and turns its outcome into an exit code. A counting reporter
 * replaces the global one for the run and still shows each error in the error windows. The
 * document's task list is set to open modally in closing mode. The previous reporter is put back
 * on every return.
 */
#include "WindowSendTo.h"

#include "CorvantaApp.h"
#include "CorvantaDoc.h"
#include "ErrorWindow.h"
#include "SendToStart.h"
#include "TaskDialogs.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <atomic>

namespace zevlo {

namespace {

// Counts what goes wrong and shows it as the windows do.
class CountingReporter final : public IReporter {
public:
    // Both kinds of error raise failures before the window shows them.
    void ShowError(const QString& text) override {
        ++failures;
        window_.ShowError(text);
    }
    void ShowTransferError(const QString& text) override {
        ++failures;
        window_.ShowTransferError(text);
    }
    std::atomic<int> failures{0};

private:
    CWindowReporter window_;
};

bool errorWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<CErrorDlg*>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

int RunWindowSendTo(CCorvantaDoc& doc, const CExCommandLineInfo& info) {
    auto reporter = std::make_shared<CountingReporter>();
    const auto previous = SetReporter(reporter);
    // The destructor restores the earlier reporter even on the early return after a failed start.
    struct Restore {
        std::shared_ptr<IReporter> r;
        ~Restore() { SetReporter(r); }
    } restore{previous};

    doc.showTaskList = [](CCorvantaDoc& d) {
        CTaskListDlg dlg(d, true);
        dlg.exec();
    };
    // A nonzero exitCode is shown in a message box and returned unchanged.
    const StartStop stop = CSendToStart(doc, info).Run();
    if (stop.exitCode) {
        ShowMessage(nullptr, stop.message, MsgButtons::Ok, MsgIcon::Error);
        return stop.exitCode;
    }
    if (reporter->failures == 0)
        return 0;
    // The error windows are modeless: the program waits until they are read.
    QEventLoop loop;
    QTimer check;
    // Every 100 ms the timer checks whether any visible error dialog is left and ends the wait
    // when none is.
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
        if (!errorWindowOpen())
            loop.quit();
    });
    check.start(100);
    // The loop is entered only if a window is open now; otherwise it would wait on the first tick
    // for nothing.
    if (errorWindowOpen())
        loop.exec();
    return 1;
}

} // namespace zevlo
