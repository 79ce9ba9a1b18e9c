/*
 * Describes the title sets and titles of a Video DVD, and turns a title into its source string and
 * back again. GetSourceString writes key=value pairs joined by "&", and the string constructor
 * splits them apart, so the two must agree on keys and on how the path is escaped. escapePath and
 * unescapePath are each other's inverse for "%" and "&", and leadingNumber reads every number
 * field. A title set supplies the VOB file pattern a new title takes and the names of its streams.
 */
#include "TitleInfo.h"

#include "platform/StringTable.h"

#include <limits>

namespace zevlo {

namespace {

constexpr int IDS_NO_AUDIO = 237;
constexpr int IDS_NO_SUBTITLES = 240;

// The leading decimal number of text (blanks, an optional sign, digits), as
// the C library's atoi reads it but held at the type's limits instead of
// overflowing; no digits give 0.
template <class Int> Int leadingNumber(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    constexpr Int kMax = std::numeric_limits<Int>::max();
    constexpr Int kMin = std::numeric_limits<Int>::min();
    Int value = 0; // built towards its sign so that the minimum is reachable
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const Int digit = static_cast<Int>(text[i].unicode() - u'0');
        if (negative) {
            // Checked before multiplying. For int32 with digit 8, (kMin + 8) / 10 is -214748364,
            // so a value of -214748364 still passes and becomes exactly the minimum. Any smaller
            // value would overflow, so the minimum is returned instead.
            if (value < (kMin + digit) / 10)
                return kMin;
            value = value * 10 - digit;
        } else {
            // The same test from the positive side: "2147483648" stops at its last digit and
            // returns the maximum, 2147483647.
            if (value > (kMax - digit) / 10)
                return kMax;
            value = value * 10 + digit;
        }
    }
    // Reading stops at the first non-digit, so "  -12abc" gives -12, and "abc" or "" gives 0.
    return value;
}

// The path is written as it is, except "%" and "&": on this system a folder
// name may hold an "&", which would end the value early.
QString escapePath(const QString& path) {
    // Escaping "%" as well keeps the mapping reversible: a path holding the literal text "%26" is
    // written as "%2526" and read back unchanged.
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'&')
            out += QStringLiteral("%26");
        else
            out += c;
    }
    return out;
}

// Only "%25" and "%26" are decoded. Any other "%" is copied as it stands, together with the
// characters after it, so "a%41" stays "a%41".
QString unescapePath(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'%' && i + 2 < value.size() && value[i + 1] == u'2') {
            if (value[i + 2] == u'5') {
                out += u'%';
                // Skips the two characters of the code; the loop's own step then moves past the
                // "%".
                i += 2;
                continue;
            }
            if (value[i + 2] == u'6') {
                out += u'&';
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

} // namespace

// For example, ".../VTS_01_0.IFO" gives ".../VTS_01_?.VOB". The two spellings are tried in turn,
// and a path with neither ending, such as a mixed-case one, comes back unchanged.
QString CTitleSetInfo::GetVobPattern() const {
    // Only the file name's ending: a folder above may hold the same text.
    for (const auto& [ifo, vob] : {std::pair{QStringLiteral("_0.IFO"), QStringLiteral("_?.VOB")},
                                   std::pair{QStringLiteral("_0.ifo"), QStringLiteral("_?.vob")}}) {
        if (ifoPath.endsWith(ifo))
            return ifoPath.left(ifoPath.size() - ifo.size()) + vob;
    }
    return ifoPath;
}

QString CTitleSetInfo::GetAudioName(int i) const {
    // Any index outside the list, negative ones included, gives the no-audio string.
    return i >= 0 && i < audioStreams.size() ? audioStreams[i] : LoadStr(IDS_NO_AUDIO);
}

QString CTitleSetInfo::GetSubtitleName(int i) const {
    // A negative index, which a title uses for no subtitles, gives the no-subtitles string.
    return i >= 0 && i < subtitleStreams.size() ? subtitleStreams[i] : LoadStr(IDS_NO_SUBTITLES);
}

// A null set leaves the pattern empty. Otherwise the pattern is stored at construction, so a later
// change to the set's ifoPath does not reach the title.
CTitleInfo::CTitleInfo(CTitleSetInfo* set)
    : titleSet(set), vobPattern(set ? set->GetVobPattern() : QString()) {}

CTitleInfo::CTitleInfo(const QString& sourceString) {
    // Empty pieces, such as those "&&" produces, are skipped, and a piece without "=" gets an
    // empty value. Keys not listed here are ignored, and a repeated scalar key keeps its last
    // value. Each "range" adds a row, and keys that never appear keep the member defaults;
    // starttime, for example, stays -1.
    for (QStringView piece : QStringView(sourceString).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(u'=');
        const QStringView key = eq < 0 ? piece : piece.left(eq);
        const QStringView value = eq < 0 ? QStringView() : piece.mid(eq + 1);
        if (key == u"vobfile") {
            vobPattern = unescapePath(value);
        } else if (key == u"range") {
            // A range without a comma gets 0 as its last sector, and an end that is not a number
            // also reads as 0.
            const qsizetype comma = value.indexOf(u',');
            const QStringView first = comma < 0 ? value : value.left(comma);
            const QStringView last = comma < 0 ? QStringView() : value.mid(comma + 1);
            ranges.push_back(
                {leadingNumber<std::int32_t>(first), leadingNumber<std::int32_t>(last)});
        } else if (key == u"audio") {
            audioStream = leadingNumber<std::int32_t>(value);
        } else if (key == u"subtitles") {
            subtitleStream = leadingNumber<std::int32_t>(value);
        } else if (key == u"starttime") {
            startTime = leadingNumber<std::int64_t>(value);
        } else if (key == u"stoptime") {
            stopTime = leadingNumber<std::int64_t>(value);
        } else if (key == u"duration") {
            durationSeconds = leadingNumber<std::int32_t>(value);
        }
    }
}

// vobfile always comes first, then one range per row in playing order, then the scalars. An
// example is
// "vobfile=/d/VTS_01_?.VOB&range=100,250&audio=0&subtitles=-1&starttime=-1&stoptime=-1&duration=3600".
// The numbers never hold "&", so only the path needs escaping.
QString CTitleInfo::GetSourceString() const {
    QString s = QStringLiteral("vobfile=") + escapePath(vobPattern);
    for (const CSectorRange& r : ranges)
        s += QStringLiteral("&range=%1,%2").arg(r.firstSector).arg(r.lastSector);
    s += QStringLiteral("&audio=%1").arg(audioStream);
    s += QStringLiteral("&subtitles=%1").arg(subtitleStream);
    s += QStringLiteral("&starttime=%1").arg(startTime);
    s += QStringLiteral("&stoptime=%1").arg(stopTime);
    s += QStringLiteral("&duration=%1").arg(durationSeconds);
    return s;
}

} // namespace zevlo
