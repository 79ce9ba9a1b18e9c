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

// Sources from the terminal (Flickport): --source, --list, --titles, --drive,
// and the computer target's options of one run.
inline constexpr int IDS_SOURCE_HAS_NO_DRIVES = 31010; // source
inline constexpr int IDS_CMDLINE_NEEDS_SOURCE = 31011; // the option
inline constexpr int IDS_CMDLINE_SOURCE_NEEDS_ACTION = 31012;
inline constexpr int IDS_CMDLINE_LIST_AND_SENDTO = 31013;
inline constexpr int IDS_CMDLINE_CONSOLE_ALONE = 31014;
inline constexpr int IDS_CMDLINE_BAD_TITLES = 31015;    // the value
inline constexpr int IDS_SOURCE_UNKNOWN = 31016;        // name, the names there are
inline constexpr int IDS_SOURCE_UNAVAILABLE = 31017;    // source
inline constexpr int IDS_SOURCE_DRIVE_REFUSED = 31018;  // source, drive, reason
inline constexpr int IDS_SOURCE_NO_TITLES = 31019;      // source
inline constexpr int IDS_TITLE_OUT_OF_RANGE = 31020;    // number, source, count
inline constexpr int IDS_SOURCE_TAKES_NO_FILES = 31021; // source, the parameters
inline constexpr int IDS_SOURCE_ONE_FOLDER = 31022;     // source, the parameters
inline constexpr int IDS_SOURCE_NO_FOLDER = 31023;      // folder
inline constexpr int IDS_SOURCE_CANNOT_LIST = 31024;    // source, reason
inline constexpr int IDS_OUTPUT_FOLDER_FAILED = 31025;  // folder
inline constexpr int IDS_UNKNOWN_FORMAT = 31026;        // extension
inline constexpr int IDS_NO_SUCH_PROFILE = 31027;       // index
inline constexpr int IDS_NO_SCREEN_FOR_WINDOW = 31028;

// The handheld targets and source (Flickport).
inline constexpr int IDS_HANDHELD_MISSING = 13300;        // the device's name
inline constexpr int IDS_HANDHELD_FOLDER_MISSING = 13301; // the folder

// The Audio CD source (Flickport): drive entries, disc images, playing a track.
inline constexpr int IDS_CD_DRIVE = 13600;            // device path, disc title
inline constexpr int IDS_CD_NO_DISC = 13601;          // device path
inline constexpr int IDS_CD_IMAGE_ENTRY = 13602;      // image file name, disc title
inline constexpr int IDS_CD_OPEN_IMAGE = 13603;       // the drive list's last entry
inline constexpr int IDS_CD_IMAGE_TITLE = 13604;      // the file dialog's title
inline constexpr int IDS_CD_IMAGE_FILTER = 13605;     // the file dialog's patterns
inline constexpr int IDS_CD_IMAGE_UNREADABLE = 13606; // image path, reason
inline constexpr int IDS_CD_PLAY_FAILED = 13607;      // track number, reason
inline constexpr int IDS_CD_NOT_A_DRIVE = 13608;      // the path given
inline constexpr int IDS_CD_NO_DRIVES = 13609;

// The Video DVD source (Flickport): opened folders and images.
inline constexpr int IDS_DVD_OPEN_FOLDER = 13700;  // the drive list's last entry
inline constexpr int IDS_DVD_FOLDER_TITLE = 13701; // the dialog's title
inline constexpr int IDS_DVD_NOT_A_DVD = 13702;    // path
inline constexpr int IDS_DVD_NO_DRIVE = 13703;
inline constexpr int IDS_DVD_IMAGE_FILTER = 13704; // the dialog's patterns

// The Video DVD source's page and its title properties dialog: the texts of
// their controls and menu.
inline constexpr int IDS_DVD_DRIVE_LABEL = 13850;     // above the drive list
inline constexpr int IDS_DVD_TITLES_LABEL = 13851;    // above the title list
inline constexpr int IDS_DVD_TITLE_MENU = 13852;      // the title list's context menu
inline constexpr int IDS_DVD_SHOW_PROPERTIES = 13853; // its entry
inline constexpr int IDS_DVD_PROPS_TITLE = 13854;     // the properties dialog's title
inline constexpr int IDS_DVD_PROPS_AUDIO = 13855;
inline constexpr int IDS_DVD_PROPS_SUBTITLES = 13856;
inline constexpr int IDS_DVD_PROPS_SET_START = 13857;
inline constexpr int IDS_DVD_PROPS_SET_END = 13858;
inline constexpr int IDS_DVD_PROPS_PREVIEW = 13859;
inline constexpr int IDS_DVD_PROPS_OK = 13860;
inline constexpr int IDS_DVD_PROPS_SELECTION = 13861; // selection start, end (0 .. 1000)

// The slideshow source (Flickport).
inline constexpr int IDS_SLIDESHOW_MORE_PICTURES = 13800; // the picture dialog's extra entry
inline constexpr int IDS_SLIDESHOW_NOT_SAVED = 13801;     // file path, reason
inline constexpr int IDS_SLIDESHOW_NO_FOLDER = 13802;     // folder
inline constexpr int IDS_SLIDESHOW_DAMAGED = 13803;       // file path, copy kept
inline constexpr int IDS_SLIDESHOW_UNREADABLE = 13804;    // picture path
inline constexpr int IDS_SLIDESHOW_PICTURE_TITLE = 13805; // the picture dialog's title
inline constexpr int IDS_SLIDESHOW_MUSIC_TITLE = 13806;   // the music dialog's title
inline constexpr int IDS_SLIDESHOW_EMPTY = 13807;

// The online video source (Flickport).
inline constexpr int IDS_ONLINE_NO_FEED_HOST = 13710;
inline constexpr int IDS_ONLINE_NO_SEARCH_TEXT = 13711;
inline constexpr int IDS_ONLINE_SEARCH_FAILED = 13712;
inline constexpr int IDS_ONLINE_SEARCHING = 13713;
inline constexpr int IDS_CMDLINE_SEARCH_NEEDS_SOURCE = 13714;

// The update check (Flickport).
inline constexpr int IDS_UPDATE_NOT_VERIFIED = 13720; // the address
inline constexpr int IDS_UPDATE_SAVE_FAILED = 13721;  // the file, the reason

// Cutbay's media browser.
inline constexpr int IDS_CB_BROWSER_CAPTION = 14250;
inline constexpr int IDS_CB_BROWSER_PARENT = 14251; // the parent button's tip

// Cutbay's document.
inline constexpr int IDS_CB_ALL_FILES = 129;
inline constexpr int IDS_CB_ALL_COMMON_FILES = 130; // the patterns, twice
inline constexpr int IDS_CB_BAD_VIDEO = 131;        // path
inline constexpr int IDS_CB_BAD_AUDIO = 132;        // path
inline constexpr int IDS_CB_VIDEO_TRACK = 134;
inline constexpr int IDS_CB_AUDIO_TRACK = 135; // number
inline constexpr int IDS_CB_IMPORT_ACTION = 147;
inline constexpr int IDS_CB_CLIPS_MISSING = 14000; // the names, one a line
inline constexpr int IDS_CB_OPEN_FAILED = 14001;   // path, reason
inline constexpr int IDS_CB_SAVE_FAILED = 14002;   // path, reason
inline constexpr int IDS_CB_CMDLINE_USAGE = 14003;
inline constexpr int IDS_CB_CMDLINE_DONE = 14004; // path
inline constexpr int IDS_CB_EXPORT_EMPTY = 14260;      // project
inline constexpr int IDS_CB_EXPORT_BAD_FORMAT = 14261; // the format, the known ones
inline constexpr int IDS_CB_EXPORT_BAD_VALUE = 14262;  // the value, the option
inline constexpr int IDS_CB_EXPORT_DONE = 14263;       // path
inline constexpr int IDS_CB_EXPORT_BAD_PROFILE = 14264; // format, profile, highest

const StringTable& FlickportStrings();
const StringTable& CutbayStrings();

} // namespace zevlo::resources
