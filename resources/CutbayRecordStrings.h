#pragma once
// Cutbay's texts of sound recording; part of Cutbay's string table.

#include "platform/StringTable.h"

#include <span>

namespace zevlo::resources {

inline constexpr int IDS_CB_RECORD_ACTION = 149;
inline constexpr int IDS_CB_RECORD_DEVICE_FAILED = 150;
inline constexpr int IDS_CB_RECORD_FILTER = 151;
inline constexpr int IDS_CB_RECORD_TARGET = 152; // folder, number
inline constexpr int IDS_CB_RECORD_BAD_RATE = 14200;
inline constexpr int IDS_CB_RECORD_NO_TARGET = 14201;
inline constexpr int IDS_CB_RECORD_FOLDER_UNWRITABLE = 14202; // folder
inline constexpr int IDS_CB_RECORD_NO_RECORDER = 14203;
inline constexpr int IDS_CB_RECORD_NOT_INSERTED = 14204; // file

std::span<const StringEntry> CutbayRecordEntries();

} // namespace zevlo::resources
