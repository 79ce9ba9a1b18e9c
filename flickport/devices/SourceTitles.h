#pragma once
// The titles of a source, as its page lists them, for whoever has no window
// to look at: the terminal's --list and --titles. A source whose titles are
// the media files of a folder needs nothing of this (the shell lists the
// folder as the media list does); a source with titles of its own (a disc's
// titles, a CD's tracks, a slideshow, search results) offers this interface
// besides CSourceDevice.

#include "platform/ObjectFactory.h"

#include <QString>

#include <vector>

namespace zevlo {

struct SourceTitle {
    // What the source's CreateTasks takes back from its page's
    // GetSelectedTitles for this title: a path, or a name of the source's own.
    QString id;
    // The page's row text: lines separated by "\n", the first one the
    // title's name; within a line a label and its value by "\t".
    QString text;
};

class ISourceTitles : public virtual IUnknown {
public:
    // The titles in the page's order, read now (the disc in the drive given
    // by SetDrive, the folder on the device). False, with a German sentence
    // in reason, when they cannot be read; an empty list is no failure.
    virtual bool ListTitles(std::vector<SourceTitle>& titles, QString& reason) = 0;
};

} // namespace zevlo
