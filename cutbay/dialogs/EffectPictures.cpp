/*
 * Draws the effect and transition pictures with QPainter instead of loading them. DrawEffect
 * paints one of four effect icons into any rectangle, EffectPicture puts one into a transparent
 * 32x32 image, and EffectPictureStrip lays the four side by side. TransitionPicture paints either
 * a diagonal cross-fade or, for a wipe code, samples the library's wipe mask once per pixel. It
 * keeps each (code, size) result in a process-wide cache guarded by a mutex.
 */
#include "EffectPictures.h"

#include "editlib/Transitions.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace zevlo::cutbay {

namespace {

// Outgoing clip light, incoming clip dark blue, ink for outlines; the effect icons and the
// transition pictures share these colours.
const QColor kOutgoing(236, 236, 228);
const QColor kIncoming(38, 84, 160);
const QColor kInk(40, 40, 40);

// Every position is a fraction of r's width and height, so the picture scales to any rectangle;
// any index above 2 reaches the default drawing.
void DrawEffect(QPainter& p, int index, QRectF r) {
    p.setRenderHint(QPainter::Antialiasing);
    const double w = r.width(), h = r.height();
    const QPointF o = r.topLeft();
    switch (index) {
    case 0: { // Echo: a bar and its fading repeats
        // Four bars step right by 0.22 of the width, each 0.18 of the height shorter and 0.22 more
        // transparent, so the last bar is 0.26 high at alpha 0.34.
        for (int i = 0; i < 4; ++i) {
            const double hh = h * (0.8 - 0.18 * i);
            QColor c = kIncoming;
            c.setAlphaF(1.0 - 0.22 * i);
            p.fillRect(QRectF(o.x() + w * (0.1 + 0.22 * i), o.y() + (h - hh) / 2, w * 0.12, hh), c);
        }
        break;
    }
    case 1: { // Hall: a decaying curve filling a room
        QPainterPath path(QPointF(o.x() + w * 0.1, o.y() + h * 0.9));
        // 41 points of a sine damped by exp(-3t): at the right edge the swing is about 5% of its
        // size at the start.
        for (int i = 0; i <= 40; ++i) {
            const double t = i / 40.0;
            const double env = std::exp(-3.0 * t);
            path.lineTo(o.x() + w * (0.1 + 0.8 * t),
                        o.y() + h * (0.5 - 0.4 * env * std::sin(t * 40)));
        }
        p.setPen(QPen(kIncoming, 2));
        p.drawPath(path);
        p.setPen(QPen(kInk, 1));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        break;
    }
    case 2: { // Equalizer: ten sliders
        for (int i = 0; i < 6; ++i) {
            const double x = o.x() + w * (0.12 + 0.15 * i);
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(x + 1.5, o.y() + h * 0.1), QPointF(x + 1.5, o.y() + h * 0.9));
            // The knob height follows the sine of the index, so it always stays between 0.2 and
            // 0.8 of the height.
            const double level = 0.5 + 0.3 * std::sin(i * 1.3);
            p.fillRect(QRectF(x - 1, o.y() + h * level - 2, 5, 4), kIncoming);
        }
        break;
    }
    default: { // Optimierung: a star of sparkle over a wave
        QPainterPath wave(QPointF(o.x() + w * 0.05, o.y() + h * 0.7));
        for (int i = 0; i <= 30; ++i)
            wave.lineTo(o.x() + w * (0.05 + 0.9 * i / 30.0),
                        o.y() + h * (0.7 - 0.12 * std::sin(i * 0.6)));
        p.setPen(QPen(kIncoming, 2));
        p.drawPath(wave);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // The angle starts straight up and advances by a tenth of a turn; alternating outer
            // radius 0.22w and inner radius 0.08w give a five-pointed star.
            const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            const double rr = (i % 2 ? 0.08 : 0.22) * w;
            star << QPointF(o.x() + w * 0.6 + rr * std::cos(a), o.y() + h * 0.3 + rr * std::sin(a));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 170, 30));
        p.drawPolygon(star);
        break;
    }
    }
}

} // namespace

QImage EffectPicture(int index) {
    // Outside 0..3 the result is a null image, so callers can tell an unknown index from a real
    // picture.
    if (index < 0 || index > 3)
        return {};
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawEffect(p, index, QRectF(0, 0, 32, 32));
    return img;
}

QImage EffectPictureStrip() {
    QImage strip(32 * 4, 32, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    // Picture i is drawn at x = 32 * i, in catalogue order.
    for (int i = 0; i < 4; ++i)
        p.drawImage(32 * i, 0, EffectPicture(i));
    return strip;
}

QImage TransitionPicture(int code, int size) {
    // Only the cross-fade (0) and wipe codes are drawn; a size of zero or less is refused before
    // anything is allocated.
    if (size <= 0 || (code != 0 && !edit::IsWipePattern(code)))
        return {};
    // Drawn once per process: the dialog shows them all each time it opens.
    static std::mutex mutex;
    // Keyed by (code, size). The lock is not held while drawing, so two threads may draw the same
    // pair; emplace then keeps whichever image arrives first.
    static std::map<std::pair<int, int>, QImage> drawn;
    {
        std::lock_guard lock(mutex);
        if (auto it = drawn.find({code, size}); it != drawn.end())
            return it->second;
    }
    QImage img(size, size, QImage::Format_RGB32);
    if (code == 0) {
        // The cross-fade: the one colour running into the other.
        for (int y = 0; y < size; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < size; ++x) {
                // t runs diagonally from 0 at the top-left to 1 at the bottom-right; at size 128
                // the pixel (63, 64) gets 127/254 = 0.5, an even mix.
                const double t = (x + y) / (2.0 * (size - 1));
                line[x] =
                    qRgb(static_cast<int>(kOutgoing.red() * (1 - t) + kIncoming.red() * t),
                         static_cast<int>(kOutgoing.green() * (1 - t) + kIncoming.green() * t),
                         static_cast<int>(kOutgoing.blue() * (1 - t) + kIncoming.blue() * t));
            }
        }
    } else {
        for (int y = 0; y < size; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < size; ++x) {
                // The mask is sampled at each pixel's centre in 0..1 coordinates, so at size 128
                // pixel (0, 0) is asked about the point (0.0039, 0.0039).
                const double v = edit::WipeValue(code, (x + 0.5) / size, (y + 0.5) / size, 1.0);
                // A mask value below 0.5 shows the incoming clip, anything else the outgoing one.
                line[x] = (v < 0.5 ? kIncoming : kOutgoing).rgb();
            }
        }
    }
    {
        // The painter lives in its own block, so painting has ended before the image is copied
        // into the cache and returned.
        QPainter p(&img);
        p.setPen(QPen(kInk, 1));
        p.drawRect(0, 0, size - 1, size - 1);
    }
    std::lock_guard lock(mutex);
    drawn.emplace(std::make_pair(code, size), img);
    return img;
}

} // namespace zevlo::cutbay
