/*
 * Turns a media file into a picture. ReadThumbnail asks the media info for a bitmap frame from the
 * middle of the movie, and ImageFromDib unpacks that bitmap into a QImage. Any failing step gives
 * a null image.
 */
#include "mediagraph/ui/Thumbnail.h"

#include "mediagraph/MediaInfo.h"

#include <cstdlib>
#include <cstring>

namespace zevlo {

QImage ImageFromDib(const std::vector<std::uint8_t>& dib) {
    if (dib.size() < 40)
        return {};
    auto i32 = [&dib](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, dib.data() + at, 4);
        return v;
    };
    const int w = i32(4), h = i32(8);
    const int bits = dib[14] | (dib[15] << 8);
    if (w <= 0 || h == 0 || bits != 24 || w > 4096 || std::abs(h) > 4096)
        return {};
    const int rows = std::abs(h);
    // Rows are padded to four bytes: a width of 5 gives 15 bytes, and (15 + 3) & ~3 = 16.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t(3);
    if (dib.size() < 40 + stride * static_cast<std::size_t>(rows))
        return {};
    QImage image(w, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        // A positive height stores rows bottom up, so image row 0 comes from the last stored row;
        // a negative height keeps the order.
        const int src = h > 0 ? rows - 1 - y : y;
        const std::uint8_t* line = dib.data() + 40 + stride * static_cast<std::size_t>(src);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = qRgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
    }
    return image;
}

QImage ReadThumbnail(const QString& path, int width, int height) {
    CMediaInfo info;
    if (FAILED(info.Open(path.toStdString())))
        return {};
    bool video = false;
    if (FAILED(info.HasVideo(video)) || !video)
        return {};
    double duration = 0;
    info.GetDuration(duration);
    std::vector<std::uint8_t> dib;
    if (FAILED(info.GetFrame(duration / 2, width, height, dib)))
        return {};
    return ImageFromDib(dib);
}

} // namespace zevlo
