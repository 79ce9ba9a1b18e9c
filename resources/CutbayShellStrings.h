#pragma once
// String numbers of Cutbay's window shell: recent files, help, the about box
// and the automatic backup copy.

namespace zevlo::resources {

inline constexpr int IDS_CB_VERSION = 169;            // four version parts
inline constexpr int IDS_CB_WEB_PAGE = 180;           // the product's address
inline constexpr int IDS_CB_RECENT_MISSING = 14280;   // path
inline constexpr int IDS_CB_MANUAL_MISSING = 14281;   // path
inline constexpr int IDS_CB_OPEN_URL_FAILED = 14282;  // path or address
inline constexpr int IDS_CB_RESTORE_QUESTION = 14283; // project name, time
inline constexpr int IDS_CB_UNTITLED = 14284;
inline constexpr int IDS_CB_AUTOSAVE_FAILED = 14285; // reason
inline constexpr int IDS_CB_ABOUT_TITLE = 14286;
inline constexpr int IDS_CB_RECENT_EMPTY = 14287;
inline constexpr int IDS_CB_AUTOSAVED = 14288;    // time
inline constexpr int IDS_CB_SAVE_CHANGES = 14289; // project name

} // namespace zevlo::resources
