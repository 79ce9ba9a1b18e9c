#pragma once
// Small edits of a graph that handlers and devices share: creating a filter
// with the interface it is configured through, finding pins, putting a
// filter in front of a connected input pin.

#include "mediagraph/Interfaces.h"

namespace zevlo {

// A filter's first pin of a direction (E_FAIL when it has none) or its pin
// of a name (VFW_E_NOT_FOUND).
HRESULT FindFirstPin(const FilterPtr& filter, PinDirection dir, PinPtr& out);
HRESULT FindPinByName(const FilterPtr& filter, const std::string& name, PinPtr& out);

// Creates a filter of clsid and the interface I it is configured through;
// E_NOINTERFACE when the filter has none.
template <class I>
HRESULT CreateFilterWith(const Guid& clsid, FilterPtr& filter, std::shared_ptr<I>& iface) {
    iface.reset();
    HRESULT hr = CoCreateInstance(clsid, filter);
    if (FAILED(hr))
        return hr;
    iface = query<I>(filter);
    return iface ? S_OK : E_NOINTERFACE;
}

// Puts a filter in front of a connected input pin: the pin's upstream peer
// feeds the filter's first input, the filter's first output feeds the pin.
// The filter joins the graph under name; the pins connect intelligently, or
// with direct as they are. On a failed connection both ends are left
// unconnected.
HRESULT InsertFilterBefore(const std::shared_ptr<IGraphBuilder>& graph, const FilterPtr& filter,
                           const PinPtr& pin, const std::string& name = {}, bool direct = false);

} // namespace zevlo
