#pragma once
// The send-to start with a screen: only the task list shows, and closes
// when the queue is done. Source, titles and the target's options are
// those of the terminal's start (CSendToStart). A failed task shows the
// error window; the program ends once the user has read every error window.

namespace zevlo {

class CCorvantaDoc;
struct CExCommandLineInfo;

// Exit code 0 when every title was converted, 1 when any failed, 2 for an
// unknown target or a wrong option (after saying so).
int RunWindowSendTo(CCorvantaDoc& doc, const CExCommandLineInfo& info);

} // namespace zevlo
