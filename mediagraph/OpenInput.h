#pragma once
// Opening a container for reading, shared by the demultiplexer and the
// media information.

#include "mediagraph/FFmpeg.h"
#include "platform/HResult.h"

#include <string>

namespace zevlo {

// Opens path (with io, FFmpeg reads through that I/O of ours and path only
// names the input) and reads its stream information. interrupt, when given,
// ends FFmpeg's waits. E_FILE_NOT_FOUND, VFW_E_UNKNOWN_FILE_TYPE (not opened)
// or VFW_E_INVALID_FILE_FORMAT (no stream information) on failure, with
// FFmpeg's reason in reason when asked for.
HRESULT OpenInput(const std::string& path, AVIOContext* io, const AVIOInterruptCB* interrupt,
                  ff::InputPtr& input, std::string* reason = nullptr);

} // namespace zevlo
