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
    // Puts filters of the registry behind `out` (a demultiplexer, then a
    // decoder, say) until an output of `majortype` carries uncompressed
    // data, and answers that pin. Other outputs of the filters added stay
    // free (the sound of a movie). VFW_E_CANNOT_CONNECT when nothing fits.
    HRESULT decode(const PinPtr& out, const Guid& majortype, PinPtr& decoded);

private:
    HRESULT connectVia(const PinPtr& out, const PinPtr& in, int depth);
    HRESULT decodeVia(const PinPtr& out, const Guid& majortype, PinPtr& decoded, int depth);
    // The candidate made, added and joined behind `out`; null when it does not fit.
    FilterPtr addBehind(const Guid& clsid, const PinPtr& out);
    std::vector<Guid> candidatesFor(const PinPtr& out) const;

    IGraphBuilder& graph_;
};

} // namespace zevlo
