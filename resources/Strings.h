#pragma once
// The two programs' string tables. Each program makes its own current with
// StringTable::setCurrent at start.

#include "platform/StringTable.h"

namespace zevlo::resources {

// The media list's own texts: its context menu, its messages and the title
// of its properties dialog.
inline constexpr int IDS_MLC_PLAY = 3481;
inline constexpr int IDS_MLC_OPEN_IN_EDITOR = 3482;
inline constexpr int IDS_MLC_RENAME = 3483;
inline constexpr int IDS_MLC_DELETE = 3484;
inline constexpr int IDS_MLC_PROPERTIES = 3485;
inline constexpr int IDS_MLC_NOT_DELETED = 3486; // the names, one a line
inline constexpr int IDS_MLC_NOT_RENAMED = 3487; // old and new name
inline constexpr int IDS_MLC_PROPERTIES_TITLE = 3701;

// Adding files to the computer source (Flickport).
inline constexpr int IDS_ADDFILES_TITLE = 13040;
inline constexpr int IDS_ADDFILES_FILTER = 13041;  // the patterns
inline constexpr int IDS_ADDFILES_SKIPPED = 13042; // the names, one a line

// The queue saved for the next start after a crash (Flickport).
inline constexpr int IDS_SAVEDQUEUE_OFFER = 13050;   // the number of tasks
inline constexpr int IDS_SAVEDQUEUE_DAMAGED = 13051; // file, reason, where it was put
inline constexpr int IDS_SAVEDQUEUE_MISSING = 13052; // the names, one a line

// The handheld targets and source (Flickport).
inline constexpr int IDS_HANDHELD_MISSING = 13300;        // the device's name
inline constexpr int IDS_HANDHELD_FOLDER_MISSING = 13301; // the folder

const StringTable& FlickportStrings();
const StringTable& CutbayStrings();

} // namespace zevlo::resources
