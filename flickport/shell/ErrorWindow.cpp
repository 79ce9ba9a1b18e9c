/*
 * Builds the modeless, self-deleting error dialog with read-only text and an OK button. Also
 * builds the reporter that shows ordinary errors as message boxes and transfer errors in that
 * dialog.
 */
#include "ErrorWindow.h"

#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zevlo {

CErrorDlg::CErrorDlg(const QString& text, QWidget* parent) : CBaseDialog(parent) {
    setObjectName(QStringLiteral("396"));
    setWindowTitle(QStringLiteral("§APPNAME§"));
    setModal(false);
    // Because the dialog frees itself when closed, ShowTransferError can create it with new and
    // keep no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("1118"));
    text_->setReadOnly(true);
    text_->setPlainText(ReplaceAppName(text));
    layout->addWidget(text_);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    // Accepting closes the dialog, and delete-on-close then destroys it.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(380, 160);
}

void CWindowReporter::ShowError(const QString& text) {
    ShowMessage(owner_, text, MsgButtons::Ok, MsgIcon::Error);
}

void CWindowReporter::ShowTransferError(const QString& text) {
    // Modeless: the queue goes on with its next task while the user reads.
    auto* dlg = new CErrorDlg(text, owner_);
    dlg->show();
}

} // namespace zevlo
