/*
 * Opens a container for reading and probes its streams, optionally through the caller's I/O and
 * interrupt callback. input is reset first and assigned only after both steps succeed, so on any
 * failure it stays empty.
 */
#include "OpenInput.h"

namespace zevlo {

HRESULT OpenInput(const std::string& path, AVIOContext* io, const AVIOInterruptCB* interrupt,
                  ff::InputPtr& input, std::string* reason) {
    input.reset();
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return E_OUTOFMEMORY;
    if (io) {
        raw->pb = io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    if (interrupt)
        raw->interrupt_callback = *interrupt;
    // On failure FFmpeg frees the context; an I/O of ours stays ours.
    int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        if (reason)
            *reason = ff::ErrorText(ret);
        return ret == AVERROR(ENOENT) ? E_FILE_NOT_FOUND : VFW_E_UNKNOWN_FILE_TYPE;
    }
    // From here the wrapper owns the context, so a failed stream probe frees it on return.
    ff::InputPtr opened(raw);
    ret = avformat_find_stream_info(opened.get(), nullptr);
    if (ret < 0) {
        if (reason)
            *reason = ff::ErrorText(ret);
        return VFW_E_INVALID_FILE_FORMAT;
    }
    input = std::move(opened);
    return S_OK;
}

} // namespace zevlo
