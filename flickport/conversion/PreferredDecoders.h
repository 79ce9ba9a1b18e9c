#pragma once
// The decoders Flickport prefers for each kind of stream, set on the
// decoder-preference service at start.

#include "platform/HResult.h"

namespace zevlo {

// S_FALSE when the service is not there (nothing is set then).
HRESULT SetPreferredDecoders();

} // namespace zevlo
