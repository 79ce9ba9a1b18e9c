/*
 * Keeps effect states in the settings store, either inline as a binary value or, above
 * kInlineStateLimit, in a numbered ".pre" file in the user's data folder whose path the value
 * holds as text. StoreState, ReadState and RemoveState keep that value and file together, removing
 * a replaced or deleted file only when IsOurStateFile recognises it. SaveEffectState and
 * LoadEffectState carry an effect's state through a memory stream. CEffectPresets builds the
 * dialog's list on top: built-in presets first, then the user's names under PresetKey, and one
 * index addresses both in that order.
 */
#include "EffectPresets.h"

#include "platform/PartFile.h"
#include "platform/SpecialFolders.h"
#include "resources/CutbayEffectStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace zevlo::edit {

QString PresetKey(const Guid& clsid) {
    return QStringLiteral("Software\\DirectShow\\Presets\\") +
           QString::fromStdString(clsid.toString());
}

// A key apart from the presets, so the "(def)" value never appears among the user's preset names.
QString LastSettingsKey(const Guid& clsid) {
    return QStringLiteral("Software\\Zevlo\\Cutbay\\LastSettings\\") +
           QString::fromStdString(clsid.toString());
}

namespace {

// A state file we made: "<number>.pre" right in the user's data folder.
bool IsOurStateFile(const QString& path) {
    // Example: "<folder>/12345.pre" passes; "<folder>/sub/12345.pre", "<folder>/a.pre" or a
    // relative path fails.
    const QFileInfo info(path);
    // Does not create the folder: without it no file can be ours.
    const QString folder = SpecialFolderPath(SpecialFolder::AppData, false);
    if (folder.isEmpty() || !info.isAbsolute() || info.suffix() != QLatin1String("pre"))
        return false;
    bool number = false;
    info.completeBaseName().toUInt(&number);
    return number && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(folder);
}

// Writes the bytes into a new state file and answers its path.
HRESULT WriteStateFile(const std::vector<std::uint8_t>& state, QString& path) {
    const QString folder = SpecialFolderPath(SpecialFolder::AppData, true);
    if (folder.isEmpty())
        return E_PATH_NOT_FOUND;
    PartFile part;
    // The bytes go into a part file and get their final name only at Commit, so a failed write
    // leaves no partial ".pre" under a final name.
    HRESULT hr = part.Create(folder, QStringLiteral("preset.pre"));
    if (FAILED(hr))
        return hr;
    {
        // The inner scope closes the file before Commit moves it.
        QFile f(part.path());
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(state.data()),
                    static_cast<qint64>(state.size())) != static_cast<qint64>(state.size()) ||
            !f.flush()) {
            part.Discard();
            return E_FAIL;
        }
    }
    // A random number for a name, drawn again while a file of it exists.
    hr = part.Commit(
        [&](int) {
            return folder + QLatin1Char('/') +
                   QString::number(QRandomGenerator::global()->bounded(1, 0x7FFFFFFF)) +
                   QStringLiteral(".pre");
        },
        path);
    if (FAILED(hr))
        part.Discard();
    return hr;
}

} // namespace

HRESULT StoreState(SettingsStore& store, const QString& key, const QString& name,
                   const std::vector<std::uint8_t>& state) {
    // Read before writing, so the file of the replaced value can be removed afterwards.
    const std::optional<RegValue> old = store.value(key, name);
    HRESULT hr;
    QString file;
    // Example: a 256-byte state is stored inline, a 257-byte one goes to a file.
    if (static_cast<qsizetype>(state.size()) <= kInlineStateLimit) {
        hr = store.setValue(key, name,
                            RegValue::binary(QByteArray(reinterpret_cast<const char*>(state.data()),
                                                        static_cast<qsizetype>(state.size()))));
    } else {
        hr = WriteStateFile(state, file);
        if (SUCCEEDED(hr)) {
            hr = store.setValue(key, name, RegValue::string(file));
            // The value was not stored, so the new file would belong to nothing.
            if (FAILED(hr))
                QFile::remove(file);
        }
    }
    // The file of the value replaced is nobody's any more.
    if (SUCCEEDED(hr) && old && old->type() == RegValue::Type::String && old->toString() != file &&
        IsOurStateFile(old->toString()))
        QFile::remove(old->toString());
    return hr;
}

std::optional<std::vector<std::uint8_t>> ReadState(const SettingsStore& store, const QString& key,
                                                   const QString& name) {
    const std::optional<RegValue> v = store.value(key, name);
    if (!v)
        return std::nullopt;
    QByteArray bytes;
    // Binary is the inline state, text a file path; any other type gives nothing.
    if (v->type() == RegValue::Type::Binary) {
        bytes = v->toBinary();
    } else if (v->type() == RegValue::Type::String) {
        QFile f(v->toString());
        // An oversized file is refused before anything is read.
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxStateFileBytes)
            return std::nullopt;
        bytes = f.readAll();
    } else {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

HRESULT RemoveState(SettingsStore& store, const QString& key, const QString& name) {
    const std::optional<RegValue> v = store.value(key, name);
    if (!v)
        return E_FILE_NOT_FOUND;
    // The file goes only after the value is deleted, so a value never names a removed file.
    const HRESULT hr = store.deleteValue(key, name);
    if (SUCCEEDED(hr) && v->type() == RegValue::Type::String && IsOurStateFile(v->toString()))
        QFile::remove(v->toString());
    return hr;
}

HRESULT SaveEffectState(SettingsStore& store, const QString& key, const QString& name,
                        IAudioEffect& effect) {
    CMemoryStream s;
    const HRESULT hr = effect.SaveState(s);
    if (FAILED(hr))
        return hr;
    return StoreState(store, key, name, s.bytes());
}

HRESULT LoadEffectState(const SettingsStore& store, const QString& key, const QString& name,
                        IAudioEffect& effect) {
    auto bytes = ReadState(store, key, name);
    if (!bytes)
        return E_FILE_NOT_FOUND;
    // The stream takes the bytes over.
    CMemoryStream s(std::move(*bytes));
    return effect.LoadState(s);
}

// ---------------------------------------------------------------- the model

CEffectPresets::CEffectPresets(std::shared_ptr<IAudioEffect> effect, const Guid& clsid,
                               std::shared_ptr<SettingsStore> store)
    : effect_(std::move(effect)), clsid_(clsid), store_(std::move(store)) {}

// An effect without IEffectPresets has no built-in presets.
int CEffectPresets::BuiltInCount() const {
    const auto presets = query<IEffectPresets>(effect_);
    return presets ? presets->PresetCount() : 0;
}

QStringList CEffectPresets::UserPresetNames() const {
    return store_ ? store_->valueNames(PresetKey(clsid_)) : QStringList{};
}

std::vector<CEffectPresets::Entry> CEffectPresets::Entries() const {
    std::vector<Entry> out;
    if (const auto presets = query<IEffectPresets>(effect_))
        for (int i = 0; i < presets->PresetCount(); ++i) {
            // Built-in names are cut to 100 characters; resource strings 143 and 145 mark built-in
            // and user entries.
            const QString name = QString::fromStdString(presets->PresetName(i)).left(100);
            out.push_back({name, true, name + QLatin1Char(' ') + resources::EffectStr(143)});
        }
    for (const QString& name : UserPresetNames())
        out.push_back({name, false, name + QLatin1Char(' ') + resources::EffectStr(145)});
    return out;
}

HRESULT CEffectPresets::Select(int index) {
    if (!effect_ || index < 0)
        return E_INVALIDARG;
    const int builtIn = BuiltInCount();
    if (index < builtIn)
        return query<IEffectPresets>(effect_)->SelectPreset(index);
    // Names are fetched again; if the store changed since Entries(), the index maps to whatever
    // name now stands there.
    const QStringList names = UserPresetNames();
    if (index - builtIn >= names.size())
        return E_INVALIDARG;
    // A null store gives no names, so the check above has already answered E_INVALIDARG.
    return LoadEffectState(*store_, PresetKey(clsid_), names[index - builtIn], *effect_);
}

HRESULT CEffectPresets::AddUserPreset(const QString& name, const std::function<bool()>& overwrite) {
    // Cleared so lastError reports only this call.
    lastError_.clear();
    // The trimmed name is stored: " Warm " and "Warm" are one preset.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        lastError_ = resources::EffectStr(resources::IDS_FX_PRESET_NAME_MISSING);
        return E_INVALIDARG;
    }
    if (!effect_ || !store_)
        return E_UNEXPECTED;
    const QString key = PresetKey(clsid_);
    // An existing name with no callback, or one answering false, leaves the old state and answers
    // S_FALSE.
    if (store_->value(key, trimmed) && !(overwrite && overwrite()))
        return S_FALSE;
    const HRESULT hr = SaveEffectState(*store_, key, trimmed, *effect_);
    // A German fallback when the store gives no reason.
    if (FAILED(hr))
        lastError_ = store_->lastError().isEmpty()
                         ? QStringLiteral("Die Voreinstellung konnte nicht gespeichert werden.")
                         : store_->lastError();
    return hr;
}

HRESULT CEffectPresets::RemoveUserPreset(const QString& name) {
    if (name.isEmpty() || !store_)
        return E_INVALIDARG;
    // Not trimmed: the name must match the stored one exactly.
    return RemoveState(*store_, PresetKey(clsid_), name);
}

HRESULT CEffectPresets::RestoreLastSettings() {
    if (!effect_ || !store_)
        return E_UNEXPECTED;
    const QString key = LastSettingsKey(clsid_);
    // Checked first so missing settings answer S_FALSE rather than LoadEffectState's
    // E_FILE_NOT_FOUND.
    if (!store_->value(key, kLastSettingsValue))
        return S_FALSE;
    return LoadEffectState(*store_, key, kLastSettingsValue, *effect_);
}

HRESULT CEffectPresets::SaveLastSettings() {
    if (!effect_ || !store_)
        return E_UNEXPECTED;
    // Each save replaces the value; StoreState removes the file the old one named.
    return SaveEffectState(*store_, LastSettingsKey(clsid_), kLastSettingsValue, *effect_);
}

} // namespace zevlo::edit
