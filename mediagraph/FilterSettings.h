#pragma once
// IFilterSettings for our filters: values are set, then applied by Commit.
// Every call is recorded in order so that what a caller sent can be read back.

#include "mediagraph/Interfaces.h"

#include <map>
#include <mutex>
#include <optional>

namespace zevlo {

struct SettingsCall {
    enum Kind { Set, Reset, Commit } kind;
    Guid key;
    Variant value;
    bool operator==(const SettingsCall&) const = default;
};

class CFilterSettings : public IFilterSettings {
public:
    HRESULT SetValue(const Guid& key, const Variant& value) override;
    HRESULT ResetDefaults() override;
    HRESULT Commit(Variant* result) override;

    std::vector<SettingsCall> settingsLog() const;
    // The committed value of a key.
    std::optional<Variant> setting(const Guid& key) const;
    std::int64_t settingOr(const Guid& key, std::int64_t fallback) const;

protected:
    // Which keys the filter knows; others are refused with E_INVALIDARG.
    virtual bool knowsKey(const Guid& key) const = 0;

private:
    mutable std::mutex settingsMutex_;
    std::map<Guid, Variant> pending_, committed_;
    std::vector<SettingsCall> log_;
};

} // namespace zevlo
