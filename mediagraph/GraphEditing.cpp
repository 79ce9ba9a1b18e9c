/*
 * Finds a filter's pins by direction or by name through one shared scan, and splices a filter in
 * front of a connected input pin. InsertFilterBefore first finds the new filter's pins, then
 * breaks the old link at both ends and adds the filter. It then connects the upstream peer to the
 * filter's input and the filter's output to the pin.
 */
#include "GraphEditing.h"

namespace zevlo {

namespace {
template <class Match>
HRESULT FindPin(const FilterPtr& filter, PinPtr& out, HRESULT none, const Match& match) {
    // The result is cleared first, so the caller sees null on every failure, including a null
    // filter.
    out.reset();
    if (!filter)
        return E_POINTER;
    for (const auto& p : filter->pins())
        if (match(*p)) {
            out = p;
            return S_OK;
        }
    // The caller picks this code, so the two lookups can report "not found" differently.
    return none;
}
} // namespace

HRESULT FindFirstPin(const FilterPtr& filter, PinDirection dir, PinPtr& out) {
    return FindPin(filter, out, E_FAIL, [&](const IPin& p) { return p.direction() == dir; });
}

HRESULT FindPinByName(const FilterPtr& filter, const std::string& name, PinPtr& out) {
    return FindPin(filter, out, VFW_E_NOT_FOUND, [&](const IPin& p) { return p.name() == name; });
}

HRESULT InsertFilterBefore(const std::shared_ptr<IGraphBuilder>& graph, const FilterPtr& filter,
                           const PinPtr& pin, const std::string& name, bool direct) {
    if (!graph || !filter || !pin)
        return E_POINTER;
    PinPtr upstream = pin->connectedTo();
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    PinPtr in, out;
    HRESULT hr = FindFirstPin(filter, PinDirection::Input, in);
    if (SUCCEEDED(hr))
        hr = FindFirstPin(filter, PinDirection::Output, out);
    // The pins are looked up before anything is disconnected, so a filter lacking an input or
    // output pin leaves the graph unchanged.
    if (SUCCEEDED(hr))
        hr = graph->Disconnect(upstream);
    if (SUCCEEDED(hr))
        hr = graph->Disconnect(pin);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(filter, name);
    if (FAILED(hr))
        return hr;
    hr = direct ? graph->ConnectDirect(upstream, in, nullptr) : graph->Connect(upstream, in);
    if (SUCCEEDED(hr))
        hr = direct ? graph->ConnectDirect(out, pin, nullptr) : graph->Connect(out, pin);
    // Either connection failing leaves both original pins unconnected, while the filter added
    // above stays in the graph.
    if (FAILED(hr)) {
        graph->Disconnect(upstream);
        graph->Disconnect(pin);
        return hr;
    }
    return S_OK;
}

} // namespace zevlo
