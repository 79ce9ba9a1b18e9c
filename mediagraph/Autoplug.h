#pragma once
// Intelligent connect: joins an output pin to an input pin through filters
// of the registry (decoders, converters), the decoder chosen by the
// preference service for the subtype first, then by merit.

#include "mediagraph/Interfaces.h"

namespace zevlo {

class CAutoPlugger {
public:
    // Filters it tries are added to and, when they do not fit, removed from
    // `graph` again.
    explicit CAutoPlugger(IGraphBuilder& graph) : graph_(graph) {}
    // VFW_E_CANNOT_CONNECT when no chain of at most three filters fits.
    HRESULT connect(const PinPtr& out, const PinPtr& in);

private:
    HRESULT connectVia(const PinPtr& out, const PinPtr& in, int depth);
    std::vector<Guid> candidatesFor(const PinPtr& out) const;

    IGraphBuilder& graph_;
};

} // namespace zevlo
