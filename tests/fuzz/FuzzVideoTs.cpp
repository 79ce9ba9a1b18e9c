// The VIDEO_TS reader on any information file: the input is written as the
// title sets 1 and 2 of a folder and read as a disc would be. It must not
// crash, hang or read outside the file, and what it gives must make sense.

#include "FuzzCheck.h"

#include "flickport/devices/dvd/VideoTs.h"
#include "resources/Strings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace zevlo;

// One folder for the whole run, in memory where the system has it.
const QString& Folder() {
    static const auto dir = [] {
        StringTable::setCurrent(&resources::FlickportStrings());
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        auto d = std::make_unique<QTemporaryDir>(base + QStringLiteral("/zevlo-fuzz-XXXXXX"));
        if (!d->isValid())
            fuzz::Fail("no temporary folder");
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

void write(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        fuzz::Fail("cannot write the information file");
}

void checkTitles(const TitleSetList& sets, const TitleList& titles) {
    for (const auto& t : titles) {
        bool known = false;
        for (const auto& s : sets)
            known = known || s.get() == t->titleSet;
        fuzz::Require(known, "a title points to a listed title set");
        fuzz::Require(!t->titleSet->audioStreams.isEmpty(), "titles come from sets with sound");
        fuzz::Require(t->vobPattern == t->titleSet->GetVobPattern(), "the title's VOB pattern");
        fuzz::Require(!t->ranges.empty() && t->ranges.size() <= 999, "a title has 1 to 999 ranges");
        std::int64_t sectors = 0;
        for (const CSectorRange& r : t->ranges) {
            fuzz::Require(r.firstSector >= 0 && r.firstSector <= r.lastSector,
                          "a range runs forward from sector 0 on");
            sectors += r.lastSector - r.firstSector;
        }
        fuzz::Require(sectors >= 100, "a title has at least 100 sectors");
        fuzz::Require(t->durationSeconds >= 0, "a title's length is not negative");
        fuzz::RequireRoundTrip(*t);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray ifo(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString& folder = Folder();
    write(folder + QStringLiteral("/VTS_01_0.IFO"), ifo);
    write(folder + QStringLiteral("/VTS_02_0.IFO"), ifo);

    TitleSetList sets;
    TitleList titles;
    ReadVideoTs(folder, sets, titles);
    checkTitles(sets, titles);

    // The same bytes read directly give the first title set's share.
    CTitleSetInfo set(folder + QStringLiteral("/VTS_01_0.IFO"));
    TitleList direct;
    const bool whole = ReadTitleSet(ifo, set, direct);
    fuzz::Require(sets.size() == (whole ? 2u : 1u), "a file cut short ends the reading");
    fuzz::Require(titles.size() == (whole ? 2 : 1) * direct.size(), "each set gives its titles");
    for (std::size_t i = 0; i < direct.size(); ++i)
        fuzz::Require(fuzz::SameTitle(*direct[i], *titles[i]), "reading from bytes or the file");
    fuzz::Require(set.audioStreams == sets[0]->audioStreams &&
                      set.subtitleStreams == sets[0]->subtitleStreams,
                  "the streams from bytes or the file");
    return 0;
}
