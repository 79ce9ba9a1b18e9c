#pragma once
// What the Video DVD source knows of a disc: its title sets with their audio
// and subtitle streams, and one entry per title with the sector ranges to read
// from the title set's VOB files. A title travels into a transcode task as its
// title source string, one line of key=value pairs, and is rebuilt from it
// when the task builds its graph.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace zevlo {

// One title set information file (VTS_xx_0.IFO) and its streams.
class CTitleSetInfo {
public:
    explicit CTitleSetInfo(QString ifo = {}) : ifoPath(std::move(ifo)) {}
    virtual ~CTitleSetInfo() = default;

    // ifoPath with its "_0.IFO" ending as "_?.VOB": the question mark stands
    // for the part number of the title set's VOB files.
    QString GetVobPattern() const;
    // The i-th description, or "kein Audio" / "keine Untertitel" when there
    // is no such stream.
    QString GetAudioName(int i) const;
    QString GetSubtitleName(int i) const;

    QStringList audioStreams;    // "Deutsch (Dolby Digital, 5.1 Surround)", in stream order
    QStringList subtitleStreams; // language names, in stream order
    QString ifoPath;
};

// Absolute sector numbers within the title set's VOB files, both ends
// included, as the cell playback table numbers them.
struct CSectorRange {
    std::int32_t firstSector = 0;
    std::int32_t lastSector = 0;
    bool operator==(const CSectorRange&) const = default;
};

class CTitleInfo {
public:
    // A new title of the given set (not owned).
    explicit CTitleInfo(CTitleSetInfo* set);
    // A title rebuilt from its source string; it has no title set.
    explicit CTitleInfo(const QString& sourceString);

    QString GetSourceString() const;

    std::int32_t audioStream = 0;    // among the demultiplexer's audio outputs
    std::int32_t subtitleStream = 0; // negative for none
    CTitleSetInfo* titleSet = nullptr;
    std::vector<CSectorRange> ranges; // in playing order
    std::int32_t durationSeconds = 0;
    std::int64_t startTime = -1; // media time (100 ns); -1 the beginning
    std::int64_t stopTime = -1;  // -1 the end
    QString vobPattern;
};

using TitleSetList = std::vector<std::unique_ptr<CTitleSetInfo>>;
using TitleList = std::vector<std::unique_ptr<CTitleInfo>>;

} // namespace zevlo
