/*
 * Sends every message box through ShowMessage, which first puts the program name into the text and
 * picks the default caption. If a handler is installed, it answers. If there is no widget
 * application, the function answers by itself. Otherwise it builds a modal box with German
 * buttons, each tagged with its result code. The handler sits in a global guarded by a mutex, so
 * SetMessageHandler can swap it while messages are being shown.
 */
#include "MessageBox.h"

#include "StringTable.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace zevlo {

namespace {
std::mutex g_mutex;
MessageHandler g_handler;

QMessageBox::Icon qtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    // MsgIcon::None, and any value outside the enum, gets no icon.
    return QMessageBox::NoIcon;
}
} // namespace

MessageHandler SetMessageHandler(MessageHandler handler) {
    std::lock_guard lock(g_mutex);
    auto previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

int ShowMessage(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon,
                const QString& caption) {
    MessageRequest request{ReplaceAppName(text),
                           caption.isEmpty() ? LoadStr(IDS_APP_TITLE) : ReplaceAppName(caption),
                           buttons, icon};
    MessageHandler handler;
    {
        std::lock_guard lock(g_mutex);
        // The handler is copied under the lock and called outside it, so the handler itself may
        // call SetMessageHandler or ShowMessage without deadlocking.
        handler = g_handler;
    }
    if (handler)
        return handler(request);
    // With only a QCoreApplication, an Ok box answers IDOK and every other kind answers IDCANCEL.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return buttons == MsgButtons::Ok ? IDOK : IDCANCEL; // no windows in this process

    QMessageBox box(qtIcon(icon), request.caption, request.text, QMessageBox::NoButton, parent);
    auto add = [&](const char* label, QMessageBox::ButtonRole role, int result) {
        QPushButton* b = box.addButton(QString::fromUtf8(label), role);
        // The result code is stored on the button as a property and read back after exec from
        // whichever button was clicked.
        b->setProperty("zevloResult", result);
        return b;
    };
    switch (buttons) {
    case MsgButtons::Ok:
        box.setDefaultButton(add("OK", QMessageBox::AcceptRole, IDOK));
        break;
    case MsgButtons::OkCancel:
        box.setDefaultButton(add("OK", QMessageBox::AcceptRole, IDOK));
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, IDCANCEL));
        break;
    case MsgButtons::YesNo:
        box.setDefaultButton(add("Ja", QMessageBox::YesRole, IDYES));
        box.setEscapeButton(add("Nein", QMessageBox::NoRole, IDNO));
        break;
    case MsgButtons::YesNoCancel:
        box.setDefaultButton(add("Ja", QMessageBox::YesRole, IDYES));
        add("Nein", QMessageBox::NoRole, IDNO);
        box.setEscapeButton(add("Abbrechen", QMessageBox::RejectRole, IDCANCEL));
        break;
    }
    box.exec();
    // If no button was clicked, the function falls back to the same answer as the windowless case.
    if (auto* clicked = box.clickedButton())
        return clicked->property("zevloResult").toInt();
    return buttons == MsgButtons::Ok ? IDOK : IDCANCEL;
}

} // namespace zevlo
