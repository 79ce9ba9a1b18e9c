#pragma once
// What the effect, transition and preset dialogs do, without windows: the
// dialogs show these models and pass the user's choices to them.

#include "editlib/effects/EffectChain.h"
#include "editlib/effects/EffectPresets.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zevlo::cutbay {

// The effect catalogue, in list order (the index is the picture's too).
struct EffectCatalogueEntry {
    int nameId; // string number
    Guid clsid;
};
const std::vector<EffectCatalogueEntry>& EffectCatalogue();
// The catalogue name of an index; empty for an unknown one.
QString EffectName(int index);

// The transition property of a clip: one int32 code.
inline constexpr Guid PROPID_Transition = "{AC7894BD-668A-4E81-9905-82E18DAAE56B}"_guid;

// The effects dialog: a track's chain while the dialog is open.
class CEffectsDlgModel {
public:
    // Reads the chain from the track's effect-chain property.
    explicit CEffectsDlgModel(std::shared_ptr<edit::IPropertyHolder> track);

    const std::vector<edit::EffectLink>& chain() const { return chain_; }
    // The names shown in the track list, in chain order.
    QStringList TrackNames() const;
    // Whether the stored chain could be read whole.
    bool loadedWhole() const { return loadedWhole_; }

    // Appends a new effect of the catalogue entry (format 44100 Hz,
    // stereo), starting from the class's last accepted settings; -1 (nothing
    // selected) or an unknown entry changes nothing.
    HRESULT Add(int catalogueIndex);
    // Removes the link at the position; -1 changes nothing.
    HRESULT Remove(int chainIndex);
    // The link whose settings the dialog opens; null for -1.
    const edit::EffectLink* Link(int chainIndex) const;
    // Stores the chain into the track's property.
    HRESULT Ok();

private:
    std::shared_ptr<edit::IPropertyHolder> track_;
    std::vector<edit::EffectLink> chain_;
    bool loadedWhole_ = true;
};

// The transitions dialog.
class CTransitionsDlgModel {
public:
    struct Entry {
        int code;
        QString name;
    };
    explicit CTransitionsDlgModel(std::shared_ptr<edit::IPropertyHolder> clip);
    // "Ausblenden" first, then every wipe as "SMPTE Wipe n" (100 entries).
    const std::vector<Entry>& entries() const { return entries_; }
    // Sets the code of the selected entry (0 for -1, nothing selected).
    HRESULT Ok(int selected);

private:
    std::shared_ptr<edit::IPropertyHolder> clip_;
    std::vector<Entry> entries_;
};

// The clip's transition code (0 when unset).
int TransitionCode(edit::IPropertyHolder& clip);

// The filter settings dialog: the effect's settings pages and its presets.
class CApplyTransformModel {
public:
    // With restoreLast, the effect class's last accepted settings go into
    // the effect first (a new effect); without, the effect keeps its own (a
    // link of a chain that has its own state).
    CApplyTransformModel(
        std::shared_ptr<edit::IAudioEffect> effect, const Guid& clsid, bool restoreLast = true,
        std::shared_ptr<SettingsStore> store = SettingsStore::hive(Hive::CurrentUser));

    edit::IAudioEffect& effect() const { return *presets_.effect(); }
    edit::CEffectPresets& presets() { return presets_; }
    std::vector<edit::EffectPage> Pages() const;
    QStringList PresetTexts() const;
    // Accepts: the settings become the class's last settings.
    HRESULT Ok();
    // Cancels: the effect gets back the state it had when the dialog opened.
    HRESULT Cancel();

private:
    edit::CEffectPresets presets_;
    std::vector<std::uint8_t> before_;
};

} // namespace zevlo::cutbay
