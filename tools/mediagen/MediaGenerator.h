#pragma once
// The sample-media generator, usable as a library by tests and benchmarks.

#include <string>

namespace zevlo::tools {

struct GeneratorOptions {
    std::string output;
    std::string container; // empty: from the extension
    std::string vcodec;    // empty: default for the container
    std::string acodec;    // empty: default for the container
    int width = 320;
    int height = 240;
    int rateNum = 25;
    int rateDen = 1;
    double duration = 2.0;
    int channels = 2;
    int sampleRate = 48000;
    int videoKbps = 1000;
    int audioKbps = 128;
    double toneHz = 440.0;
    bool quiet = false;
};

bool ParseGeneratorArgs(int argc, char** argv, GeneratorOptions& opt, std::string& error);
bool GenerateMedia(GeneratorOptions opt, std::string& error);

} // namespace zevlo::tools
