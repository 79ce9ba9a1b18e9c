#pragma once
// Still pictures for tests and benchmarks: one colour, or a colour over a
// busy pattern (closer to a photo's work for a decoder), written as PNG,
// JPEG or BMP by the file's extension.

#include <string>

namespace zevlo::tools {

struct PictureOptions {
    std::string output;
    int width = 640;
    int height = 480;
    int red = 255, green = 0, blue = 0;
    bool pattern = false;
    int jpegQuality = 3; // FFmpeg's qscale: 2 best .. 31 worst
};

bool GeneratePicture(const PictureOptions& opt, std::string& error);

} // namespace zevlo::tools
