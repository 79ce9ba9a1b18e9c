/*
 * Formats an identifier as upper-case braced text and recovers the four characters packed into a
 * media subtype.
 */
#include "Guid.h"

#include <cstdio>

namespace zevlo {

std::string Guid::toString() const {
    // 38 characters of braced text plus the terminating null.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), data2, data3, data4[0], data4[1], data4[2],
                  data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

std::string Guid::fourCC() const {
    // Subtypes made by fromWaveFormatTag have data1 of at most 0xFFFF (PCM gives 1), so they
    // answer empty rather than four characters.
    if (!isFourCCBased() || data1 <= 0xFFFF)
        return {};
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((data1 >> (8 * i)) & 0xFF);
    return s;
}

} // namespace zevlo
