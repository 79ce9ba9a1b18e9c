/*
 * Holds a filter's settings in two maps. SetValue stages values as pending, Commit copies them
 * into the committed map that setting and settingOr read, and ResetDefaults empties both maps.
 * Every call is logged in order, refused ones too, under one mutex.
 */
#include "FilterSettings.h"

namespace zevlo {

std::int64_t Variant::asInt() const {
    switch (vt) {
    case VT_I4:
        return i4;
    case VT_UI4:
        return static_cast<std::int32_t>(ui4); // the stored pattern, so -2997 stays -2997
    case VT_R8:
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(r8);
    default:
        return 0;
    }
}

double Variant::asDouble() const {
    return vt == VT_R8 ? r8 : static_cast<double>(asInt());
}

HRESULT CFilterSettings::SetValue(const Guid& key, const Variant& value) {
    std::lock_guard lock(settingsMutex_);
    log_.push_back({SettingsCall::Set, key, value});
    // The call is logged before this check, so a refused key or an empty value still shows up in
    // settingsLog.
    if (!knowsKey(key) || value.vt == VT_EMPTY)
        return E_INVALIDARG;
    pending_[key] = value;
    return S_OK;
}

HRESULT CFilterSettings::ResetDefaults() {
    std::lock_guard lock(settingsMutex_);
    log_.push_back({SettingsCall::Reset, {}, {}});
    pending_.clear();
    committed_.clear();
    return S_OK;
}

HRESULT CFilterSettings::Commit(Variant* result) {
    std::lock_guard lock(settingsMutex_);
    log_.push_back({SettingsCall::Commit, {}, {}});
    // A pending value replaces an earlier committed one for the same key. Committed keys with
    // nothing pending keep their value.
    for (const auto& [k, v] : pending_)
        committed_[k] = v;
    pending_.clear();
    if (result)
        *result = Variant::I4(0);
    return S_OK;
}

std::vector<SettingsCall> CFilterSettings::settingsLog() const {
    std::lock_guard lock(settingsMutex_);
    return log_;
}

std::optional<Variant> CFilterSettings::setting(const Guid& key) const {
    std::lock_guard lock(settingsMutex_);
    auto it = committed_.find(key);
    if (it == committed_.end())
        return std::nullopt;
    return it->second;
}

// Takes no lock itself, because setting already locks the non-recursive mutex.
std::int64_t CFilterSettings::settingOr(const Guid& key, std::int64_t fallback) const {
    auto v = setting(key);
    return v ? v->asInt() : fallback;
}

} // namespace zevlo
