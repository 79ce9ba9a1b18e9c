// The slideshow file reader on any bytes: it must not crash, and what it
// reads must travel through the file it writes unchanged.

#include "flickport/devices/SlideShowFile.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zevlo;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    SlideShowList list;
    ParseSlideShow(text, list);
    for (const CSlideInfo& slide : list.slides)
        fuzz::Require(slide.duration > 0 && slide.duration <= kLongestSlideSeconds,
                      "a slide read is shown for a usable time");
    // Written and read again: the same list (durations to two places).
    const QByteArray written = FormatSlideShow(list);
    SlideShowList back;
    fuzz::Require(ParseSlideShow(written, back), "the written file reads without damage");
    fuzz::Require(back.slides.size() == list.slides.size(), "every slide comes back");
    fuzz::Require(list.musicPath.contains(QLatin1Char('\r')) || back.musicPath == list.musicPath,
                  "the music comes back");
    // XML reads a carriage return in a value as a line feed; no path of a
    // picture holds one.
    for (std::size_t i = 0; i < list.slides.size(); ++i)
        if (!list.slides[i].picturePath.contains(QLatin1Char('\r')))
            fuzz::Require(back.slides[i].picturePath == list.slides[i].picturePath,
                          "the picture's path comes back");
    fuzz::Require(FormatSlideShow(back) == written, "the file is written the same again");
    return 0;
}
