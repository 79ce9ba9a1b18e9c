/*
 * Turns the language and audio bytes of a Video DVD into display text. A fixed table maps each
 * two-letter code to a string-table id, DvdLanguageStringId searches that table, and
 * DvdLanguageName loads the string for the id it finds. DvdAudioDescription joins that language
 * name with a format name and a channel count, all read from one audio attribute record. Every
 * shown text comes either from the string table, through LoadStr and FormatStr, or from the fixed
 * format names below.
 */
#include "DvdLanguages.h"

#include "platform/StringTable.h"

namespace zevlo {

namespace {

// String-table ids for the parts of an audio description that are not format names, and for the
// fallback language name.
constexpr int IDS_UNKNOWN_AUDIO_FORMAT = 233;
constexpr int IDS_SURROUND_51 = 234;
constexpr int IDS_CHANNELS = 235;
constexpr int IDS_STEREO = 236;
constexpr int IDS_UNSPECIFIED_LANGUAGE = 2144;

// DvdLanguageStringId searches these rows from the top, so if a code appeared twice only its first
// row would ever be found. Codes are compared byte for byte, so their case matters.
constexpr DvdLanguage kLanguages[] = {
    {"aa", 2000}, {"ab", 2001}, {"af", 2002}, {"am", 2003}, {"ar", 2004}, {"as", 2005},
    {"ay", 2006}, {"az", 2007}, {"ba", 2008}, {"be", 2009}, {"bg", 2010}, {"bh", 2011},
    {"bi", 2012}, {"bn", 2013}, {"bo", 2014}, {"br", 2015}, {"ca", 2016}, {"co", 2017},
    {"cs", 2018}, {"cy", 2019}, {"da", 2020}, {"de", 2021}, {"dz", 2022}, {"el", 2023},
    {"en", 2024}, {"eo", 2025}, {"es", 2026}, {"et", 2027}, {"eu", 2028}, {"fa", 2029},
    {"fi", 2030}, {"fj", 2031}, {"fo", 2032}, {"fr", 2033}, {"fy", 2034}, {"ga", 2035},
    {"gd", 2036}, {"gl", 2037}, {"gn", 2038}, {"gu", 2039}, {"ha", 2040}, {"he", 2041},
    {"hi", 2042}, {"hr", 2044}, {"hu", 2045}, {"hy", 2046}, {"ia", 2047}, {"id", 2048},
    {"ie", 2049}, {"ik", 2050}, {"in", 2051}, {"is", 2052}, {"it", 2053}, {"iu", 2054},
    {"iw", 2055}, {"ja", 2056}, {"ji", 2057}, {"jw", 2058}, {"ka", 2059}, {"kk", 2060},
    {"kl", 2061}, {"km", 2062}, {"kn", 2063}, {"ko", 2064}, {"ks", 2065}, {"ku", 2066},
    {"ky", 2067}, {"la", 2068}, {"ln", 2069}, {"lo", 2070}, {"lt", 2071}, {"lv", 2072},
    {"mg", 2073}, {"mi", 2074}, {"mk", 2075}, {"ml", 2076}, {"mn", 2077}, {"mo", 2078},
    {"mr", 2079}, {"ms", 2080}, {"mt", 2081}, {"my", 2082}, {"na", 2083}, {"ne", 2084},
    {"nl", 2085}, {"no", 2087}, {"oc", 2088}, {"om", 2089}, {"or", 2090}, {"pa", 2091},
    {"pl", 2092}, {"ps", 2093}, {"pt", 2094}, {"qu", 2095}, {"rm", 2096}, {"rn", 2097},
    {"ro", 2098}, {"ru", 2099}, {"rw", 2100}, {"sa", 2101}, {"sd", 2102}, {"sg", 2103},
    {"sh", 2104}, {"si", 2105}, {"sk", 2106}, {"sl", 2107}, {"sm", 2108}, {"sn", 2109},
    {"so", 2110}, {"sq", 2111}, {"sr", 2112}, {"ss", 2113}, {"st", 2114}, {"su", 2115},
    {"sv", 2116}, {"sw", 2117}, {"ta", 2118}, {"te", 2119}, {"tg", 2120}, {"th", 2121},
    {"ti", 2122}, {"tk", 2123}, {"tl", 2124}, {"tn", 2125}, {"to", 2126}, {"tr", 2127},
    {"ts", 2128}, {"tt", 2129}, {"tw", 2130}, {"ug", 2131}, {"uk", 2132}, {"ur", 2133},
    {"uz", 2134}, {"vi", 2135}, {"vo", 2136}, {"wo", 2137}, {"xh", 2138}, {"yi", 2139},
    {"yo", 2140}, {"za", 2141}, {"zh", 2142}, {"zu", 2143},
};
// Keeps the row count equal to the 142 the header promises; adding or removing a row means
// changing both.
static_assert(std::size(kLanguages) == 142);

} // namespace

// Hands out a view of the table itself, in lookup order, without copying it.
std::span<const DvdLanguage> DvdLanguages() {
    return kLanguages;
}

// A linear scan over all rows that compares only the first two characters of each code. Bytes that
// match no row, e.g. high 0 and low 0, give the unspecified-language id.
int DvdLanguageStringId(std::uint8_t high, std::uint8_t low) {
    for (const DvdLanguage& row : kLanguages) {
        if (static_cast<std::uint8_t>(row.code[0]) == high &&
            static_cast<std::uint8_t>(row.code[1]) == low)
            return row.stringId;
    }
    return IDS_UNSPECIFIED_LANGUAGE;
}

QString DvdLanguageName(std::uint8_t high, std::uint8_t low) {
    return LoadStr(DvdLanguageStringId(high, low));
}

QString DvdAudioDescription(const std::array<std::uint8_t, 8>& record) {
    QString format;
    // Bits 7 to 5 of byte 0 pick the format. Codes 1, 5 and 7 have no name here and give the
    // unknown-format string.
    switch (record[0] >> 5) {
    case 0:
        format = QStringLiteral("Dolby Digital");
        break;
    case 2:
        format = QStringLiteral("MPEG-1");
        break;
    case 3:
        format = QStringLiteral("MPEG-2");
        break;
    case 4:
        format = QStringLiteral("LPCM");
        break;
    case 6:
        format = QStringLiteral("DTS");
        break;
    default:
        format = LoadStr(IDS_UNKNOWN_AUDIO_FORMAT);
        break;
    }
    // The low three bits of byte 1 hold the channel count less one. Value 1 gives the stereo
    // string and 5 the 5.1 string; any other value n formats the channels string with n + 1, so 0
    // gives 1 and 7 gives 8.
    const int channelsLess1 = record[1] & 7;
    const QString channels = channelsLess1 == 1   ? LoadStr(IDS_STEREO)
                             : channelsLess1 == 5 ? LoadStr(IDS_SURROUND_51)
                                                  : FormatStr(IDS_CHANNELS, channelsLess1 + 1);
    // Produces "language (format, channels)", with bytes 2 and 3 as the language code, high byte
    // first.
    return QStringLiteral("%1 (%2, %3)")
        .arg(DvdLanguageName(record[2], record[3]), format, channels);
}

} // namespace zevlo
