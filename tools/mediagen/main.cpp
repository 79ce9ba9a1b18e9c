// mediagen: writes test and benchmark media. Colour bars with a moving
// white mark, and a sine tone, in any size, rate, length, codec and
// container that FFmpeg's encoders and muxers support.
//
//   mediagen [options] OUTPUT
//     --container avi|mp4|mov|mpegps|mpegts|flv|3gp|asf|wav|mp3|m4a|ac3|mp2|aac|wma|flac|ogg|opus
//                         (default: from the extension of OUTPUT)
//     --vcodec mpeg4|h264|mpeg2|wmv2|flv1|none (default mpeg4, none for audio containers)
//     --acodec aac|ac3|mp3|mp2|pcm|wma2|flac|vorbis|opus|none   (default: the container's usual one)
//     --size WxH          (default 320x240)
//     --rate N or N/D     (default 25)
//     --duration SECONDS  (default 2)
//     --channels N        (default 2)
//     --sample-rate HZ    (default 48000)
//     --vbitrate KBITS    (default 1000)   --abitrate KBITS (default 128)
//     --tone HZ           (default 440)
//     --counter           the frame number as a bar code across the top
//     --clicks            a click at each whole second (the tone quieter)
//     --quiet
//   An OUTPUT ending in ".cue" is an audio CD image (CUE sheet and BIN file
//   of raw sectors): --cd-tracks N tracks (default 3) of --duration seconds
//   each, tones rising from --tone.
//
// Exit code 0 on success, 1 on bad options, 2 when FFmpeg refuses the
// combination or the file cannot be written; the reason goes to stderr.

#include "CdImage.h"
#include "MediaGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
const char kUsage[] =
    "Aufruf: mediagen [Optionen] AUSGABEDATEI\n"
    "Schreibt Test- und Messdateien: Farbbalken mit wanderndem Strich und einen Sinuston.\n"
    "  --container avi|mp4|mov|mpegps|mpegts|flv|3gp|asf|wav|mp3|m4a|ac3|mp2|aac|wma|flac|ogg|opus\n"
    "                      (Vorgabe: nach der Endung der Ausgabedatei)\n"
    "  --vcodec mpeg4|h264|mpeg2|wmv2|flv1|none   (Vorgabe mpeg4; none bei Tonformaten)\n"
    "  --acodec aac|ac3|mp3|mp2|pcm|wma2|flac|vorbis|opus|none     (Vorgabe: die übliche des Containers)\n"
    "  --size BxH          (Vorgabe 320x240)\n"
    "  --rate N oder N/D   (Vorgabe 25)\n"
    "  --duration SEKUNDEN (Vorgabe 2)\n"
    "  --channels N        (Vorgabe 2)\n"
    "  --sample-rate HZ    (Vorgabe 48000)\n"
    "  --vbitrate KBIT     (Vorgabe 1000)   --abitrate KBIT (Vorgabe 128)\n"
    "  --tone HZ           (Vorgabe 440)\n"
    "  --counter           die Bildnummer als Strichcode oben im Bild\n"
    "  --clicks            ein Klick zu jeder vollen Sekunde (der Ton leiser)\n"
    "  --quiet             keine Erfolgsmeldung\n"
    "Endet die Ausgabedatei auf .cue, entsteht ein Audio-CD-Abbild (CUE/BIN):\n"
    "  --cd-tracks N       (Vorgabe 3) Spuren zu je --duration Sekunden, Töne ab --tone\n"
    "  --help              diese Hilfe\n"
    "Rückgabe: 0 geschrieben, 1 falsche Optionen, 2 FFmpeg lehnt ab oder Schreibfehler.\n";
} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // The CD image's own option; the others are the generator's.
    int cdTracks = 3;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cd-tracks") == 0 && i + 1 < argc) {
            cdTracks = std::atoi(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    zevlo::tools::GeneratorOptions opt;
    std::string error;
    if (!zevlo::tools::ParseGeneratorArgs(static_cast<int>(args.size()), args.data(), opt, error)) {
        std::fprintf(stderr, "mediagen: %s\n\n%s", error.c_str(), kUsage);
        return 1;
    }
    const std::string& out = opt.output;
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".cue") == 0) {
        zevlo::tools::CdImageOptions cd;
        cd.cuePath = out;
        for (int i = 0; i < cdTracks; ++i)
            cd.tracks.push_back(
                {zevlo::tools::SecondsToSectors(opt.duration), opt.toneHz * (1.0 + 0.25 * i)});
        if (!zevlo::tools::GenerateCdImage(cd, error)) {
            std::fprintf(stderr, "mediagen: %s\n", error.c_str());
            return 2;
        }
    } else if (!zevlo::tools::GenerateMedia(opt, error)) {
        std::fprintf(stderr, "mediagen: %s\n", error.c_str());
        return 2;
    }
    if (!opt.quiet)
        std::printf("mediagen: wrote %s\n", opt.output.c_str());
    return 0;
}
