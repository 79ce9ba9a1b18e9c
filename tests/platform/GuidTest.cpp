/*
 * Checks the Guid value type and the HRESULT helpers against fixed expectations: parsing and
 * printing the braced text form, the field layout of compile-time literals, subtypes built from
 * four-character codes and read back, and whether status codes count as success or failure. Each
 * table-driven test uses SCOPED_TRACE, so a failing row names its input.
 */
#include "platform/Guid.h"
#include "platform/HResult.h"

#include <gtest/gtest.h>

using namespace zevlo;
using namespace zevlo::guid_literals;

// Input may be upper or lower case and may leave out the braces, but printing always gives braced
// upper case; any other bracket pair or separator, a wrong digit count, a non-hex digit or empty
// text is refused.
TEST(Guid, ParsesAndPrintsTheBracedForm) {
    struct Case {
        const char* text;
        const char* printed; // nullptr: must be refused
    } cases[] = {
        {"{89E38862-6553-4936-9202-D6AAF66E96CB}", "{89E38862-6553-4936-9202-D6AAF66E96CB}"},
        {"{89e38862-6553-4936-9202-d6aaf66e96cb}", "{89E38862-6553-4936-9202-D6AAF66E96CB}"},
        {"89E38862-6553-4936-9202-D6AAF66E96CB", "{89E38862-6553-4936-9202-D6AAF66E96CB}"},
        {"{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"},
        {"{89E38862-6553-4936-9202-D6AAF66E96C}", nullptr},   // one digit short
        {"{89E38862-6553-4936-9202-D6AAF66E96CBX}", nullptr}, // one too many
        {"{89E38862+6553-4936-9202-D6AAF66E96CB}", nullptr},  // wrong separator
        {"{89E38862-6553-4936-9202-D6AAF66E96CG}", nullptr},  // not hex
        {"(89E38862-6553-4936-9202-D6AAF66E96CB)", nullptr},  // wrong brackets
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto g = Guid::parse(c.text);
        if (!c.printed) {
            EXPECT_FALSE(g.has_value());
            continue;
        }
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->toString(), c.printed);
        // Printing and parsing again must give an equal value, so every accepted row also checks
        // that toString and parse undo each other.
        EXPECT_EQ(Guid::parse(g->toString()), g);
    }
}

TEST(Guid, FieldsFollowTheTextualOrder) {
    // The _guid literal is constexpr, so data1 to data3 are checked at compile time; data4 holds
    // the last two groups byte by byte, from 0x9F first to 0x70 last.
    constexpr Guid g = "{E436EB86-524F-11CE-9F53-0020AF0BA770}"_guid;
    static_assert(g.data1 == 0xE436EB86 && g.data2 == 0x524F && g.data3 == 0x11CE);
    EXPECT_EQ(g.data4[0], 0x9F);
    EXPECT_EQ(g.data4[7], 0x70);
    // This only checks that this literal hashes differently from a default Guid.
    EXPECT_NE(std::hash<Guid>{}(g), std::hash<Guid>{}(Guid{}));
}

TEST(Guid, FourCharacterCodeSubtypes) {
    struct Case {
        const char* code;
        const char* guid;
    } cases[] = {
        {"H264", "{34363248-0000-0010-8000-00AA00389B71}"},
        {"avc1", "{31637661-0000-0010-8000-00AA00389B71}"},
        {"AVC1", "{31435641-0000-0010-8000-00AA00389B71}"},
        {"mp4v", "{7634706D-0000-0010-8000-00AA00389B71}"},
        {"MMES", "{53454D4D-0000-0010-8000-00AA00389B71}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // In every row the code's characters sit in data1 in reverse, first character in the
        // lowest byte: 'H' 0x48, '2' 0x32, '6' 0x36, '4' 0x34 print as 34363248, while the rest of
        // the value is the same in every row.
        const Guid g = Guid::fromFourCC(c.code);
        EXPECT_EQ(g.toString(), c.guid);
        EXPECT_TRUE(g.isFourCCBased());
        EXPECT_EQ(g.fourCC(), c.code);
    }
    // Codes differing only in case are different subtypes.
    EXPECT_NE(Guid::fromFourCC("divx"), Guid::fromFourCC("DIVX"));
    // Raw AAC by its wave format tag.
    EXPECT_EQ(Guid::fromWaveFormatTag(0x00FF).toString(), "{000000FF-0000-0010-8000-00AA00389B71}");
    // A GUID whose trailing groups differ from that shared pattern must not be reported as
    // four-character based.
    EXPECT_FALSE("{E436EB86-524F-11CE-9F53-0020AF0BA770}"_guid.isFourCCBased());
}

TEST(HResult, CodesAndTheirSigns) {
    EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_POINTER), 0x80004003u);
    EXPECT_EQ(static_cast<std::uint32_t>(E_INVALIDARG), 0x80070057u);
    // Only the sign counts here: S_FALSE and the intermediate-state code succeed although neither
    // is S_OK.
    for (HRESULT hr : {S_OK, S_FALSE, VFW_S_STATE_INTERMEDIATE})
        EXPECT_TRUE(SUCCEEDED(hr)) << HResultName(hr);
    for (HRESULT hr : {E_FAIL, E_NOINTERFACE, E_POINTER, E_INVALIDARG, VFW_E_NOT_CONNECTED,
                       VFW_E_CANNOT_CONNECT, VFW_E_TIMEOUT, HResultFromErrno(2)})
        EXPECT_TRUE(FAILED(hr)) << HResultName(hr);
    // Converting errno 2 must give E_FILE_NOT_FOUND, which the loop above already requires to
    // fail.
    EXPECT_EQ(HResultFromErrno(2), E_FILE_NOT_FOUND);
    EXPECT_STREQ(HResultName(E_FAIL), "E_FAIL");
}
