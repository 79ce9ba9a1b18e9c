#pragma once
// How the Video DVD source names a stream: the language of a two-letter
// ISO 639 code as the disc stores it, and an audio stream by its language,
// format and channels.

#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace zevlo {

struct DvdLanguage {
    char code[3];
    int stringId;
};

// The 142 rows in lookup order; the first row with the code wins.
std::span<const DvdLanguage> DvdLanguages();

// The string id of the language whose code is the two bytes high, low (the
// order the disc stores them in); "Nicht spezifizierte Sprache" for any other.
int DvdLanguageStringId(std::uint8_t high, std::uint8_t low);
QString DvdLanguageName(std::uint8_t high, std::uint8_t low);

// "Deutsch (Dolby Digital, 5.1 Surround)" from a title set's 8-byte audio
// attribute record.
QString DvdAudioDescription(const std::array<std::uint8_t, 8>& record);

} // namespace zevlo
