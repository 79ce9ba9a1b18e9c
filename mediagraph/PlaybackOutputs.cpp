/*
 * Keeps one process-wide picture-output factory behind a mutex. CreateVideoOutput copies the
 * factory under the lock and calls it outside the lock, and returns null when none is installed.
 */
#include "mediagraph/PlaybackOutputs.h"

#include <mutex>

namespace zevlo {

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
VideoOutputFactory& factory() {
    static VideoOutputFactory f;
    return f;
}
} // namespace

void SetVideoOutputFactory(VideoOutputFactory f) {
    std::lock_guard lock(factoryMutex());
    factory() = std::move(f);
}

std::unique_ptr<IVideoOutput> CreateVideoOutput() {
    VideoOutputFactory f;
    {
        std::lock_guard lock(factoryMutex());
        f = factory();
    }
    return f ? f() : nullptr;
}

} // namespace zevlo
