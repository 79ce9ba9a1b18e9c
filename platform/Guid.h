#pragma once
// 128-bit class, interface and media type identifiers, written as
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zevlo {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    constexpr Guid() = default;
    constexpr Guid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3,
                   std::array<std::uint8_t, 8> d4)
        : data1(d1), data2(d2), data3(d3), data4(d4) {}

    // Parses the braced form (the braces are optional, hex digits in either
    // case). Answers nothing for any other text.
    static constexpr std::optional<Guid> parse(std::string_view text);

    // The media subtype formed from a four-character code ("H264", "avc1"):
    // the code's bytes in the first field, little-endian, on the standard base.
    static constexpr Guid fromFourCC(std::string_view fourcc);
    // The media subtype of a wave format tag (0x00FF raw AAC, 0x0001 PCM).
    static constexpr Guid fromWaveFormatTag(std::uint16_t tag);

    // True when this is a subtype made from a four-character code or format tag.
    constexpr bool isFourCCBased() const;
    // The four characters when isFourCCBased(), else empty.
    std::string fourCC() const;

    // Upper-case braced text, as the registry keeps class identifiers.
    std::string toString() const;

    constexpr bool isNull() const { return *this == Guid{}; }
    constexpr bool operator==(const Guid&) const = default;
    constexpr auto operator<=>(const Guid&) const = default;
};

namespace detail {
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
inline constexpr std::array<std::uint8_t, 8> kFourCCTail{0x80, 0x00, 0x00, 0xAA,
                                                         0x00, 0x38, 0x9B, 0x71};
} // namespace detail

constexpr std::optional<Guid> Guid::parse(std::string_view text) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    // Digit positions of the 32 hex digits around the four dashes.
    std::array<std::uint8_t, 16> bytes{};
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        const int v = detail::hexValue(text[i]);
        if (v < 0)
            return std::nullopt;
        bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] << 4 | v);
        ++digit;
    }
    Guid g;
    g.data1 = static_cast<std::uint32_t>(bytes[0]) << 24 |
              static_cast<std::uint32_t>(bytes[1]) << 16 |
              static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    g.data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    g.data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (std::size_t i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

constexpr Guid Guid::fromFourCC(std::string_view fourcc) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<std::uint8_t>(i < fourcc.size() ? fourcc[i] : ' ');
        code |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return Guid{code, 0x0000, 0x0010, detail::kFourCCTail};
}

constexpr Guid Guid::fromWaveFormatTag(std::uint16_t tag) {
    return Guid{tag, 0x0000, 0x0010, detail::kFourCCTail};
}

constexpr bool Guid::isFourCCBased() const {
    return data2 == 0 && data3 == 0x0010 && data4 == detail::kFourCCTail;
}

// Identifiers in source code: "{...}"_guid fails to compile on a typo.
namespace guid_literals {
consteval Guid operator""_guid(const char* text, std::size_t size) {
    const auto g = Guid::parse(std::string_view(text, size));
    if (!g)
        throw "malformed GUID literal";
    return *g;
}
} // namespace guid_literals

} // namespace zevlo

template <> struct std::hash<zevlo::Guid> {
    std::size_t operator()(const zevlo::Guid& g) const noexcept {
        std::uint64_t h = g.data1;
        h = h * 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(g.data2) << 16 | g.data3);
        for (auto b : g.data4)
            h = h * 0x100000001B3ull ^ b;
        return static_cast<std::size_t>(h);
    }
};
