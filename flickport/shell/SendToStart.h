#pragma once
// The send-to start, with a window or in the terminal alike: the source the
// command line names with the titles it checks, the computer target's
// options for this run, and the queue through the document. The windowed
// and the terminal start differ only in how they show the queue and tell
// the user what went wrong.

#include <QString>
#include <QStringList>

namespace zevlo {

class CCorvantaDoc;
class CSourceDevice;
class CTerminalPage;
struct CExCommandLineInfo;

// What the start stopped on: an exit code (2 a wrong option or name, 1
// something the user's machine lacks) and a German sentence.
struct StartStop {
    int exitCode = 0;
    QString message;
};

class CSendToStart {
public:
    CSendToStart(CCorvantaDoc& doc, const CExCommandLineInfo& info);

    // The source and its titles. With --source: the source of that name,
    // given the drive, available, its titles listed on a terminal page that
    // the device now owns, the titles of --titles checked. Without it: the
    // computer source and the files of the command line. With details, the
    // page's texts carry what the media list shows once it has read them.
    StartStop PrepareSource(bool withDetails);
    // Folder, format and profile of the computer target for this run only.
    StartStop ApplyTargetOptions();
    // The whole start: the target, the source, the options, then the queue
    // runs through the document's SendTo (and its showTaskList). exitCode 0
    // when the queue ran; whether its tasks succeeded is the reporter's.
    StartStop Run();

    CSourceDevice* source() const { return source_; }
    // Null without --source.
    CTerminalPage* page() const { return page_; }

private:
    CCorvantaDoc& doc_;
    const CExCommandLineInfo& info_;
    CSourceDevice* source_ = nullptr;
    CTerminalPage* page_ = nullptr;
};

} // namespace zevlo
