// The title source string reader on any text: it must not crash, and what
// it reads must travel through the string it writes unchanged.

#include "FuzzCheck.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zevlo;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CTitleInfo title(text);
    fuzz::Require(title.titleSet == nullptr, "a title read from a string has no title set");
    fuzz::RequireRoundTrip(title);
    return 0;
}
