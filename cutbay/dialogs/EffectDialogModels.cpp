/*
 * Implements the dialog models on top of the editing library. A fixed catalogue maps list
 * positions to effect classes and name strings. The effects model edits a copy of a track's effect
 * chain in memory and writes it back only in Ok. The transitions model lists transition codes and
 * stores the chosen one as a four-byte clip property, which TransitionCode reads back. The
 * settings model takes a snapshot of an effect's state so that Cancel can restore it, and Ok saves
 * the settings as the class's last ones.
 */
#include "EffectDialogModels.h"

#include "editlib/Transitions.h"
#include "resources/CutbayEffectStrings.h"

namespace zevlo::cutbay {

const std::vector<EffectCatalogueEntry>& EffectCatalogue() {
    // The vector's order defines the index used for list rows, link images and pictures; nameId
    // does not follow that order.
    static const std::vector<EffectCatalogueEntry> catalogue = {
        {136, edit::CLSID_EchoEffect},
        {138, edit::CLSID_HallEffect},
        {137, edit::CLSID_EqualizerEffect},
        {139, edit::CLSID_EnhancerEffect},
    };
    return catalogue;
}

QString EffectName(int index) {
    const auto& c = EffectCatalogue();
    // An out-of-range index gives an empty name.
    if (index < 0 || index >= static_cast<int>(c.size()))
        return {};
    return resources::EffectStr(c[static_cast<std::size_t>(index)].nameId);
}

// ---------------------------------------------------------------- effects

CEffectsDlgModel::CEffectsDlgModel(std::shared_ptr<edit::IPropertyHolder> track)
    : track_(std::move(track)) {
    if (track_)
        chain_ = edit::LoadEffectChain(*track_, &loadedWhole_);
}

QStringList CEffectsDlgModel::TrackNames() const {
    QStringList names;
    for (const auto& link : chain_)
        names << EffectName(link.image);
    return names;
}

HRESULT CEffectsDlgModel::Add(int catalogueIndex) {
    const auto& c = EffectCatalogue();
    // S_FALSE means nothing was changed without counting as a failure.
    if (catalogueIndex < 0 || catalogueIndex >= static_cast<int>(c.size()))
        return S_FALSE;
    const Guid clsid = c[static_cast<std::size_t>(catalogueIndex)].clsid;
    std::shared_ptr<edit::IAudioEffect> effect;
    const HRESULT hr = CoCreateInstance(clsid, effect);
    if (FAILED(hr))
        return hr;
    // The format is set before the last settings are restored.
    effect->SetFormat(44100, 2);
    edit::CEffectPresets(effect, clsid).RestoreLastSettings();
    // The catalogue index becomes the link's image, which later picks its name and picture.
    chain_.push_back({clsid, std::move(effect), catalogueIndex});
    return S_OK;
}

HRESULT CEffectsDlgModel::Remove(int chainIndex) {
    if (chainIndex < 0 || chainIndex >= static_cast<int>(chain_.size()))
        return S_FALSE;
    // The track is untouched until Ok.
    chain_.erase(chain_.begin() + chainIndex);
    return S_OK;
}

const edit::EffectLink* CEffectsDlgModel::Link(int chainIndex) const {
    if (chainIndex < 0 || chainIndex >= static_cast<int>(chain_.size()))
        return nullptr;
    // The pointer points into chain_, so the next Add or Remove can invalidate it.
    return &chain_[static_cast<std::size_t>(chainIndex)];
}

HRESULT CEffectsDlgModel::Ok() {
    if (!track_)
        return E_POINTER;
    return edit::StoreEffectChain(*track_, chain_);
}

// ---------------------------------------------------------------- transitions

CTransitionsDlgModel::CTransitionsDlgModel(std::shared_ptr<edit::IPropertyHolder> clip)
    : clip_(std::move(clip)) {
    // The entry with code 0 comes first, named by string 140. After it comes one entry per wipe
    // pattern, with the pattern number put into the name.
    entries_.push_back({0, resources::EffectStr(140)});
    for (int n : edit::WipePatterns())
        entries_.push_back(
            {n, FormatString(resources::EffectStr(resources::IDS_FX_WIPE_NAME), {n})});
}

HRESULT CTransitionsDlgModel::Ok(int selected) {
    if (!clip_)
        return E_POINTER;
    // No selection or an out-of-range row stores 0.
    const std::int32_t code = selected >= 0 && selected < static_cast<int>(entries_.size())
                                  ? entries_[static_cast<std::size_t>(selected)].code
                                  : 0;
    std::uint8_t bytes[4];
    // Writes the bytes lowest first whatever the host's byte order: 0x01020304 becomes 04 03 02
    // 01, and TransitionCode reassembles them in the same order.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(code) >> (8 * i));
    return clip_->SetProperty(PROPID_Transition, bytes, 4);
}

int TransitionCode(edit::IPropertyHolder& clip) {
    std::uint8_t b[4] = {};
    // Any result other than S_OK, including S_FALSE, counts as unset and gives 0.
    if (clip.GetProperty(PROPID_Transition, b, 4) != S_OK)
        return 0;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// ---------------------------------------------------------------- settings

CApplyTransformModel::CApplyTransformModel(std::shared_ptr<edit::IAudioEffect> effect,
                                           const Guid& clsid, bool restoreLast,
                                           std::shared_ptr<SettingsStore> store)
    : presets_(std::move(effect), clsid, std::move(store)) {
    // The restore comes before the snapshot, so Cancel returns to the restored settings and not to
    // the effect's earlier state.
    if (restoreLast)
        presets_.RestoreLastSettings();
    if (presets_.effect())
        before_ = edit::SavedState(*presets_.effect());
}

HRESULT CApplyTransformModel::Cancel() {
    if (!presets_.effect())
        return E_POINTER;
    // Cancel reloads the snapshot through an in-memory stream.
    edit::CMemoryStream s(before_);
    return presets_.effect()->LoadState(s);
}

std::vector<edit::EffectPage> CApplyTransformModel::Pages() const {
    return presets_.effect() ? presets_.effect()->Pages() : std::vector<edit::EffectPage>{};
}

QStringList CApplyTransformModel::PresetTexts() const {
    QStringList out;
    for (const auto& e : presets_.Entries())
        out << e.text;
    return out;
}

HRESULT CApplyTransformModel::Ok() {
    // The effect already holds the edited values, so Ok only saves them as the class's last
    // settings.
    return presets_.SaveLastSettings();
}

} // namespace zevlo::cutbay
