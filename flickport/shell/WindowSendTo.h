#pragma once
// The send-to start with a screen: only the task list shows, and closes
// when the queue is done. A failed task shows the error window; the program
// ends once the user has read every error window.

namespace zevlo {

class CCorvantaDoc;
class CExCommandLineInfo;

// Exit code 0 when every file was converted, 1 when any failed, 2 for an
// unknown target (after saying so).
int RunWindowSendTo(CCorvantaDoc& doc, const CExCommandLineInfo& info);

} // namespace zevlo
