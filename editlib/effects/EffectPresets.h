#pragma once
// Named states of an effect in the settings store: the user's presets of an
// effect class, its last accepted settings, and the read-only presets built
// into the effect, as the filter settings dialog lists them.
//
// A stored state is the effect's saved state. Up to 256 bytes it is kept in
// the value itself (binary); a longer one goes into a file of its own in the
// user's data folder ("<number>.pre", a new name each time, written under a
// temporary name and moved into place) and the value holds that file's path
// as text.

#include "editlib/effects/AudioEffect.h"
#include "platform/SettingsStore.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevlo::edit {

inline constexpr qsizetype kInlineStateLimit = 256;
// A state file longer than this is no state of ours and is not read.
inline constexpr qint64 kMaxStateFileBytes = 16 << 20;

// "Software\DirectShow\Presets\{CLSID}".
QString PresetKey(const Guid& clsid);
// "Software\Zevlo\Cutbay\LastSettings\{CLSID}".
QString LastSettingsKey(const Guid& clsid);
// The value name of the last accepted settings.
inline const QString kLastSettingsValue = QStringLiteral("(def)");

// Stores state bytes under the name. A value that named a state file of
// ours is replaced and that file removed once the new value is in place.
HRESULT StoreState(SettingsStore& store, const QString& key, const QString& name,
                   const std::vector<std::uint8_t>& state);
// The state bytes of a value, from the value or from the file it names;
// nothing when either is missing or unreadable.
std::optional<std::vector<std::uint8_t>> ReadState(const SettingsStore& store, const QString& key,
                                                   const QString& name);
// Deletes the value and the state file it names (only a ".pre" file in the
// user's data folder: a hand-edited value cannot make us delete anything
// else).
HRESULT RemoveState(SettingsStore& store, const QString& key, const QString& name);

// The effect's state under a name, and back into the effect.
HRESULT SaveEffectState(SettingsStore& store, const QString& key, const QString& name,
                        IAudioEffect& effect);
HRESULT LoadEffectState(const SettingsStore& store, const QString& key, const QString& name,
                        IAudioEffect& effect);

// The presets of one effect object, as the settings dialog's list shows
// them: first the built-in ones, then the user's in the store's order.
class CEffectPresets {
public:
    struct Entry {
        QString name;
        bool builtIn = false;
        QString text; // as listed: the name, a blank and "[ROM]" or "[Benutzer]"
    };

    CEffectPresets(std::shared_ptr<IAudioEffect> effect, const Guid& clsid,
                   std::shared_ptr<SettingsStore> store = SettingsStore::hive(Hive::CurrentUser));

    std::vector<Entry> Entries() const;
    int BuiltInCount() const;
    QStringList UserPresetNames() const;

    // Puts the entry's state into the effect.
    HRESULT Select(int index);

    // Saves the effect's state as a user preset. When one of that name
    // exists, `overwrite` decides (false keeps the old one: S_FALSE). An
    // empty name is refused (E_INVALIDARG).
    HRESULT AddUserPreset(const QString& name, const std::function<bool()>& overwrite);
    HRESULT RemoveUserPreset(const QString& name);

    // The last accepted settings of the effect class, into the effect (S_FALSE
    // when there are none) and from it.
    HRESULT RestoreLastSettings();
    HRESULT SaveLastSettings();

    const Guid& clsid() const { return clsid_; }
    const std::shared_ptr<IAudioEffect>& effect() const { return effect_; }
    // Why the last failing call failed, in German.
    const QString& lastError() const { return lastError_; }

private:
    std::shared_ptr<IAudioEffect> effect_;
    Guid clsid_;
    std::shared_ptr<SettingsStore> store_;
    QString lastError_;
};

} // namespace zevlo::edit
