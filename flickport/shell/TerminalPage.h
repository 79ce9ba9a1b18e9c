#pragma once
// A source's page in the terminal: no window, the titles its page would
// list, and the titles the command line checked. The device model asks it
// for the selected titles exactly as it asks a page on the screen, so the
// terminal converts through the same document, devices and queue.

#include "flickport/devices/DeviceView.h"
#include "flickport/devices/SourceTitles.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zevlo {

// Titles first to last, counted from 1.
struct TitleRange {
    int first = 1, last = 1;
    bool operator==(const TitleRange&) const = default;
};

// The media files of a folder as the media list shows them: its filter
// (movies, sound files or both; no folders, nothing hidden) and its order.
// With details, each title's text is the row's text once its details are
// read (length, picture size or sound format, date); without, the row's
// first text (name and date), and no file is opened.
class CFolderTitles final : public ISourceTitles {
public:
    CFolderTitles(const QString& folder, int fileKinds, bool withDetails);
    bool ListTitles(std::vector<SourceTitle>& titles, QString& reason) override;

private:
    QString folder_;
    int fileKinds_;
    bool withDetails_;
};

class CTerminalPage final : public IDeviceView {
public:
    explicit CTerminalPage(std::vector<SourceTitle> titles);

    const std::vector<SourceTitle>& titles() const { return titles_; }
    // Checks the titles of the ranges (every title when there are none) and
    // answers 0, or leaves nothing checked and answers the first number
    // that names no title.
    int Check(const std::vector<TitleRange>& ranges);
    // The checked titles' indexes, in the page's order.
    const std::vector<int>& checked() const { return checked_; }
    // A checked title as a terminal line: its number, then the lines of its
    // text, separated by tabs ("2\tb.avi\tDauer: 0:02\t...").
    QString Line(int index) const;

    // The ids of the checked titles, in the page's order.
    void GetSelectedTitles(QStringList& ids) override;
    // Like the media list, the checks are taken away once queued.
    void OnTasksQueued() override { checked_.clear(); }

private:
    std::vector<SourceTitle> titles_;
    std::vector<int> checked_;
};

} // namespace zevlo
