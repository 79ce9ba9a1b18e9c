#pragma once
// Flickport's application object without its windows: the command line,
// the settings, the preferred decoders, starting the editor, and the
// send-to start that converts files without the main window.

#include "flickport/shell/TerminalPage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QTextStream;

namespace zevlo {

class CCorvantaDoc;

struct CExCommandLineInfo {
    QStringList files;    // every parameter that is not a switch, in order
    QString sendToTarget; // -sendto=NAME or --sendto=NAME
    // Switches of the send-to start on Linux.
    bool console = false;
    bool help = false;
    QString outputFolder;
    QString format;   // a handler by its extension: mp4, m4a, ...
    int profile = -1; // a profile index of that handler
    // Every source from the terminal: the source by its display name, its
    // titles listed (--list) or those of --titles converted (all without
    // it), and the drive it reads from. The computer source takes the folder
    // as its one parameter (the videos folder without one).
    QString source;
    bool list = false;
    std::vector<TitleRange> titles; // empty: every title
    QString drive;
    // What a searching source (the online videos) searches for.
    QString search;
    // Switches for the screenshots and the smoke test of the window.
    QString screenshot; // FILE or FILE,MS
    bool exitAfterStart = false;
    // Switches that are unknown or malformed, as given, and one German line
    // for each saying why. Any of them: the program shows the usage and ends
    // with exit code 2.
    QStringList unknown;
    QStringList errors;

    // args without the program itself. A parameter that begins with "-" is a
    // switch (one or two dashes), except "-" itself; "--" ends the switches,
    // everything after it is a file. A file whose name begins with "-" is
    // given as "./-name" or after "--".
    void Parse(const QStringList& args);
    static QString Usage();
    // "1,3-5": numbers from 1 and ranges first-last, separated by commas;
    // false for anything else.
    static bool ParseTitleRanges(const QString& text, std::vector<TitleRange>& ranges);
};

inline constexpr char kFlickportKey[] = "Software\\Zevlo\\Zevlo Flickport";
inline constexpr char kCutbayWindowClass[] = "Cutbay:{C581044D-54CF-4630-A4EA-29EC018E4AFF}";

class CCorvantaApp {
public:
    // Reads the settings and prepares the platform (steps 7 and 9 of the
    // start). Answers false when the program is to end (an update was taken).
    bool InitInstance(const QString& programFileName);

    int updateCheck = 1;
    // The update check (asks the server, offers the download); answers true
    // when the user took an update and the program should end. Not set: no
    // check is made.
    std::function<bool()> checkForUpdate;

    // Toggles the update-check switch and stores it.
    void ToggleUpdateCheck();

    // Adds the program's file name to the decoder package's exclusion list.
    static void AddToDecoderBlacklist(const QString& programFileName);

    // Brings a running Cutbay to the front, or starts the cutbay program next
    // to this one with the path and waits (at most waitMs) for its window.
    // Answers true when Cutbay runs afterwards.
    // False, with the reason in *reason when given, when Cutbay is not
    // found or does not start.
    static bool StartEditor(const QString& path, int waitMs = 15000, QString* reason = nullptr);

    // The send-to start in a terminal: exit code 0 when every title was
    // converted, 1 when any failed or the source is not available, 2 for an
    // unknown target or source or a title that is not there.
    static int RunConsoleSendTo(const CExCommandLineInfo& info, QTextStream& out, QTextStream& err);
    // --list: the source's titles, one a line on out; exit code 0, or 1 or
    // 2 after a German line on err (not available, a wrong name or title).
    static int RunConsoleList(const CExCommandLineInfo& info, QTextStream& out, QTextStream& err);
};

} // namespace zevlo
