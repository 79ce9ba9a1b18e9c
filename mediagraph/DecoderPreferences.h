#pragma once
// The decoder-preference service: for a media subtype, the decoder class that
// intelligent connect tries before all others.

#include "mediagraph/Interfaces.h"

#include <mutex>
#include <optional>
#include <unordered_map>

namespace zevlo {

inline constexpr Guid CLSID_DecoderPreferences = "{8670C736-F614-427B-8ADA-BBADC587194B}"_guid;
inline constexpr Guid IID_IDecoderPreferences = "{0E26A181-F40C-4635-8786-976284B52981}"_guid;

class IDecoderPreferences : public virtual IUnknown {
public:
    virtual HRESULT SetPreferredClsid(const Guid& subtype, const Guid* clsid) = 0;
    virtual HRESULT GetPreferredClsid(const Guid& subtype, Guid& clsid) const = 0;
};

// One table for the process: the service objects created by class
// identifier all share it, as the system-wide service does.
class CDecoderPreferences final : public IDecoderPreferences {
public:
    // clsid nullptr removes the preference.
    HRESULT SetPreferredClsid(const Guid& subtype, const Guid* clsid) override;
    // S_FALSE (and a null clsid) when nothing is preferred.
    HRESULT GetPreferredClsid(const Guid& subtype, Guid& clsid) const override;
    static void ClearAll();
};

} // namespace zevlo
