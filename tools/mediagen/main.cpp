// mediagen: writes test and benchmark media. Colour bars with a moving
// white mark, and a sine tone, in any size, rate, length, codec and
// container that FFmpeg's encoders and muxers support.
//
//   mediagen [options] OUTPUT
//     --container avi|mp4|mov|mpegps|mpegts|flv|3gp|asf|wav|mp3|m4a|ac3|mp2|aac|wma
//                         (default: from the extension of OUTPUT)
//     --vcodec mpeg4|h264|mpeg2|wmv2|flv1|none (default mpeg4, none for audio containers)
//     --acodec aac|ac3|mp3|mp2|pcm|wma2|none   (default: the container's usual one)
//     --size WxH          (default 320x240)
//     --rate N or N/D     (default 25)
//     --duration SECONDS  (default 2)
//     --channels N        (default 2)
//     --sample-rate HZ    (default 48000)
//     --vbitrate KBITS    (default 1000)   --abitrate KBITS (default 128)
//     --tone HZ           (default 440)
//     --quiet
//
// Exit code 0 on success, 1 on bad options, 2 when FFmpeg refuses the
// combination or the file cannot be written; the reason goes to stderr.

#include "MediaGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    zevlo::tools::GeneratorOptions opt;
    std::string error;
    if (!zevlo::tools::ParseGeneratorArgs(argc, argv, opt, error)) {
        std::fprintf(stderr, "mediagen: %s\n", error.c_str());
        return 1;
    }
    if (!zevlo::tools::GenerateMedia(opt, error)) {
        std::fprintf(stderr, "mediagen: %s\n", error.c_str());
        return 2;
    }
    if (!opt.quiet)
        std::printf("mediagen: wrote %s\n", opt.output.c_str());
    return 0;
}
