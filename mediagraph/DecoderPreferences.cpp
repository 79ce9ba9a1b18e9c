/*
 * Keeps one table for the whole process, from media subtype to preferred decoder class, behind one
 * mutex, so every CDecoderPreferences object reads and writes the same entries.
 */
#include "DecoderPreferences.h"

namespace zevlo {

namespace {
std::mutex g_mutex;
std::unordered_map<Guid, Guid> g_preferred;
} // namespace

HRESULT CDecoderPreferences::SetPreferredClsid(const Guid& subtype, const Guid* clsid) {
    std::lock_guard lock(g_mutex);
    if (clsid)
        g_preferred[subtype] = *clsid;
    else
        g_preferred.erase(subtype);
    return S_OK;
}

HRESULT CDecoderPreferences::GetPreferredClsid(const Guid& subtype, Guid& clsid) const {
    std::lock_guard lock(g_mutex);
    auto it = g_preferred.find(subtype);
    // An unknown subtype gives a default-constructed Guid together with S_FALSE.
    clsid = it == g_preferred.end() ? Guid{} : it->second;
    return it == g_preferred.end() ? S_FALSE : S_OK;
}

void CDecoderPreferences::ClearAll() {
    std::lock_guard lock(g_mutex);
    g_preferred.clear();
}

} // namespace zevlo
