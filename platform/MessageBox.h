#pragma once
// Message boxes with German buttons. Every box goes through one function so
// that tests (and the console mode) can answer them without a window.

#include <QString>

#include <functional>

class QWidget;

namespace zevlo {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Warning, Error };
enum MsgResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageRequest {
    QString text;    // "§APPNAME§" already replaced
    QString caption; // the program title when none was given
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
};

// Shows the box modally (or hands it to the installed handler) and answers
// the button pressed.
int ShowMessage(QWidget* parent, const QString& text, MsgButtons buttons = MsgButtons::Ok,
                MsgIcon icon = MsgIcon::None, const QString& caption = {});

using MessageHandler = std::function<int(const MessageRequest&)>;
// Installs a handler that answers instead of a window (nullptr: windows
// again). Answers the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

} // namespace zevlo
