#pragma once
// The program's error window (a failed transfer shows its message here
// without stopping the queue) and the reporter that the windowed program
// installs for the conversion code.

#include "flickport/devices/Reporter.h"
#include "flickport/shell/Pictures.h"

class QTextEdit;

namespace zevlo {

class CErrorDlg : public CBaseDialog {
public:
    explicit CErrorDlg(const QString& text, QWidget* parent = nullptr);
    QTextEdit* textField() const { return text_; }

private:
    QTextEdit* text_;
};

// Errors as message boxes; a failed transfer in the modeless error window.
class CWindowReporter final : public IReporter {
public:
    explicit CWindowReporter(QWidget* owner = nullptr) : owner_(owner) {}
    void ShowError(const QString& text) override;
    void ShowTransferError(const QString& text) override;

private:
    QWidget* owner_;
};

} // namespace zevlo
