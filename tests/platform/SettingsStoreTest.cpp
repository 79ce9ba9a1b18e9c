/*
 * Tests SettingsStore, which keeps registry-style keys and typed values in one text file per hive,
 * along with the RegKey reader built on it. Most tests write through one store and then check the
 * result with a fresh SettingsStore built on the same path. That way the checks see what reached
 * the file, not what one object holds in memory. Other tests start helper processes (ZEVLO_REGTOOL
 * or a forked child) to cover concurrent writers, outside changes and a capped file size. The rest
 * feed hand-built or mutated text through parse and serialize, or compare file stamps before and
 * after a call to prove that nothing was rewritten.
 */
#include "platform/SettingsStore.h"
#include "support/ProcessHelpers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zevlo;

namespace {

// Key paths shared by several tests; the tests often pass them in a different case to check that
// lookups ignore case.
const QString kGeneral = QStringLiteral("Software\\Zevlo\\Zevlo Flickport\\General");
const QString kFfdshow = QStringLiteral("Software\\GNU\\ffdshow");
const QString kPresets =
    QStringLiteral("Software\\DirectShow\\Presets\\{69DF091E-0575-4931-AFDC-816641662D7B}");

// A second, independent view of the same file, as another program has it.
SettingsStore otherProgram(Hive h = Hive::CurrentUser) {
    // Built from the file path rather than through hive(), so its reads reflect only what is on
    // disk.
    return SettingsStore(SettingsStore::hivePath(h));
}

// Replaces the CurrentUser hive with raw bytes and creates its folder first. A failing ASSERT here
// returns only from this helper, so the calling test carries on.
void WriteHive(const QByteArray& text) {
    const QString path = SettingsStore::hivePath(Hive::CurrentUser);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

// Sorting by name puts "HKCU.reg" before any "HKCU.reg.damaged-…" copy, which lets tests index the
// copy as the second entry. The list also shows any temporary file left beside the hive.
QStringList FilesBesideTheHive() {
    return QDir(QFileInfo(SettingsStore::hivePath(Hive::CurrentUser)).absolutePath())
        .entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A key path of that many levels.
QString DeepKey(int levels) {
    // For example, DeepKey(3) gives "Ebene0\Ebene1\Ebene2"; DeepKey(0) gives an empty path.
    QStringList parts;
    for (int i = 0; i < levels; ++i)
        parts << QStringLiteral("Ebene%1").arg(i);
    return parts.join(QLatin1Char('\\'));
}

} // namespace

// Covers each value type at its edges: the largest dword, binary data with NUL, quote and
// backslash bytes, strings holding the characters the file format must escape, empty data, and the
// unnamed default value.
TEST(SettingsStore, ValuesRoundTripWithTheirTypes) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    // The explicit length of 6 keeps the leading NUL byte; without it the constructor would stop
    // at that NUL and leave the array empty.
    QByteArray binary("\x00\x01\xff\n\"\\", 6);
    const std::vector<std::pair<QString, RegValue>> values = {
        {QStringLiteral("UpdateCheck"), RegValue::dword(1)},
        {QStringLiteral("Max"), RegValue::dword(0xFFFFFFFFu)},
        {QStringLiteral("Big"), RegValue::qword(0x0123456789ABCDEFull)},
        {QStringLiteral("Text"),
         RegValue::string(QStringLiteral("Qualität \"hoch\"\\n\t;[x]=1\n2"))},
        {QStringLiteral("Empty"), RegValue::string(QString())},
        {QStringLiteral("Number as text"), RegValue::string(QStringLiteral("1"))},
        {QStringLiteral("State"), RegValue::binary(binary)},
        {QStringLiteral("NoBytes"), RegValue::binary(QByteArray())},
        {QString(), RegValue::string(QStringLiteral("default value"))},
    };
    for (const auto& [name, v] : values)
        ASSERT_EQ(store->setValue(kGeneral, name, v), S_OK) << name.toStdString();

    SettingsStore reread = otherProgram();
    for (const auto& [name, v] : values) {
        SCOPED_TRACE(name.toStdString());
        auto got = reread.value(kGeneral, name);
        ASSERT_TRUE(got.has_value());
        // The type is compared on its own so that, for example, "Number as text" must come back as
        // a string and not as the dword 1.
        EXPECT_EQ(got->type(), v.type());
        EXPECT_EQ(*got, v);
    }
    // The file really is under the user's config folder.
    EXPECT_TRUE(QFile::exists(test::TestHome() + QStringLiteral("/.config/zevlo/HKCU.reg")));
}

// Lookups match keys and value names in any case, while enumeration returns the spelling used when
// they were first stored.
TEST(SettingsStore, KeysAndNamesAreCaseInsensitiveAndKeepTheirCase) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    ASSERT_EQ(store->setValue(kFfdshow, QStringLiteral("blacklist"), RegValue::string("a.exe;")),
              S_OK);
    EXPECT_EQ(store->value(QStringLiteral("software\\gnu\\FFDSHOW"), QStringLiteral("BlackList"))
                  ->toString(),
              QStringLiteral("a.exe;"));
    // Leading, trailing and doubled separators name the same key.
    EXPECT_TRUE(store->keyExists(QStringLiteral("\\Software\\\\GNU\\ffdshow\\")));
    // Overwriting under another case keeps the original name.
    ASSERT_EQ(store->setValue(kFfdshow, QStringLiteral("BLACKLIST"), RegValue::string("b;")), S_OK);
    // Only one entry remains, and it keeps the lower-case spelling it was created with, even
    // though it was overwritten as "BLACKLIST".
    EXPECT_EQ(store->valueNames(kFfdshow), QStringList{QStringLiteral("blacklist")});
    // The query uses "software", but the answer keeps "GNU" as spelled in the path that created
    // it.
    EXPECT_EQ(store->subKeys(QStringLiteral("software")), QStringList{QStringLiteral("GNU")});
}

// Value names enumerate in creation order, not by name: "Zebra" stays ahead of "alpha".
TEST(SettingsStore, EnumerationOrderIsStable) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    const QStringList names = {QStringLiteral("Zebra"), QStringLiteral("alpha"),
                               QStringLiteral("Mitte"), QStringLiteral("beta")};
    for (const QString& n : names)
        ASSERT_EQ(store->setValue(kPresets, n, RegValue::binary(n.toUtf8())), S_OK);
    // Creation order, the same after a change, a reload and from another program.
    EXPECT_EQ(store->valueNames(kPresets), names);
    // Changing alpha's type from binary to dword keeps its place at index 1, which the values()
    // check below relies on.
    ASSERT_EQ(store->setValue(kPresets, QStringLiteral("alpha"), RegValue::dword(7)), S_OK);
    EXPECT_EQ(store->valueNames(kPresets), names);
    EXPECT_EQ(otherProgram().valueNames(kPresets), names);
    auto values = otherProgram().values(kPresets);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[1].second, RegValue::dword(7));

    // Deleting one keeps the others' order.
    ASSERT_EQ(store->deleteValue(kPresets, QStringLiteral("mitte")), S_OK);
    EXPECT_EQ(
        store->valueNames(kPresets),
        (QStringList{QStringLiteral("Zebra"), QStringLiteral("alpha"), QStringLiteral("beta")}));
    // Deleting the same value a second time reports it as missing.
    EXPECT_EQ(store->deleteValue(kPresets, QStringLiteral("mitte")), E_FILE_NOT_FOUND);

    // Subkeys enumerate by name.
    for (const char* sub : {"Settings", "LastSettings", "Import Filters"})
        ASSERT_EQ(
            store->createKey(QStringLiteral("Software\\Zevlo\\Cutbay\\") + QLatin1String(sub)),
            S_OK);
    // The subkeys were created as Settings, LastSettings, Import Filters, yet they come back
    // sorted by name, unlike values.
    EXPECT_EQ(store->subKeys(QStringLiteral("Software\\Zevlo\\Cutbay")),
              (QStringList{QStringLiteral("Import Filters"), QStringLiteral("LastSettings"),
                           QStringLiteral("Settings")}));
}

// Covers implicit parent creation, recursive deletion and the key paths that are rejected.
TEST(SettingsStore, CreateAndDeleteKeys) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    ASSERT_EQ(store->createKey(QStringLiteral("Software\\Zevlo\\Cutbay\\LastSettings\\{X}")), S_OK);
    // Parents come into being with the key.
    EXPECT_TRUE(store->keyExists(QStringLiteral("Software\\Zevlo\\Cutbay")));
    ASSERT_EQ(store->setValue(QStringLiteral("Software\\Zevlo\\Cutbay\\LastSettings\\{X}"),
                              QStringLiteral("(def)"), RegValue::binary("abc")),
              S_OK);
    // "Cutbayer" starts with the text "Cutbay", so deleting Cutbay must match whole path segments
    // and leave this key standing.
    ASSERT_EQ(store->setValue(QStringLiteral("Software\\Zevlo\\Cutbayer"), QStringLiteral("x"),
                              RegValue::dword(1)),
              S_OK);
    // Deleting a key takes its values and subkeys, and nothing that merely shares a prefix.
    ASSERT_EQ(store->deleteKey(QStringLiteral("software\\zevlo\\cutbay")), S_OK);
    EXPECT_FALSE(store->keyExists(QStringLiteral("Software\\Zevlo\\Cutbay\\LastSettings\\{X}")));
    EXPECT_FALSE(otherProgram().keyExists(QStringLiteral("Software\\Zevlo\\Cutbay")));
    EXPECT_TRUE(store->keyExists(QStringLiteral("Software\\Zevlo\\Cutbayer")));
    // A second deletion finds nothing and reports it as missing.
    EXPECT_EQ(store->deleteKey(QStringLiteral("Software\\Zevlo\\Cutbay")), E_FILE_NOT_FOUND);
    // Names a key cannot have.
    EXPECT_EQ(store->createKey(QString()), E_INVALIDARG);
    EXPECT_EQ(store->createKey(QStringLiteral("a\nb")), E_INVALIDARG);
    // The path "\\" in this literal is two separators and nothing else; once empty segments are
    // dropped, no key name remains.
    EXPECT_EQ(store->setValue(QStringLiteral("\\\\"), QStringLiteral("x"), RegValue::dword(1)),
              E_INVALIDARG);
}

// RegKey returns the caller's default only when the value is missing or has another type; it never
// converts the stored value.
TEST(SettingsStore, RegKeyReadsWithDefaultsAndIgnoresOtherTypes) {
    RegKey general(Hive::CurrentUser, kGeneral);
    EXPECT_EQ(general.readDword(QStringLiteral("UpdateCheck"), 1), 1u);
    ASSERT_EQ(general.writeDword(QStringLiteral("UpdateCheck"), 0), S_OK);
    // A stored 0 is returned as itself, not replaced by the default 1.
    EXPECT_EQ(general.readDword(QStringLiteral("UpdateCheck"), 1), 0u);
    ASSERT_EQ(general.writeString(QStringLiteral("Typed"), QStringLiteral("5")), S_OK);
    // The string "5" is not parsed as a number, so the default 9 is returned.
    EXPECT_EQ(general.readDword(QStringLiteral("Typed"), 9), 9u);
    EXPECT_FALSE(general.readBinary(QStringLiteral("Typed")).has_value());
}

// The LocalMachine hive is its own file under the test home, so its keys must not appear in
// CurrentUser.
TEST(SettingsStore, MachineHiveFollowsTheEnvironmentAndReportsUnwritableFiles) {
    const QString hklm = SettingsStore::hivePath(Hive::LocalMachine);
    EXPECT_EQ(hklm, test::TestHome() + QStringLiteral("/etc/HKLM.reg"));
    auto store = SettingsStore::hive(Hive::LocalMachine);
    ASSERT_EQ(store->setValue(
                  QStringLiteral("Software\\Zevlo\\Cutbay\\Import Filters"), QStringLiteral("WMV"),
                  RegValue::string(QStringLiteral("{00000000-0000-0000-0000-000000000001}"))),
              S_OK);
    EXPECT_TRUE(QFile::exists(hklm));
    EXPECT_FALSE(SettingsStore::hive(Hive::CurrentUser)
                     ->keyExists(QStringLiteral("Software\\Zevlo\\Cutbay\\Import Filters")));

    // A hive in a place that cannot be written refuses with a reason and keeps nothing half-done.
    QFile blocker(test::TestHome() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore bad(test::TestHome() + QStringLiteral("/blocker/sub/HKLM.reg"));
    EXPECT_TRUE(FAILED(bad.setValue(QStringLiteral("A"), QStringLiteral("b"), RegValue::dword(1))));
    EXPECT_FALSE(bad.lastError().isEmpty());
    // The refused write is not kept in memory either, so the value reads as absent.
    EXPECT_FALSE(bad.value(QStringLiteral("A"), QStringLiteral("b")).has_value());
}

// The checks below expect each tool run to write names prefix0 up to prefix119, each holding the
// dword of its index. Finding all 240 names shows that neither writer's update overwrote the
// other's.
TEST(SettingsStore, TwoProgramsWritingAtOnceKeepEveryValue) {
    // Two processes fill the same key of the same hive at the same time.
    const int perProcess = 120;
    QProcess first, second;
    first.start(QStringLiteral(ZEVLO_REGTOOL),
                {"fill", "HKCU", kGeneral, "flickport", QString::number(perProcess)});
    second.start(QStringLiteral(ZEVLO_REGTOOL),
                 {"fill", "HKCU", kGeneral, "cutbay", QString::number(perProcess)});
    // Each wait allows up to 120000 ms before the test fails.
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    SettingsStore store = otherProgram();
    const QStringList names = store.valueNames(kGeneral);
    EXPECT_EQ(names.size(), 2 * perProcess);
    for (int i = 0; i < perProcess; ++i) {
        for (const char* who : {"flickport", "cutbay"}) {
            auto v = store.value(kGeneral, QLatin1String(who) + QString::number(i));
            ASSERT_TRUE(v.has_value()) << who << i;
            EXPECT_EQ(*v, RegValue::dword(static_cast<std::uint32_t>(i)));
        }
    }
    // Each program's own values stay in the order it wrote them.
    QStringList mine;
    // The two writers may interleave, but filtering one writer's names must give them back in
    // index order.
    for (const QString& n : names)
        if (n.startsWith(QLatin1String("cutbay")))
            mine << n;
    ASSERT_EQ(mine.size(), perProcess);
    for (int i = 0; i < perProcess; ++i)
        EXPECT_EQ(mine[i], QStringLiteral("cutbay%1").arg(i));
}

// The same store object, made before the outside change, must report the tool's new value and not
// the one it wrote itself.
TEST(SettingsStore, ChangesOfAnotherProgramAreSeen) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    ASSERT_EQ(store->setValue(kGeneral, QStringLiteral("UpdateCheck"), RegValue::dword(1)), S_OK);
    ASSERT_EQ(QProcess::execute(QStringLiteral(ZEVLO_REGTOOL),
                                {"set", "HKCU", kGeneral, "UpdateCheck", "dword:0"}),
              0);
    EXPECT_EQ(store->value(kGeneral, QStringLiteral("UpdateCheck")), RegValue::dword(0));
}

// The appended lines are damaged in four ways: an invalid dword, an unclosed key header, an
// unclosed string, and raw control bytes.
TEST(SettingsStore, DamagedFileIsReadAsFarAsPossibleAndKept) {
    const QString path = SettingsStore::hivePath(Hive::CurrentUser);
    {
        // The inner scope drops this store before the file is damaged and read anew.
        auto store = SettingsStore::hive(Hive::CurrentUser);
        ASSERT_EQ(store->setValue(kGeneral, QStringLiteral("UpdateCheck"), RegValue::dword(0)),
                  S_OK);
        ASSERT_EQ(store->setValue(kFfdshow, QStringLiteral("blacklist"), RegValue::string("a;")),
                  S_OK);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\"broken=dword:xyz\n[unterminated\n\"half\"=\"no end\n\x01\x02\xff garbage\n");
    f.close();

    SettingsStore store(path);
    EXPECT_EQ(store.value(kGeneral, QStringLiteral("UpdateCheck")), RegValue::dword(0));
    EXPECT_EQ(store.value(kFfdshow, QStringLiteral("blacklist"))->toString(), QStringLiteral("a;"));
    // The damaged original is kept beside the hive before anything rewrites it.
    ASSERT_EQ(store.setValue(kGeneral, QStringLiteral("UpdateCheck"), RegValue::dword(1)), S_OK);
    const QStringList kept = QDir(QFileInfo(path).absolutePath())
                                 .entryList({QStringLiteral("HKCU.reg.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // The rewritten file still holds what was readable before the damage.
    EXPECT_EQ(otherProgram().value(kFfdshow, QStringLiteral("blacklist"))->toString(),
              QStringLiteral("a;"));
}

TEST(SettingsStore, ParserSurvivesMutatedInputAndRoundTripsRandomTrees) {
    // A fixed seed makes every run draw the same trees and mutations, so a failure can be
    // reproduced.
    QRandomGenerator rng(20261211);
    // Builds a string of 0 to maxLen characters drawn from a pool rich in quoting, separator,
    // control and non-ASCII characters.
    auto randomText = [&](int maxLen) {
        QString s;
        const int len = rng.bounded(maxLen + 1);
        for (int i = 0; i < len; ++i) {
            static const char32_t pool[] = {U'a', U'Z', U'0', U' ', U'"',    U'\\', U'\n', U'\t',
                                            U'=', U'[', U']', U';', U'\x01', U'ä',  U'ß',  U'€'};
            s += QString::fromUcs4(&pool[rng.bounded(static_cast<int>(std::size(pool)))], 1);
        }
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        SettingsStore::Tree tree;
        // bounded(1, 5) excludes its upper bound, giving 1 to 4 keys per round.
        const int keys = rng.bounded(1, 5);
        for (int k = 0; k < keys; ++k) {
            SettingsStore::Key key{QStringLiteral("Software\\K%1\\Sub %2").arg(round).arg(k), {}};
            const int values = rng.bounded(6);
            for (int v = 0; v < values; ++v) {
                // The prefixes "v0 " to "v5 " keep every name distinct within a key, even when the
                // random tail is empty or repeats. Duplicate names would otherwise merge and break
                // the index-by-index comparison.
                const QString name = QStringLiteral("v%1 ").arg(v) + randomText(8);
                RegValue value;
                switch (rng.bounded(4)) {
                case 0:
                    value = RegValue::dword(rng.generate());
                    break;
                case 1:
                    value = RegValue::qword(rng.generate64());
                    break;
                case 2:
                    value = RegValue::string(randomText(30));
                    break;
                default: {
                    QByteArray b;
                    // Binary values get 0 to 19 random bytes.
                    for (int i = rng.bounded(20); i > 0; --i)
                        b += static_cast<char>(rng.bounded(256));
                    value = RegValue::binary(b);
                }
                }
                key.values.emplace_back(name, value);
            }
            tree.push_back(key);
        }
        const QByteArray text = SettingsStore::serialize(tree);
        // The count starts at -1, so reading 0 afterwards shows that parse actually set it.
        int bad = -1;
        const auto back = SettingsStore::parse(text, &bad);
        EXPECT_EQ(bad, 0);
        // Parents are implicit on reading; compare the keys that hold values.
        for (const auto& key : tree) {
            auto it = std::find_if(back.begin(), back.end(),
                                   [&](const auto& b) { return b.path == key.path; });
            ASSERT_NE(it, back.end());
            EXPECT_EQ(it->values.size(), key.values.size());
            // Both bounds keep the loop inside both vectors when the sizes differ; that difference
            // is already reported above.
            for (std::size_t i = 0; i < key.values.size() && i < it->values.size(); ++i) {
                EXPECT_EQ(it->values[i].first, key.values[i].first);
                EXPECT_EQ(it->values[i].second, key.values[i].second);
            }
        }
        // Mutations of the text must never crash the reader.
        for (int m = 0; m < 20; ++m) {
            QByteArray mutated = text;
            const int edits = rng.bounded(1, 6);
            // The loop stops once the text is empty, because bounded() cannot take a zero size.
            for (int e = 0; e < edits && !mutated.isEmpty(); ++e) {
                const int pos = rng.bounded(static_cast<int>(mutated.size()));
                // Each edit either overwrites one byte, removes 1 to 9 bytes, or inserts up to 8
                // bytes copied from elsewhere in the text.
                switch (rng.bounded(3)) {
                case 0:
                    mutated[pos] = static_cast<char>(rng.bounded(256));
                    break;
                case 1:
                    mutated.remove(pos, rng.bounded(1, 10));
                    break;
                default:
                    mutated.insert(pos,
                                   mutated.mid(rng.bounded(static_cast<int>(mutated.size())), 8));
                }
            }
            (void)SettingsStore::parse(mutated);
        }
    }
}

// Each limit is tried at exactly its maximum, which must be stored, and one step past it, which
// must be refused with the reason text.
TEST(SettingsStore, LimitsAreRefusedWithAReasonAndNothingIsWritten) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    const QString deepest = DeepKey(SettingsStore::kMaxDepth);
    const QString longName(SettingsStore::kMaxKeyNameLength, QLatin1Char('k'));
    const QString longValueName(SettingsStore::kMaxValueNameLength, QLatin1Char('v'));
    // The reason texts imply that kMaxValueBytes is 1048576. A string is counted at two bytes per
    // character, so this length fills the limit exactly; one more character gives 1048578, while
    // one more binary byte gives 1048577.
    const QString longText(SettingsStore::kMaxValueBytes / 2, QLatin1Char('t'));
    const QByteArray longBytes(SettingsStore::kMaxValueBytes, 'b');
    struct Case {
        QString key;
        QString name;
        RegValue value;
        QString reason; // empty: stored
    } cases[] = {
        {deepest, "x", RegValue::dword(1), {}},
        {deepest + "\\zu tief", "x", RegValue::dword(1), "tiefer als 64 Ebenen verschachtelt"},
        {"Software\\" + longName, "x", RegValue::dword(1), {}},
        {"Software\\" + longName + "k", "x", RegValue::dword(1), "länger als 255 Zeichen"},
        {kGeneral, longValueName, RegValue::dword(1), {}},
        {kGeneral, longValueName + "v", RegValue::dword(1), "länger als 16383 Zeichen"},
        {kGeneral, "Text", RegValue::string(longText), {}},
        {kGeneral, "Text2", RegValue::string(longText + "t"), "1048578 Bytes groß"},
        {kGeneral, "Bytes", RegValue::binary(longBytes), {}},
        {kGeneral, "Bytes2", RegValue::binary(longBytes + "b"), "1048577 Bytes groß"},
        {"Software\\A\x01B", "x", RegValue::dword(1), "Steuerzeichen"},
    };
    const QString hive = SettingsStore::hivePath(Hive::CurrentUser);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString() + " " + c.key.left(40).toStdString());
        // Comparing stamps before and after shows that a refused call left the file untouched.
        const test::FileStamp before = test::StampOf(hive);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(store->setValue(c.key, c.name, c.value), S_OK);
            EXPECT_EQ(otherProgram().value(c.key, c.name), c.value);
            continue;
        }
        EXPECT_EQ(store->setValue(c.key, c.name, c.value), E_INVALIDARG);
        EXPECT_TRUE(store->lastError().contains(c.reason)) << store->lastError().toStdString();
        EXPECT_EQ(test::StampOf(hive), before);
        EXPECT_FALSE(otherProgram().value(c.key, c.name).has_value());
        // Only cases whose key path itself breaks a limit also try createKey; the kGeneral cases
        // break limits on names or values only.
        if (c.key != kGeneral) {
            EXPECT_EQ(store->createKey(c.key), E_INVALIDARG);
            EXPECT_FALSE(otherProgram().keyExists(c.key));
        }
    }
}

// The deepest allowed key is written once, and its 63 ancestors must exist only by implication.
TEST(SettingsStore, DeepKeysCostTheirLengthOnDisk) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    const QString deepest = DeepKey(SettingsStore::kMaxDepth);
    ASSERT_EQ(store->setValue(deepest, "Tiefe", RegValue::dword(64)), S_OK);
    // The 63 keys above it are implied by its line, not written again each
    // with its whole path.
    const QString hive = SettingsStore::hivePath(Hive::CurrentUser);
    // Repeating the full path for each ancestor would need roughly thirty times the deepest path's
    // length, far above this bound.
    EXPECT_LT(QFileInfo(hive).size(), 2 * deepest.size());
    SettingsStore other = otherProgram();
    for (int level = 1; level < SettingsStore::kMaxDepth; ++level) {
        const QString key = DeepKey(level);
        ASSERT_TRUE(other.keyExists(key)) << level;
        // Each level has exactly one child: the next level's segment.
        EXPECT_EQ(other.subKeys(key), QStringList{QStringLiteral("Ebene%1").arg(level)});
    }
    EXPECT_EQ(other.value(deepest, "tiefe"), RegValue::dword(64));

    // A key made explicitly keeps its own spelling below and above.
    ASSERT_EQ(store->createKey("software\\zevlo"), S_OK);
    ASSERT_EQ(store->setValue("SOFTWARE\\ZEVLO\\Cutbay", "x", RegValue::dword(1)), S_OK);
    for (SettingsStore* s : {store.get(), &other}) {
        EXPECT_EQ(s->subKeys(QString()), (QStringList{"Ebene0", "software"}));
        EXPECT_EQ(s->subKeys("Software"), QStringList{"zevlo"});
        EXPECT_EQ(s->subKeys("Software\\Zevlo"), QStringList{"Cutbay"});
    }
    // Deleting a key in the middle takes everything below and nothing beside.
    ASSERT_EQ(store->deleteKey(DeepKey(10)), S_OK);
    EXPECT_TRUE(other.keyExists(DeepKey(9)));
    EXPECT_FALSE(other.keyExists(DeepKey(10)));
    EXPECT_FALSE(other.value(deepest, "Tiefe").has_value());
    EXPECT_EQ(other.subKeys(DeepKey(9)), QStringList{});
}

TEST(SettingsStore, LinesBeyondTheLimitsAreSkippedNamedAndKept) {
    QByteArray text = "ZEVLO-REGISTRY 1\n\n[Software\\Vorher]\n\"a\"=dword:00000001\n";
    // Line 5: one key a thousand levels deep.
    text += "[" + DeepKey(1000).toUtf8() + "]\n\"tief\"=dword:00000002\n";
    text += "[Software\\Nachher]\n\"b\"=dword:00000003\n";
    // toHex(',') writes the kMaxValueBytes + 1 bytes as "01,01,…", one byte past the value limit.
    // The 100000-character "c" below stays within the limit and must be read whole.
    text += "\"zu gross\"=hex:" + QByteArray(SettingsStore::kMaxValueBytes + 1, '\x01').toHex(',') +
            "\n";
    text += "\"c\"=\"" + QByteArray(100000, 'c') + "\"\n";
    WriteHive(text);
    const QString hive = SettingsStore::hivePath(Hive::CurrentUser);
    const test::FileStamp written = test::StampOf(hive);

    SettingsStore store(hive);
    EXPECT_EQ(store.value("Software\\Vorher", "a"), RegValue::dword(1));
    EXPECT_EQ(store.value("Software\\Nachher", "b"), RegValue::dword(3));
    EXPECT_EQ(store.value("Software\\Nachher", "c")->toString().size(), 100000);
    EXPECT_FALSE(store.keyExists(DeepKey(1000)));
    // Not even the implicit parents of the skipped key are created.
    EXPECT_FALSE(store.keyExists("Ebene0")); // nothing of the skipped key
    EXPECT_FALSE(store.value("Software\\Nachher", "zu gross").has_value());
    const QString problem = store.loadProblem();
    EXPECT_TRUE(problem.contains("3 Zeile(n)")) << problem.toStdString();
    EXPECT_TRUE(problem.contains("Zeile 5: Der Schlüssel Ebene0\\Ebene1")) << problem.toStdString();
    EXPECT_TRUE(problem.contains("tiefer als 64 Ebenen")) << problem.toStdString();
    // Reading kept the file as it was; a copy of it is beside it.
    EXPECT_EQ(test::StampOf(hive), written);
    const QStringList files = FilesBesideTheHive();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files[1].startsWith("HKCU.reg.damaged-"));
    QFile kept(QFileInfo(hive).absolutePath() + "/" + files[1]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy is byte for byte the file as it was written.
    EXPECT_EQ(kept.readAll(), text);

    // The next change writes what could be read, without the damage.
    ASSERT_EQ(store.setValue("Software\\Vorher", "a", RegValue::dword(4)), S_OK);
    // The rewrite keeps the 100000-character "c" but drops the oversized hex line, which alone was
    // about three times the value limit.
    EXPECT_LT(QFileInfo(hive).size(), 100500);
    SettingsStore again(hive);
    // The rewritten file loads without any reported problem.
    EXPECT_TRUE(again.loadProblem().isEmpty()) << again.loadProblem().toStdString();
    EXPECT_EQ(again.value("Software\\Nachher", "b"), RegValue::dword(3));
    EXPECT_EQ(again.value("Software\\Vorher", "a"), RegValue::dword(4));
}

// Calls that change nothing must not touch the file or leave extra files, whether they run on the
// long-lived store or on one just loaded.
TEST(SettingsStore, ChangesThatStoreNothingNewLeaveTheFileAlone) {
    auto store = SettingsStore::hive(Hive::CurrentUser);
    ASSERT_EQ(store->setValue(kGeneral, "UpdateCheck", RegValue::dword(1)), S_OK);
    ASSERT_EQ(store->setValue(kFfdshow, "blacklist", RegValue::string("a.exe;")), S_OK);
    const QString hive = SettingsStore::hivePath(Hive::CurrentUser);
    const test::FileStamp before = test::StampOf(hive);
    const QStringList filesBefore = FilesBesideTheHive();
    // Only the hive itself is in its folder at this point.
    ASSERT_EQ(filesBefore, QStringList{"HKCU.reg"});
    struct Case {
        const char* what;
        std::function<HRESULT(SettingsStore&)> call;
        HRESULT expected;
    } cases[] = {
        {"the same value",
         [](SettingsStore& s) { return s.setValue(kGeneral, "UpdateCheck", RegValue::dword(1)); },
         S_OK},
        {"the same value, the name in other case",
         [](SettingsStore& s) { return s.setValue(kGeneral, "UPDATECHECK", RegValue::dword(1)); },
         S_OK},
        {"a key that exists", [](SettingsStore& s) { return s.createKey(kFfdshow); }, S_OK},
        {"a parent that exists", [](SettingsStore& s) { return s.createKey("software\\gnu"); },
         S_OK},
        {"deleting a missing key", [](SettingsStore& s) { return s.deleteKey("Software\\Fehlt"); },
         E_FILE_NOT_FOUND},
        {"deleting a missing value",
         [](SettingsStore& s) { return s.deleteValue(kGeneral, "Fehlt"); }, E_FILE_NOT_FOUND},
        {"deleting a value of a missing key",
         [](SettingsStore& s) { return s.deleteValue("Software\\Fehlt", "x"); }, E_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In this program, and in another that reads the file afresh.
        EXPECT_EQ(c.call(*store), c.expected);
        SettingsStore other = otherProgram();
        EXPECT_EQ(c.call(other), c.expected);
        EXPECT_EQ(test::StampOf(hive), before);
        EXPECT_EQ(FilesBesideTheHive(), filesBefore);
    }
    // A real change replaces the file once, as a new file.
    ASSERT_EQ(store->setValue(kGeneral, "UpdateCheck", RegValue::dword(0)), S_OK);
    const test::FileStamp after = test::StampOf(hive);
    // A different inode shows that the change wrote a new file in place of the old one, rather
    // than editing the old one in place.
    EXPECT_NE(after.inode, before.inode);
    // No temporary or backup file is left beside the hive.
    EXPECT_EQ(FilesBesideTheHive(), filesBefore);
    EXPECT_EQ(otherProgram().value(kGeneral, "UpdateCheck"), RegValue::dword(0));
}

// Checks that a large hive loads completely, that lookups ignore case beyond ASCII, and that
// values keep their order when rewritten.
TEST(SettingsStore, LargeHiveReadsWholeAndKeepsItsOrder) {
    // 20,000 keys, and one key with 3,000 values whose names repeat in
    // another case further down (the later line wins, the first place stays).
    const int keys = 20000, many = 3000;
    QByteArray text = "ZEVLO-REGISTRY 1\n";
    // The keys are spread over 100 groups by k % 100. Each key holds its own index as an 8-digit
    // hex dword, and its name carries a "ü" encoded as UTF-8.
    for (int k = 0; k < keys; ++k)
        text +=
            QStringLiteral("\n[Software\\Viele\\Gruppe%1\\Schl\u00fcssel%2]\n\"Wert\"=dword:%3\n")
                .arg(k % 100)
                .arg(k)
                .arg(k, 8, 16, QLatin1Char('0'))
                .toUtf8();
    text += "\n[Software\\Eine]\n";
    for (int v = 0; v < many; ++v)
        text +=
            QStringLiteral("\"Name%1\"=dword:%2\n").arg(v).arg(v, 8, 16, QLatin1Char('0')).toUtf8();
    // Every seventh name (0, 7, 14, …) appears again in upper case with a string value. The later
    // line wins, but the value keeps its first position.
    for (int v = 0; v < many; v += 7)
        text += QStringLiteral("\"NAME%1\"=\"neu %1\"\n").arg(v).toUtf8();
    WriteHive(text);

    auto check = [&](SettingsStore& store) {
        EXPECT_TRUE(store.loadProblem().isEmpty()) << store.loadProblem().toStdString();
        // Every 997th key is sampled, and "SCHLÜSSEL" must match "Schlüssel" regardless of case.
        for (int k = 0; k < keys; k += 997)
            EXPECT_EQ(
                store.value(
                    QStringLiteral("software\\viele\\gruppe%1\\SCHLÜSSEL%2").arg(k % 100).arg(k),
                    "wert"),
                RegValue::dword(static_cast<std::uint32_t>(k)))
                << k;
        EXPECT_EQ(store.subKeys("Software\\Viele").size(), 100);
        // 20000 keys over 100 groups gives 200 subkeys in each group.
        EXPECT_EQ(store.subKeys("Software\\Viele\\Gruppe7").size(), keys / 100);
        const auto values = store.values("Software\\Eine");
        ASSERT_EQ(values.size(), static_cast<std::size_t>(many));
        for (int v = 0; v < many; ++v) {
            EXPECT_EQ(values[v].first, QStringLiteral("Name%1").arg(v));
            EXPECT_EQ(values[v].second, v % 7 ? RegValue::dword(static_cast<std::uint32_t>(v))
                                              : RegValue::string(QStringLiteral("neu %1").arg(v)));
        }
    };
    SettingsStore first = otherProgram();
    check(first);

    // Values of a large key found by name after deletions and additions.
    ASSERT_EQ(first.deleteValue("Software\\Eine", "name5"), S_OK);
    ASSERT_EQ(first.setValue("Software\\Eine", "Name5", RegValue::dword(5)), S_OK);
    ASSERT_EQ(first.setValue("Software\\Eine", "NAME6", RegValue::dword(66)), S_OK);
    SettingsStore second = otherProgram();
    const QStringList names = second.valueNames("Software\\Eine");
    ASSERT_EQ(names.size(), many);
    EXPECT_EQ(names.last(), "Name5"); // deleted and made anew: at the end
    EXPECT_EQ(names[5], "Name6");
    EXPECT_EQ(second.value("Software\\Eine", "name6"), RegValue::dword(66));
    EXPECT_EQ(second.value("Software\\Eine", "name2999"), RegValue::dword(2999));
    EXPECT_FALSE(second.value("Software\\Eine", "Name3000").has_value());
    EXPECT_EQ(second.subKeys("Software\\Viele\\Gruppe7").size(), keys / 100);
}

// A forked child runs with a capped file size, while the parent checks that the file on disk is
// unchanged.
TEST(SettingsStore, AFullDiskKeepsTheStoredFileWhole) {
    // The file may grow only a little (as on a nearly full disk): a change
    // that needs more fails with a reason, and the file keeps what it held.
    const QString path = SettingsStore::hivePath(Hive::CurrentUser);
    {
        SettingsStore store(path);
        ASSERT_EQ(store.setValue(kGeneral, QStringLiteral("Kept"), RegValue::dword(7)), S_OK);
    }
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray original = before.readAll();
    before.close();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The cap allows only 64 bytes of growth, while the 4000-character string needs far more.
        const rlim_t limit = static_cast<rlim_t>(original.size() + 64);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        SettingsStore store(path);
        const HRESULT hr = store.setValue(kGeneral, QStringLiteral("Big"),
                                          RegValue::string(QString(4000, QLatin1Char('x'))));
        ::_exit(FAILED(hr) && !store.lastError().isEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write was reported as stored";
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The file must still hold exactly the bytes it held before the refused change.
    EXPECT_EQ(after.readAll(), original);
}
