/*
 * Checks how effect states are stored under a class's preset key. Small states stay in a binary
 * value, while larger ones go to a .pre file in the app data folder whose path is kept as a string
 * value. A file replaced by a new save, or whose value is removed, is deleted. A value naming a
 * file elsewhere is never deleted by remove or overwrite, and a missing file fails the load with
 * the effect untouched. CEffectPresets is then driven through built-in and user presets and
 * per-class last settings, against the current-user settings hive.
 */
#include "editlib/effects/AudioEffects.h"
#include "editlib/effects/EffectPresets.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zevlo;
using namespace zevlo::edit;
using namespace zevlo::test;

namespace {

// An effect whose state is exactly the bytes it is given.
class SizedState final : public IAudioEffect {
public:
    HRESULT SetFormat(int, int) override { return S_OK; }
    // The bytes are written unchanged, so the stored size always equals bytes.size().
    HRESULT SaveState(CMemoryStream& s) override { return s.Write(bytes.data(), bytes.size()); }
    HRESULT LoadState(CMemoryStream& s) override {
        // Takes every byte from the stream's position to its end, then seeks to the end so the
        // caller sees the whole state consumed.
        bytes.assign(s.bytes().begin() + static_cast<std::ptrdiff_t>(s.position()),
                     s.bytes().end());
        s.Seek(s.size());
        return S_OK;
    }
    void Process(float*, int) override {}
    void Reset() override {}
    const std::vector<EffectParameter>& Parameters() const override { return params; }
    std::vector<EffectPage> Pages() const override { return {}; }
    float Parameter(int) const override { return 0; }
    // Every parameter is rejected; these tests use only the raw state bytes.
    HRESULT SetParameter(int, float) override { return E_INVALIDARG; }

    std::vector<std::uint8_t> bytes;
    std::vector<EffectParameter> params;
};

const Guid kTestClass = "{0E0F0A0B-1C2D-4E5F-8A9B-0C1D2E3F4A5B}"_guid;

QStringList StateFiles() {
    // Counts the .pre files in app data, which is how the tests prove a file was made or deleted.
    return QDir(SpecialFolderPath(SpecialFolder::AppData)).entryList({"*.pre"}, QDir::Files);
}

class Presets : public ::testing::Test {
protected:
    void SetUp() override {
        StringTable::setCurrent(&resources::CutbayStrings());
        store = SettingsStore::hive(Hive::CurrentUser);
    }
    std::shared_ptr<SettingsStore> store;
};

TEST_F(Presets, StatesUpTo256BytesStayInTheValueLongerOnesGoToAFile) {
    auto effect = std::make_shared<SizedState>();
    const QString key = PresetKey(kTestClass);
    EXPECT_EQ(key, "Software\\DirectShow\\Presets\\{0E0F0A0B-1C2D-4E5F-8A9B-0C1D2E3F4A5B}");
    // Sizes 0 through 256 all stay binary values, so 256 is the largest state kept inline.
    for (int size : {0, 1, 255, 256}) {
        effect->bytes.assign(static_cast<std::size_t>(size), static_cast<std::uint8_t>(size));
        ASSERT_EQ(SaveEffectState(*store, key, "klein", *effect), S_OK);
        const auto v = store->value(key, "klein");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type(), RegValue::Type::Binary) << size;
        EXPECT_EQ(v->toBinary().size(), size);
    }
    // None of the inline saves created a file.
    EXPECT_TRUE(StateFiles().isEmpty());

    std::vector<std::uint8_t> big(257);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 7);
    effect->bytes = big;
    ASSERT_EQ(SaveEffectState(*store, key, "gross", *effect), S_OK);
    const auto v = store->value(key, "gross");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->type(), RegValue::Type::String);
    const QString first = v->toString();
    EXPECT_TRUE(first.startsWith(SpecialFolderPath(SpecialFolder::AppData) + "/"));
    EXPECT_TRUE(first.endsWith(".pre"));
    ASSERT_EQ(StateFiles().size(), 1);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds just the 257 raw state bytes.
    EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(big.data()), 257));
    f.close();

    SizedState back;
    // Loading follows the string value to the file and gives the effect its bytes back.
    ASSERT_EQ(LoadEffectState(*store, key, "gross", back), S_OK);
    EXPECT_EQ(back.bytes, big);

    // Saved again: a new file; the old one is nobody's and goes.
    effect->bytes.assign(300, 9);
    ASSERT_EQ(SaveEffectState(*store, key, "gross", *effect), S_OK);
    const QString second = store->value(key, "gross")->toString();
    EXPECT_NE(second, first);
    // The second save writes a new file and deletes the old one, so the file count stays at 1.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(StateFiles().size(), 1);

    // Removed: value and file.
    ASSERT_EQ(RemoveState(*store, key, "gross"), S_OK);
    EXPECT_FALSE(store->value(key, "gross"));
    EXPECT_TRUE(StateFiles().isEmpty());
}

TEST_F(Presets, ValuesNamingOtherFilesAreNeitherTrustedNorDeleted) {
    const QString key = PresetKey(kTestClass);
    const QString foreign = TestHome() + "/wichtig.txt";
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("nicht loeschen");
    }
    store->setValue(key, "fremd", RegValue::string(foreign));
    store->setValue(key, "fehlt", RegValue::string(TestHome() + "/weg.pre"));
    SizedState e;
    e.bytes = {1, 2, 3};
    // A missing file returns E_FILE_NOT_FOUND and leaves e.bytes as they were.
    EXPECT_EQ(LoadEffectState(*store, key, "fehlt", e), E_FILE_NOT_FOUND);
    EXPECT_EQ(e.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    // Removing a value that names the text file leaves that file on disk.
    ASSERT_EQ(RemoveState(*store, key, "fremd"), S_OK);
    EXPECT_TRUE(QFile::exists(foreign));
    // Overwriting it neither.
    store->setValue(key, "fremd", RegValue::string(foreign));
    // A one-byte state replaces the value inline, and the file the old value named survives.
    ASSERT_EQ(StoreState(*store, key, "fremd", {1}), S_OK);
    EXPECT_TRUE(QFile::exists(foreign));
}

TEST_F(Presets, UserPresetIsListedAfterTheBuiltInsLoadsBackAndGoes) {
    RegisterAudioEffects();
    auto echo = std::make_shared<CEchoEffect>();
    CEffectPresets presets(echo, CLSID_EchoEffect, store);
    const int builtIn = presets.BuiltInCount();
    ASSERT_GE(builtIn, 3);
    auto entries = presets.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(builtIn));
    // Each built-in entry's text is its name followed by " [ROM]".
    EXPECT_EQ(entries[0].text, entries[0].name + " [ROM]");

    echo->SetParameter(CEchoEffect::Delay, 432);
    echo->SetParameter(CEchoEffect::Wet, 17);
    // A blank name is rejected with an error text.
    EXPECT_EQ(presets.AddUserPreset("  ", {}), E_INVALIDARG);
    EXPECT_FALSE(presets.lastError().isEmpty());
    ASSERT_EQ(presets.AddUserPreset("Mein Echo", {}), S_OK);
    entries = presets.Entries();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(builtIn + 1));
    EXPECT_EQ(entries.back().name, "Mein Echo");
    EXPECT_FALSE(entries.back().builtIn);
    EXPECT_EQ(entries.back().text, "Mein Echo [Benutzer]");

    // A built-in preset changes the settings; the user's brings them back.
    ASSERT_EQ(presets.Select(0), S_OK);
    EXPECT_NE(echo->Parameter(CEchoEffect::Delay), 432);
    ASSERT_EQ(presets.Select(builtIn), S_OK);
    EXPECT_EQ(echo->Parameter(CEchoEffect::Delay), 432);
    EXPECT_EQ(echo->Parameter(CEchoEffect::Wet), 17);

    // The same name again: asked, and No keeps the old one.
    echo->SetParameter(CEchoEffect::Delay, 99);
    int asked = 0;
    // The comma expression counts the question and answers No, so the existing preset is kept and
    // S_FALSE comes back.
    EXPECT_EQ(presets.AddUserPreset("Mein Echo", [&] { return ++asked, false; }), S_FALSE);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(presets.Select(builtIn), S_OK);
    EXPECT_EQ(echo->Parameter(CEchoEffect::Delay), 432);
    echo->SetParameter(CEchoEffect::Delay, 99);
    // Answering yes overwrites the preset with delay 99, which the next Select loads back over 5.
    EXPECT_EQ(presets.AddUserPreset("Mein Echo", [] { return true; }), S_OK);
    echo->SetParameter(CEchoEffect::Delay, 5);
    ASSERT_EQ(presets.Select(builtIn), S_OK);
    EXPECT_EQ(echo->Parameter(CEchoEffect::Delay), 99);

    ASSERT_EQ(presets.RemoveUserPreset("Mein Echo"), S_OK);
    EXPECT_EQ(presets.Entries().size(), static_cast<std::size_t>(builtIn));
    // With the user preset gone, index builtIn is past the end of the list.
    EXPECT_EQ(presets.Select(builtIn), E_INVALIDARG);
}

TEST_F(Presets, LastSettingsComeBackForTheSameEffectClass) {
    auto hall = std::make_shared<CHallEffect>();
    CEffectPresets first(hall, CLSID_HallEffect, store);
    // Nothing has been saved for the class yet, so S_FALSE is returned.
    EXPECT_EQ(first.RestoreLastSettings(), S_FALSE);
    hall->SetParameter(CHallEffect::DecayTime, 4.2f);
    ASSERT_EQ(first.SaveLastSettings(), S_OK);
    // Last settings are kept in the "(def)" value under a key built from the class id.
    EXPECT_TRUE(store->value(
        "Software\\Zevlo\\Cutbay\\LastSettings\\{B790B5E6-3972-4A95-BDF2-15FF9989D978}", "(def)"));

    auto again = std::make_shared<CHallEffect>();
    CEffectPresets second(again, CLSID_HallEffect, store);
    ASSERT_EQ(second.RestoreLastSettings(), S_OK);
    EXPECT_EQ(again->Parameter(CHallEffect::DecayTime), 4.2f);
    // Another class keeps its own.
    auto echo = std::make_shared<CEchoEffect>();
    // The echo class has no last settings, even though hall has some.
    EXPECT_EQ(CEffectPresets(echo, CLSID_EchoEffect, store).RestoreLastSettings(), S_FALSE);
}

} // namespace
