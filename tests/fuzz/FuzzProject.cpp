// The project file reader on any bytes: it must not crash or allocate
// beyond the input, and what it reads must be written back so that it
// reads the same again.

#include "cutbay/doc/ProjectFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zevlo;
    const auto read = cutbay::ReadProject(data, size);
    Require(read.project.has_value() != !read.error.empty(),
            "a file is either read or refused with a reason");
    if (!read.project)
        return 0;
    Require(read.project->tracks.size() == cutbay::kProjectTrackCount, "seven tracks");
    const auto written = cutbay::WriteProject(*read.project);
    const auto again = cutbay::ReadProject(written.data(), written.size());
    Require(again.project.has_value(), "a written project reads back");
    Require(cutbay::WriteProject(*again.project) == written,
            "a project read back is written the same again");
    return 0;
}
