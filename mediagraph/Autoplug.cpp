#include "Autoplug.h"

#include "DecoderPreferences.h"

#include <algorithm>

namespace zevlo {

HRESULT CAutoPlugger::connect(const PinPtr& out, const PinPtr& in) {
    if (!out || !in)
        return E_POINTER;
    return connectVia(out, in, 0);
}

std::vector<Guid> CAutoPlugger::candidatesFor(const PinPtr& out) const {
    std::vector<Guid> result;
    CDecoderPreferences prefs;
    for (const auto& mt : out->mediaTypes()) {
        Guid preferred;
        if (prefs.GetPreferredClsid(mt.subtype, preferred) == S_OK &&
            ObjectFactory::instance().isRegistered(preferred) &&
            std::find(result.begin(), result.end(), preferred) == result.end())
            result.push_back(preferred);
    }
    for (const auto& info : ObjectFactory::instance().classesInCategory(CATEGORY_Transform)) {
        if (info.merit <= MERIT_DO_NOT_USE)
            continue; // only ever added by name
        if (std::find(result.begin(), result.end(), info.clsid) == result.end())
            result.push_back(info.clsid);
    }
    return result;
}

HRESULT CAutoPlugger::connectVia(const PinPtr& out, const PinPtr& in, int depth) {
    if (depth >= 3)
        return VFW_E_CANNOT_CONNECT;
    const auto outTypes = out->mediaTypes();
    for (const Guid& clsid : candidatesFor(out)) {
        FilterPtr filter;
        if (FAILED(CoCreateInstance(clsid, filter)))
            continue;
        // Skip a filter that cannot take any of the types on offer.
        PinPtr filterIn;
        for (const auto& p : filter->pins())
            if (p->direction() == PinDirection::Input && !p->connectedTo()) {
                filterIn = p;
                break;
            }
        if (!filterIn)
            continue;
        bool takes = outTypes.empty();
        for (const auto& mt : outTypes)
            takes = takes || SUCCEEDED(filterIn->queryAccept(mt));
        if (!takes)
            continue;
        const auto info = ObjectFactory::instance().info(clsid);
        if (FAILED(graph_.AddFilter(filter, info ? info->name : std::string())))
            continue;
        if (SUCCEEDED(out->connect(filterIn, nullptr))) {
            for (const auto& p : filter->pins()) {
                if (p->direction() != PinDirection::Output || p->connectedTo())
                    continue;
                if (SUCCEEDED(p->connect(in, nullptr)) || SUCCEEDED(connectVia(p, in, depth + 1)))
                    return S_OK;
            }
        }
        graph_.RemoveFilter(filter);
    }
    return VFW_E_CANNOT_CONNECT;
}

} // namespace zevlo
