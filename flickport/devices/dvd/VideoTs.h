#pragma once
// Reads the structure of a Video DVD from its VIDEO_TS folder, without a DVD
// navigation library: the audio and subtitle streams of each title set, its
// program chains with their sectors and playing times, and its titles, each
// made of the chains its parts name.
//
// The information files come from a disc or a folder anybody may have
// written, so nothing in them is trusted: every count and offset is checked
// against the file and against the arrays it indexes. A file that is cut
// short ends the reading with the title sets and titles read up to there;
// a title whose parts cannot all be read whole is left out.

#include "flickport/devices/dvd/TitleInfo.h"

#include <QByteArray>
#include <QString>

namespace zevlo {

// Appends the title sets VTS_01_0.IFO, VTS_02_0.IFO, ... of folder (a
// VIDEO_TS folder), up to the first one missing, and their titles that are
// worth offering: titles of a set without audio and titles of fewer than 100
// sectors are left out. Titles point to their set in titleSets.
void ReadVideoTs(const QString& folder, TitleSetList& titleSets, TitleList& titles);

// Reads one title set's information file from its bytes into set and
// appends its titles. False when the file is cut short or points outside
// itself (what could be read is kept); the reading then stops there.
bool ReadTitleSet(const QByteArray& ifo, CTitleSetInfo& set, TitleList& titles);

} // namespace zevlo
