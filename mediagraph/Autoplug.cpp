/*
 * Builds filter chains from the registry. candidatesFor orders the class ids to try, and addBehind
 * makes one of them, checks that its first free input accepts a type on offer, adds it to the
 * graph and joins it behind the output. connectVia and decodeVia recurse through each new filter's
 * free outputs to a depth of three. A filter whose outputs lead nowhere is removed from the graph
 * again before the next candidate is tried.
 */
#include "Autoplug.h"

#include "DecoderPreferences.h"

#include <algorithm>

namespace zevlo {

HRESULT CAutoPlugger::connect(const PinPtr& out, const PinPtr& in) {
    if (!out || !in)
        return E_POINTER;
    // Depth starts at 0 and connectVia stops at 3, so a chain has at most three filters.
    return connectVia(out, in, 0);
}

std::vector<Guid> CAutoPlugger::candidatesFor(const PinPtr& out) const {
    // The preferred decoder for each offered subtype comes first, and only if it is registered,
    // and only once. Transform filters follow in the order the factory lists them, with duplicates
    // skipped.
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

FilterPtr CAutoPlugger::addBehind(const Guid& clsid, const PinPtr& out) {
    FilterPtr filter;
    if (FAILED(CoCreateInstance(clsid, filter)))
        return nullptr;
    // Skip a filter that cannot take any of the types on offer.
    PinPtr filterIn;
    // Only the first unconnected input pin is used.
    for (const auto& p : filter->pins())
        if (p->direction() == PinDirection::Input && !p->connectedTo()) {
            filterIn = p;
            break;
        }
    if (!filterIn)
        return nullptr;
    const auto outTypes = out->mediaTypes();
    // An output that lists no types is not ruled out here; connect negotiates the type.
    bool takes = outTypes.empty();
    for (const auto& mt : outTypes)
        takes = takes || SUCCEEDED(filterIn->queryAccept(mt));
    if (!takes)
        return nullptr;
    const auto info = ObjectFactory::instance().info(clsid);
    if (FAILED(graph_.AddFilter(filter, info ? info->name : std::string())))
        return nullptr;
    // Only a failed connect needs RemoveFilter; a failed AddFilter never added the filter.
    if (FAILED(out->connect(filterIn, nullptr))) {
        graph_.RemoveFilter(filter);
        return nullptr;
    }
    return filter;
}

HRESULT CAutoPlugger::connectVia(const PinPtr& out, const PinPtr& in, int depth) {
    if (depth >= 3)
        return VFW_E_CANNOT_CONNECT;
    for (const Guid& clsid : candidatesFor(out)) {
        FilterPtr filter = addBehind(clsid, out);
        if (!filter)
            continue;
        for (const auto& p : filter->pins()) {
            if (p->direction() != PinDirection::Output || p->connectedTo())
                continue;
            // Each free output is first tried directly against in, then through another filter one
            // level deeper.
            if (SUCCEEDED(p->connect(in, nullptr)) || SUCCEEDED(connectVia(p, in, depth + 1)))
                return S_OK;
        }
        graph_.RemoveFilter(filter);
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CAutoPlugger::decode(const PinPtr& out, const Guid& majortype, PinPtr& decoded) {
    // decoded is cleared first, so a failure leaves it null.
    decoded.reset();
    if (!out)
        return E_POINTER;
    return decodeVia(out, majortype, decoded, 0);
}

HRESULT CAutoPlugger::decodeVia(const PinPtr& out, const Guid& majortype, PinPtr& decoded,
                                int depth) {
    if (depth >= 3)
        return VFW_E_CANNOT_CONNECT;
    auto offers = [&majortype](const PinPtr& p, bool raw) {
        for (const auto& mt : p->mediaTypes())
            if (mt.majortype == majortype && mt.isRaw() == raw)
                return true;
        return false;
    };
    for (const Guid& clsid : candidatesFor(out)) {
        FilterPtr filter = addBehind(clsid, out);
        if (!filter)
            continue;
        std::vector<PinPtr> outputs;
        for (const auto& p : filter->pins())
            if (p->direction() == PinDirection::Output && !p->connectedTo())
                outputs.push_back(p);
        // Any raw output of the wanted major type wins at once, before any compressed output is
        // followed.
        for (const auto& p : outputs)
            if (offers(p, true)) {
                decoded = p;
                return S_OK;
            }
        // Only compressed outputs of the same major type are followed further.
        for (const auto& p : outputs)
            if (offers(p, false) && SUCCEEDED(decodeVia(p, majortype, decoded, depth + 1)))
                return S_OK;
        graph_.RemoveFilter(filter);
    }
    return VFW_E_CANNOT_CONNECT;
}

} // namespace zevlo
