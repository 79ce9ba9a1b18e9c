#pragma once
// The project file (".vid"): the seven tracks with their properties and
// clips, little-endian, without header or version. Strings carry a length
// prefix: one byte below 255; else 0xFF and a 16-bit length below 0xFFFE;
// else 0xFF, 0xFFFF and a 32-bit length; then the UTF-8 bytes. The reader
// also takes the wide form (0xFF, 0xFFFE, then a length prefix counted in
// UTF-16 units and the UTF-16 text).
//
// Reading and writing work on plain data so that a damaged or hostile file
// is refused before anything of the open project is touched.

#include "platform/Guid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zevlo::cutbay {

struct ProjectClip {
    std::string path;
    std::int64_t start = 0; // on the timeline, 100-ns units
    std::int64_t stop = 0;
    std::int64_t mediaStart = 0; // within the source
    std::int64_t mediaStop = 0;
    std::int32_t transition = 0;
    bool operator==(const ProjectClip&) const = default;
};

struct ProjectTrack {
    Guid type;
    // The effect chain as stored, its own length in its first 4 bytes;
    // nothing when the track has none.
    std::optional<std::vector<std::uint8_t>> effects;
    float level = 1.0f;
    std::int32_t height = 0;
    std::string name;
    std::vector<ProjectClip> clips;
    bool operator==(const ProjectTrack&) const = default;
};

struct Project {
    std::vector<ProjectTrack> tracks;
    bool operator==(const Project&) const = default;
};

inline constexpr int kProjectTrackCount = 7;

// Why a file was refused (German, for the user), empty when it was read.
struct ReadResult {
    std::optional<Project> project;
    std::string error;
};
ReadResult ReadProject(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> WriteProject(const Project& project);

// The archive string forms, exposed for tests.
void WriteArchiveString(std::vector<std::uint8_t>& out, const std::string& text);

} // namespace zevlo::cutbay
