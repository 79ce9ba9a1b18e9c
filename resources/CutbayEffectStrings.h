#pragma once
// The texts of Cutbay's effect, transition and preset dialogs that its
// string table does not carry (14100-14199). EffectStr looks a number up in
// the running program's table first, then here.

#include "platform/StringTable.h"

namespace zevlo::resources {

inline constexpr int IDS_FX_EFFECTS_TITLE = 14100;     // dialog 195
inline constexpr int IDS_FX_TRACK_EFFECTS = 14101;     // above list 1061
inline constexpr int IDS_FX_AVAILABLE = 14102;         // above list 1062
inline constexpr int IDS_FX_ADD = 14103;               // button 3
inline constexpr int IDS_FX_REMOVE = 14104;            // button 4
inline constexpr int IDS_FX_SETTINGS = 14105;          // button 5
inline constexpr int IDS_FX_TRANSITIONS_TITLE = 14106; // dialog 197
inline constexpr int IDS_FX_CHOOSE_TRANSITION = 14107;
inline constexpr int IDS_FX_WIPE_NAME = 14108;        // the pattern number
inline constexpr int IDS_FX_APPLY_TITLE = 14109;      // dialog 205
inline constexpr int IDS_FX_PRESET = 14110;           // above combo 1028
inline constexpr int IDS_FX_PRESET_ADD = 14111;       // button 1035
inline constexpr int IDS_FX_PRESET_REMOVE = 14112;    // button 1036
inline constexpr int IDS_FX_ADD_PRESET_TITLE = 14113; // dialog 203
inline constexpr int IDS_FX_PRESET_NAME = 14114;
inline constexpr int IDS_FX_ADD_BUTTON = 14115;
inline constexpr int IDS_FX_CANCEL = 14116;
inline constexpr int IDS_FX_REMOVE_PRESET_TITLE = 14117; // dialog 204
inline constexpr int IDS_FX_PRESET_NAMES = 14118;
inline constexpr int IDS_FX_REMOVE_BUTTON = 14119;
inline constexpr int IDS_FX_OK = 14120;
inline constexpr int IDS_FX_PRESET_NAME_MISSING = 14121;
inline constexpr int IDS_FX_NO_SETTINGS = 14122;

const StringTable& CutbayEffectStrings();

// The text of id: the running program's table, else the table above.
QString EffectStr(int id);

} // namespace zevlo::resources
