/*
 * Drives the effect-chain, transition and settings dialogs through their buttons, keys and combo
 * signals, then checks what each stores on a Holder or leaves on an effect object. Buttons are
 * looked up by object name, so each Click relies on the dialog giving its buttons those names.
 * Settings accepted with OK become the starting point for the next settings dialog of the same
 * effect class. The equalizer and hall tests check this within one test.
 */
#include "cutbay/dialogs/EffectDialogs.h"
#include "editlib/Transitions.h"
#include "editlib/effects/AudioEffects.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevlo;
using namespace zevlo::cutbay;
using namespace zevlo::edit;

namespace {

// A track or clip of the timeline model, as the dialogs get it.
struct Holder final : IPropertyHolder {
    // Every property write ends up in this map, so the tests read the stored bytes straight out of
    // it by property id.
    PropertyMap map;
    // Both overrides hand their calls to this wrapper over map, so Holder adds no storage rules of
    // its own.
    CPropertyMapHolder inner{map};
    HRESULT SetProperty(const Guid& id, const void* d, std::uint32_t n) override {
        return inner.SetProperty(id, d, n);
    }
    HRESULT GetProperty(const Guid& id, void* b, std::uint32_t n) override {
        return inner.GetProperty(id, b, n);
    }
};

class EffectDialogs : public ::testing::Test {
protected:
    // Effects are registered before any dialog is built so the available list can find them; the
    // string table supplies the texts that the list and tab checks compare against.
    void SetUp() override {
        RegisterAudioEffects();
        StringTable::setCurrent(&resources::CutbayStrings());
    }
    // ASSERT_TRUE inside a void helper returns only from Click, so a missing button is reported
    // with its name while the caller keeps running.
    static void Click(QWidget* dlg, const char* id) {
        auto* b = dlg->findChild<QPushButton*>(QLatin1String(id));
        ASSERT_TRUE(b) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(EffectDialogs, TrackWithoutEffectsStoresTheEmptyChainOnOk) {
    auto track = std::make_shared<Holder>();
    CEffectsDlg dlg(track);
    EXPECT_EQ(dlg.trackList()->count(), 0);
    // The four registered effects appear in this order, and row 0 starts selected, which the add
    // button relies on.
    ASSERT_EQ(dlg.availableList()->count(), 4);
    EXPECT_EQ(dlg.availableList()->item(0)->text(), "Echo");
    EXPECT_EQ(dlg.availableList()->item(1)->text(), "Hall");
    EXPECT_EQ(dlg.availableList()->item(2)->text(), "Equalizer");
    EXPECT_EQ(dlg.availableList()->item(3)->text(), "Optimierung");
    EXPECT_EQ(dlg.availableList()->currentRow(), 0);
    Click(&dlg, "IDOK");
    // OK writes the chain even when it is empty; an empty chain is stored as these four bytes.
    EXPECT_EQ(track->map[PROPID_EffectChain], (std::vector<std::uint8_t>{4, 0, 0, 0}));
}

TEST_F(EffectDialogs, EchoTwiceGivesTwoLinksEachWithItsOwnState) {
    auto track = std::make_shared<Holder>();
    {
        CEffectsDlg dlg(track);
        // Button "3" appends the selected available effect, here Echo in row 0, so two clicks give
        // two links.
        Click(&dlg, "3");
        Click(&dlg, "3");
        ASSERT_EQ(dlg.trackList()->count(), 2);
        EXPECT_EQ(dlg.trackList()->item(1)->text(), "Echo");
        // Giving the two links different delays shows that each link holds its own effect object
        // rather than a shared one.
        dlg.model().chain()[0].effect->SetParameter(CEchoEffect::Delay, 111);
        dlg.model().chain()[1].effect->SetParameter(CEchoEffect::Delay, 222);
        // Remove with nothing selected changes nothing.
        dlg.trackList()->clearSelection();
        Click(&dlg, "4");
        EXPECT_EQ(dlg.trackList()->count(), 2);
        // The dialog is destroyed at the end of this scope, before the stored chain is read back.
        Click(&dlg, "IDOK");
    }
    bool whole = false;
    const auto chain = LoadEffectChain(track->map[PROPID_EffectChain].data(),
                                       track->map[PROPID_EffectChain].size(), &whole);
    // whole comes back true only when the stored bytes were read as a complete chain.
    EXPECT_TRUE(whole);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].effect->Parameter(CEchoEffect::Delay), 111);
    EXPECT_EQ(chain[1].effect->Parameter(CEchoEffect::Delay), 222);

    // Opened again: the chain is there; the Delete key removes the selected
    // link; Cancel keeps what was stored.
    CEffectsDlg again(track);
    ASSERT_EQ(again.trackList()->count(), 2);
    again.trackList()->setCurrentRow(0);
    // Delete removes row 0, the link with delay 111, so the remaining link carries delay 222.
    QTest::keyClick(again.trackList(), Qt::Key_Delete);
    EXPECT_EQ(again.trackList()->count(), 1);
    EXPECT_EQ(again.model().chain()[0].effect->Parameter(CEchoEffect::Delay), 222);
    Click(&again, "IDCANCEL");
    // Cancel discards the removal, so the chain stored on the track still has two links.
    EXPECT_EQ(LoadEffectChain(*track).size(), 2u);
}

TEST_F(EffectDialogs, TransitionsDialogListsAHundredAndSetsTheChosenCode) {
    auto clip = std::make_shared<Holder>();
    {
        CTransitionsDlg dlg(clip);
        // There are 100 rows: the fade at row 0, followed by the 99 wipe patterns.
        ASSERT_EQ(dlg.list()->count(), 100);
        EXPECT_EQ(dlg.list()->item(0)->text(), "Ausblenden");
        EXPECT_EQ(dlg.list()->item(1)->text(), "SMPTE Wipe 1");
        EXPECT_EQ(dlg.list()->item(99)->text(), "SMPTE Wipe 264");
        EXPECT_FALSE(dlg.list()->item(5)->icon().isNull());
        EXPECT_TRUE(dlg.list()->selectedItems().isEmpty());
        Click(&dlg, "IDOK");
    }
    ASSERT_EQ(clip->map[PROPID_Transition].size(), 4u);
    // Pressing OK with no row selected stores code 0, the fade, as four bytes.
    EXPECT_EQ(TransitionCode(*clip), 0);
    CTransitionsDlg dlg(clip);
    // Row 58 minus the fade row gives index 57 into WipePatterns().
    dlg.list()->setCurrentRow(58); // the 58th wipe
    Click(&dlg, "IDOK");
    EXPECT_EQ(TransitionCode(*clip), WipePatterns()[57]);
}

TEST_F(EffectDialogs, SettingsDialogChangesTheEffectLiveAndKeepsPresets) {
    auto eq = std::make_shared<CEqualizerEffect>();
    {
        CApplyTransformDlg dlg(eq, CLSID_EqualizerEffect);
        ASSERT_EQ(dlg.tabs()->count(), 2);
        EXPECT_EQ(dlg.tabs()->tabText(0), "Frequenzbänder");
        auto* band = dlg.findChild<QDoubleSpinBox*>("param5");
        ASSERT_TRUE(band);
        band->setValue(7.5);
        // The spin box writes to the effect at once, without waiting for OK.
        EXPECT_EQ(eq->Parameter(5), 7.5f);
        // Built-ins first with [ROM], then the new user preset.
        const int builtIn = dlg.presetCombo()->count();
        ASSERT_GE(builtIn, 3);
        EXPECT_TRUE(dlg.presetCombo()->itemText(0).endsWith(" [ROM]"));
        dlg.askName = [] { return QString("Meine Kurve"); };
        // Button "1035" saves a user preset, taking its name from askName instead of showing a
        // dialog.
        Click(&dlg, "1035");
        ASSERT_EQ(dlg.presetCombo()->count(), builtIn + 1);
        EXPECT_EQ(dlg.presetCombo()->itemText(builtIn), "Meine Kurve [Benutzer]");
        // A built-in preset shows on the page at once.
        dlg.presetCombo()->setCurrentIndex(1);
        // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to load
        // the preset.
        emit dlg.presetCombo()->activated(1);
        EXPECT_EQ(band->value(), eq->Parameter(5));
        EXPECT_NE(eq->Parameter(5), 7.5f);
        // The user preset brings the curve back.
        emit dlg.presetCombo()->activated(builtIn);
        EXPECT_EQ(band->value(), 7.5);
        // Same name, answered No: the old preset stays.
        band->setValue(-3);
        dlg.askOverwrite = [] { return false; };
        // With askOverwrite returning false, the stored preset keeps its value of 7.5 rather than
        // taking -3.
        Click(&dlg, "1035");
        emit dlg.presetCombo()->activated(builtIn);
        EXPECT_EQ(eq->Parameter(5), 7.5f);
        band->setValue(2);
        // Accepting with the band at 2 makes 2 the last setting stored for the equalizer class.
        Click(&dlg, "IDOK");
    }
    // Opened again for the class: starts from the accepted settings; the
    // preset is removed through the remove dialog's choice.
    auto fresh = std::make_shared<CEqualizerEffect>();
    CApplyTransformDlg again(fresh, CLSID_EqualizerEffect);
    // The new dialog loads the accepted class settings into the fresh effect.
    EXPECT_EQ(fresh->Parameter(5), 2.0f);
    EXPECT_EQ(again.findChild<QDoubleSpinBox*>("param5")->value(), 2.0);
    const int before = again.presetCombo()->count();
    QStringList offered;
    // askRemove is offered only the user presets' names and returns the first, which button "1036"
    // then removes.
    again.askRemove = [&](const QStringList& names) {
        offered = names;
        return names.value(0);
    };
    Click(&again, "1036");
    EXPECT_EQ(offered, QStringList{"Meine Kurve"});
    EXPECT_EQ(again.presetCombo()->count(), before - 1);
}

TEST_F(EffectDialogs, LinksKeepTheirOwnStateAndCancelTakesChangesBack) {
    // Accepted settings of the class: a new link starts from them, but
    // opening the settings of an existing link shows that link's own.
    auto hall = std::make_shared<CHallEffect>();
    {
        CApplyTransformDlg dlg(hall, CLSID_HallEffect);
        dlg.findChild<QDoubleSpinBox*>("param1")->setValue(6.5);
        Click(&dlg, "IDOK");
    }
    auto track = std::make_shared<Holder>();
    CEffectsDlgModel model(track);
    ASSERT_EQ(model.Add(1), S_OK);
    ASSERT_EQ(model.Add(1), S_OK);
    EXPECT_EQ(model.chain()[0].effect->Parameter(CHallEffect::DecayTime), 6.5f);
    model.chain()[1].effect->SetParameter(CHallEffect::DecayTime, 0.7f);
    {
        // Passing false keeps the link's own state instead of loading the class's last settings,
        // so the box shows 0.7 rather than 6.5.
        CApplyTransformDlg dlg(model.chain()[1].effect, CLSID_HallEffect, false);
        auto* decay = dlg.findChild<QDoubleSpinBox*>("param1");
        EXPECT_NEAR(decay->value(), 0.7, 1e-6);
        decay->setValue(3);
        EXPECT_EQ(model.chain()[1].effect->Parameter(CHallEffect::DecayTime), 3.0f);
        Click(&dlg, "IDCANCEL");
    }
    // Cancel put back the value the link had before the dialog opened.
    EXPECT_EQ(model.chain()[1].effect->Parameter(CHallEffect::DecayTime), 0.7f);
}

TEST_F(EffectDialogs, PresetNameDialogsGiveTheirChoice) {
    CAddPresetDlg add;
    auto* ok = add.findChild<QPushButton*>("IDOK");
    // OK stays disabled until a name has been typed, and name() returns it with the spaces
    // trimmed.
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(add.edit(), "  Weit  ");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(add.name(), "Weit");
    CRemovePresetDlg remove({"a", "b"});
    // With no row chosen, chosen() is empty.
    EXPECT_EQ(remove.chosen(), "");
    remove.list()->setCurrentRow(1);
    EXPECT_EQ(remove.chosen(), "b");
}

} // namespace
