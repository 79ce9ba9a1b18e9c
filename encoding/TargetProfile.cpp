/*
 * A profile builds its display name from a string id and keeps its own copies of the settings and
 * extra bytes.
 */
#include "TargetProfile.h"

#include "platform/StringTable.h"

#include <cstring>

namespace zevlo {

CTargetProfile::CTargetProfile(int nameId, const VideoSettings* video, const AudioSettings* audio,
                               const void* extra, std::size_t extraSize)
    : nameId_(nameId), name_(LoadStr(nameId)) {
    if (video)
        video_ = *video;
    if (audio)
        audio_ = *audio;
    // A null block or a size of 0 leaves it empty, so extraData() gives nullptr.
    if (extra && extraSize > 0) {
        extra_.resize(extraSize);
        std::memcpy(extra_.data(), extra, extraSize);
    }
}

} // namespace zevlo
