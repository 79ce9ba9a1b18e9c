/*
 * Checks the printf-style formatter behind the string tables. fmt turns a UTF-8 template and a
 * FormatArg list into a QString, then back to UTF-8 for comparison. The first test covers the
 * conversions, flags, widths, precisions and size prefixes the resource templates use. The second
 * shows that mismatched, missing or surplus arguments and stray percent signs still leave readable
 * text. The last test installs a small table as the current one, looks texts up by number and
 * replaces the title marker.
 */
#include "platform/StringTable.h"

#include <gtest/gtest.h>

using namespace zevlo;

namespace {
// Both sides pass through UTF-8, so umlauts in templates and expected texts compare byte for byte
// as std::string.
std::string fmt(const char* templ, std::initializer_list<FormatArg> args) {
    return FormatString(QString::fromUtf8(templ), args).toStdString();
}
} // namespace

TEST(FormatString, FillsTheTemplatesOfTheTables) {
    const QString film = QStringLiteral("Urlaub.avi");
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {fmt("%s wird übertragen", {film}), "Urlaub.avi wird übertragen"},
        {fmt("%.2d:%.2d", {5, 7}), "05:07"},
        {fmt("%d:%.2d", {1, 30}), "1:30"},
        {fmt("%.2d.%.2d.%.4d", {3, 9, 2006}), "03.09.2006"},
        {fmt("%s\nDauer:\t%.2f Sekunden", {"Dia", 4.5}), "Dia\nDauer:\t4.50 Sekunden"},
        {fmt("%c: (keine Disk)", {'D'}), "D: (keine Disk)"},
        {fmt("Treffer %d bis %d von insgesamt %d Treffern werden angezeigt", {1, 10, 245}),
         "Treffer 1 bis 10 von insgesamt 245 Treffern werden angezeigt"},
        {fmt("%s-Dateien (*.%s)|*.%s|", {"WMV", "wmv", "wmv"}), "WMV-Dateien (*.wmv)|*.wmv|"},
        {fmt("%s\\Aufnahme%d.wav", {"/home/x/Musik", 3}), "/home/x/Musik\\Aufnahme3.wav"},
        {fmt("100%% fertig", {}), "100% fertig"},
        {fmt("%5d|%-5d|%05d|%+d", {42, 42, 42, 42}), "   42|42   |00042|+42"},
        {fmt("%x %X %o %u", {255, 255, 8, 7u}), "ff FF 10 7"},
        {fmt("%I64d %lld %ld", {std::int64_t{108000000000}, 5LL, 6L}), "108000000000 5 6"},
        {fmt("%8.3f|%-8s|%.3s", {3.14159, "ab", "abcdef"}), "   3.142|ab      |abc"},
    };
    // Every case is formatted while the array is built, and the loop only compares, so one failing
    // case does not hide the rest.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatString, WrongOrMissingArgumentsNeverBreakTheText) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        // numbers convert among themselves
        {fmt("%d", {2.9}), "2"},
        {fmt("%.1f", {3}), "3.0"},
        {fmt("%d", {'A'}), "65"},
        // text where a number is asked for, and the reverse, prints as text
        {fmt("%d Kanäle", {"zwei"}), "zwei Kanäle"},
        {fmt("%s", {12}), "12"},
        // a missing argument leaves the conversion as written; extras are ignored
        {fmt("%s und %d", {"eins"}), "eins und %d"},
        {fmt("%d", {1, 2, 3}), "1"},
        // not a conversion at all
        {fmt("50% mehr", {1}), "50% mehr"},
        {fmt("Ende %", {1}), "Ende %"},
        {fmt("%q", {1}), "%q"},
        // absurd widths are bounded, not a crash
        {fmt("%99999999d", {1}).size() <= 300 ? "ok" : "too long", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Format is the variadic form: it takes the arguments directly instead of a braced list.
    EXPECT_EQ(Format(QStringLiteral("%s: %d"), QStringLiteral("x"), 3), QStringLiteral("x: 3"));
}

TEST(StringTable, LooksUpByNumberAndReplacesTheProgramTitle) {
    static constexpr StringEntry entries[] = {
        {57344, "Zevlo Flickport"},
        {294, "%s wird übertragen"},
        {393, "§APPNAME§ schließen"},
    };
    StringTable table(entries);
    const StringTable* previous = StringTable::current();
    // The current table is process-wide, so the previous one is saved first and restored at the
    // end. Only EXPECT checks run in between, so the restore is always reached.
    StringTable::setCurrent(&table);
    EXPECT_EQ(LoadStr(294), QStringLiteral("%s wird übertragen"));
    EXPECT_TRUE(LoadStr(12345).isEmpty());
    EXPECT_EQ(FormatStr(294, QStringLiteral("a.avi")), QStringLiteral("a.avi wird übertragen"));
    // The replacement text is the one stored under 57344 in the current table. Every marker is
    // replaced, and a text without one comes back unchanged.
    EXPECT_EQ(ReplaceAppName(LoadStr(393)), QStringLiteral("Zevlo Flickport schließen"));
    EXPECT_EQ(ReplaceAppName(QStringLiteral("§APPNAME§ und §APPNAME§")),
              QStringLiteral("Zevlo Flickport und Zevlo Flickport"));
    EXPECT_EQ(ReplaceAppName(QStringLiteral("ohne")), QStringLiteral("ohne"));
    StringTable::setCurrent(previous);
}
