// picgen: draws the programs' pictures, by number, as PNG files with alpha.
// One dark look (charcoal surfaces, light page areas, amber selection, blue
// progress) drawn from scratch with QPainter; nothing is taken from any
// other product. Run by the build:  picgen OUTPUT_DIR

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

// One output image: its pixel size and the function that paints it; the function receives a
// rectangle covering the whole image.
struct Picture {
    int width, height;
    Draw draw;
};

// Colours shared by several pictures; the amber and blue pairs are the two ends of vertical
// gradients.
const QColor kCharcoal(0x23, 0x26, 0x2b);
const QColor kDeep(0x12, 0x14, 0x17);
const QColor kPage(0xee, 0xf1, 0xf5);
const QColor kAmberTop(0xff, 0xe0, 0x8a);
const QColor kAmberBottom(0xf5, 0xa6, 0x23);
const QColor kBlue(0x2f, 0x80, 0xed);
const QColor kBlueLight(0x7d, 0xb9, 0xff);

// Leaves pen and brush set on the painter, so later shapes inherit them; with the default NoPen
// the shape gets no outline.
void roundedFill(QPainter& p, const QRectF& r, qreal radius, const QBrush& fill,
                 const QPen& pen = Qt::NoPen) {
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// Runs from the top to the bottom of r, not of the shape it fills; callers that pass the whole
// picture's rect spread one gradient across several shapes.
QLinearGradient vertical(const QRectF& r, QColor top, QColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// ---- device pictures (32 x 32) ---------------------------------------------

void computer(QPainter& p, const QRectF&) {
    // Draws in fixed coordinates for a 32 x 32 picture and ignores the rectangle: monitor, screen,
    // stand, foot.
    roundedFill(p, {3, 4, 26, 18}, 2.5,
                vertical({3, 4, 26, 18}, QColor(0x5a, 0x63, 0x70), QColor(0x2a, 0x2f, 0x36)),
                QPen(QColor(0x11, 0x13, 0x16), 1));
    roundedFill(p, {5.5, 6.5, 21, 13}, 1, vertical({5, 6, 21, 13}, kBlueLight, kBlue));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x44, 0x4b, 0x55));
    p.drawRect(QRectF(13, 22, 6, 4));
    roundedFill(p, {8, 25.5, 16, 3}, 1.5, QColor(0x5a, 0x63, 0x70));
}

// go chooses an upright body with one button; otherwise a wide body with buttons on both sides.
// The rectangle is ignored, which lets the splash reuse this drawing under a scale transform.
void handheld(QPainter& p, const QRectF&, bool go) {
    const QRectF body = go ? QRectF(5, 7, 22, 18) : QRectF(1.5, 9, 29, 14);
    roundedFill(p, body, go ? 3 : 7,
                vertical(body, QColor(0x4a, 0x4f, 0x58), QColor(0x15, 0x17, 0x1a)),
                QPen(QColor(0x0a, 0x0a, 0x0c), 1));
    const QRectF screen = go ? QRectF(8, 9.5, 16, 10) : QRectF(9.5, 11, 13, 10);
    roundedFill(p, screen, 1, vertical(screen, kBlueLight, kBlue));
    // The pen is still NoPen from the screen's roundedFill, so the buttons have no outline.
    p.setBrush(QColor(0xcf, 0xd5, 0xdd));
    if (go) {
        p.drawEllipse(QPointF(16, 22.5), 1.4, 1.4);
    } else {
        p.drawEllipse(QPointF(5.5, 16), 1.6, 1.6);
        p.drawEllipse(QPointF(26.5, 14.5), 1.2, 1.2);
        p.drawEllipse(QPointF(24.5, 17.5), 1.2, 1.2);
    }
}

void disc(QPainter& p, const QRectF&, bool music) {
    // The first and last stops share a colour, so there is no visible seam where the conical
    // gradient wraps around.
    QConicalGradient g(QPointF(16, 16), 30);
    g.setColorAt(0.0, QColor(0xd8, 0xdf, 0xe8));
    g.setColorAt(0.25, QColor(0xff, 0xe9, 0xa8));
    g.setColorAt(0.5, QColor(0xa9, 0xd6, 0xff));
    g.setColorAt(0.75, QColor(0xf0, 0xb8, 0xe8));
    g.setColorAt(1.0, QColor(0xd8, 0xdf, 0xe8));
    p.setPen(QPen(QColor(0x6b, 0x73, 0x80), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    // The centre hole keeps the grey outline pen set above.
    p.setBrush(QColor(0x2a, 0x2e, 0x34));
    p.drawEllipse(QPointF(16, 16), 4, 4);
    // A transparent brush draws the ring as an outline only.
    p.setBrush(Qt::transparent);
    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.drawEllipse(QPointF(16, 16), 6.5, 6.5);
    if (music) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1d, 0x4e, 0x9a));
        p.drawEllipse(QPointF(22, 25), 3, 2.3);
        p.drawRect(QRectF(24.2, 15, 1.4, 10));
        p.drawRect(QRectF(24.2, 15, 5, 1.8));
    } else {
        QFont f;
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x1d, 0x4e, 0x9a));
        // The text box spans the full 32-pixel width, so AlignCenter centres the label across the
        // lower part of the disc.
        p.drawText(QRectF(0, 20, 32, 10), Qt::AlignCenter, QStringLiteral("DVD"));
    }
}

void onlineVideo(QPainter& p, const QRectF&) {
    // The gradient's centre is up and left of the globe's centre (16,16), so the globe looks lit
    // from that side.
    QRadialGradient g(QPointF(12, 10), 18);
    g.setColorAt(0, QColor(0x9f, 0xd0, 0xff));
    g.setColorAt(1, QColor(0x1c, 0x5f, 0xc4));
    p.setPen(QPen(QColor(0x10, 0x3a, 0x7a), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(16, 16), 14, 14);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.setBrush(Qt::NoBrush);
    // The narrow ellipse and the horizontal line form a meridian and an equator.
    p.drawEllipse(QPointF(16, 16), 6, 14);
    p.drawLine(QPointF(2.5, 16), QPointF(29.5, 16));
    // The badge extends to x = 31, past the globe's lower-right edge.
    roundedFill(p, {14, 15, 17, 13}, 3, QColor(0xd9, 0x30, 0x25),
                QPen(QColor(0x7a, 0x12, 0x0c), 1));
    QPainterPath play;
    play.moveTo(20, 18);
    play.lineTo(26, 21.5);
    play.lineTo(20, 25);
    play.closeSubpath();
    p.fillPath(play, Qt::white);
}

// Each card is drawn around the origin in its own translated and rotated space. save/restore keeps
// the second card's transform from adding to the first's. The second card is drawn later, so it
// lies on top.
void slideshow(QPainter& p, const QRectF&) {
    for (int i = 0; i < 2; ++i) {
        p.save();
        p.translate(i == 0 ? 12 : 18, i == 0 ? 13 : 18);
        p.rotate(i == 0 ? -10 : 6);
        roundedFill(p, {-10, -8, 20, 16}, 1, Qt::white, QPen(QColor(0x6b, 0x73, 0x80), 1));
        const QRectF photo(-8, -6, 16, 10);
        p.fillRect(photo, vertical(photo, QColor(0x8c, 0xc8, 0xff), QColor(0x6f, 0xb3, 0x4c)));
        QPainterPath hill;
        hill.moveTo(-8, 4);
        hill.lineTo(-2, -1);
        hill.lineTo(3, 3);
        hill.lineTo(8, -2);
        hill.lineTo(8, 4);
        hill.closeSubpath();
        p.fillPath(hill, QColor(0x3d, 0x7a, 0x2b));
        p.restore();
    }
}

// ---- controls and surfaces ---------------------------------------------------

void chevron(QPainter& p, const QRectF& r, bool right) {
    // Scales with r; the arrow strokes reach 3 to 4 pixels either side of the centre, e.g. (12,12)
    // in a 24 x 24 picture.
    roundedFill(p, r.adjusted(1, 1, -1, -1), 4,
                vertical(r, QColor(0x55, 0x5c, 0x66), QColor(0x2a, 0x2e, 0x34)),
                QPen(QColor(0x0d, 0x0e, 0x10), 1));
    QPainterPath a;
    const qreal cx = r.center().x(), cy = r.center().y();
    if (right) {
        a.moveTo(cx - 3, cy - 6);
        a.lineTo(cx + 4, cy);
        a.lineTo(cx - 3, cy + 6);
    } else {
        a.moveTo(cx + 3, cy - 6);
        a.lineTo(cx - 4, cy);
        a.lineTo(cx + 3, cy + 6);
    }
    p.setPen(QPen(QColor(0xf0, 0xf3, 0xf7), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(a);
}

// The circle follows r, but the arrow's coordinates are fixed for a 48 x 48 box (x 13..37, y
// 13..35). The arc angles are in sixteenths of a degree, 20 to 160 degrees, which puts a highlight
// across the top.
void transfer(QPainter& p, const QRectF& r) {
    QRadialGradient g(QPointF(18, 14), 34);
    g.setColorAt(0, QColor(0x8d, 0xe0, 0x7a));
    g.setColorAt(1, QColor(0x23, 0x8a, 0x2f));
    p.setPen(QPen(QColor(0x12, 0x4d, 0x18), 1.5));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
    QPainterPath arrow;
    arrow.moveTo(13, 20);
    arrow.lineTo(25, 20);
    arrow.lineTo(25, 13);
    arrow.lineTo(37, 24);
    arrow.lineTo(25, 35);
    arrow.lineTo(25, 28);
    arrow.lineTo(13, 28);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::white);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(r.adjusted(6, 5, -6, -22), 20 * 16, 140 * 16);
}

// A translucent radial glow over the vertical fill; for 1024 x 768 it is centred at (512,192) with
// radius 614.4.
void background(QPainter& p, const QRectF& r) {
    p.fillRect(r, vertical(r, QColor(0x30, 0x34, 0x3b), kDeep));
    QRadialGradient glow(QPointF(r.width() * 0.5, r.height() * 0.25), r.width() * 0.6);
    glow.setColorAt(0, QColor(0x4a, 0x6f, 0xa5, 70));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(r, glow);
    // The band of the device tabs: silver, so their black names read well
    // (the view stretches the picture, the band keeps about 80 pixels).
    if (r.height() >= 600) {
        const QRectF band(0, 0, r.width(), 84);
        p.fillRect(band, vertical(band, QColor(0xe9, 0xec, 0xf0), QColor(0xb9, 0xc0, 0xc9)));
        p.setPen(QColor(0x5c, 0x63, 0x6d));
        p.drawLine(QPointF(0, 84.5), QPointF(r.width(), 84.5));
    }
}

// A dark rounded frame with a light page inset 10 pixels inside it; both gradients span the whole
// picture.
void pageFrame(QPainter& p, const QRectF& r) {
    const QRectF outer = r.adjusted(1, 1, -1, -1);
    roundedFill(p, outer, 10, vertical(r, QColor(0x3c, 0x42, 0x4a), QColor(0x1b, 0x1e, 0x22)),
                QPen(QColor(0x0b, 0x0c, 0x0e), 1));
    roundedFill(p, outer.adjusted(10, 10, -10, -10), 6,
                vertical(r, QColor(0xf7, 0xf9, 0xfb), kPage), QPen(QColor(0x9a, 0xa3, 0xae), 1));
}

void selectionBox(QPainter& p, const QRectF& r) {
    QPainterPath path;
    // The path reaches 12 pixels below r and is then clipped to r, which cuts off the lower
    // rounded corners. The clip stays on the painter, so this must remain the last drawing.
    path.addRoundedRect(r.adjusted(1, 1, -1, 12), 12, 12); // open at the bottom: it joins the page
    p.setClipRect(r);
    p.setPen(QPen(QColor(0xb9, 0x7a, 0x12), 1));
    p.setBrush(vertical(r, kAmberTop, kAmberBottom));
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, 12), 10, 10);
}

// The top highlight sits at y 0.5 regardless of r.top(), so it lands on the image's first row.
void paneSlice(QPainter& p, const QRectF& r) {
    p.fillRect(r, vertical(r, QColor(0x3e, 0x43, 0x4b), QColor(0x1a, 0x1c, 0x20)));
    p.setPen(QColor(0x5c, 0x63, 0x6d));
    p.drawLine(QPointF(r.left(), 0.5), QPointF(r.right(), 0.5));
}

// The bars share a bottom at y 32 and grow to the right: heights 6, 11 and 16 at x 22, 30 and 38.
void paneLeft(QPainter& p, const QRectF& r) {
    paneSlice(p, r);
    // a small activity mark: three bars
    for (int i = 0; i < 3; ++i)
        roundedFill(p, {22.0 + i * 8, 26.0 - i * 5, 5, 6.0 + i * 5}, 1.5,
                    vertical(r, kBlueLight, kBlue));
}

// Six dots (1 + 2 + 3) in a triangle against the lower-right corner, 4 pixels apart; i - j moves a
// dot left and j moves it up.
void paneRight(QPainter& p, const QRectF& r) {
    paneSlice(p, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6b, 0x73, 0x80));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            p.drawRect(QRectF(r.right() - 8 - (i - j) * 4, r.bottom() - 8 - j * 4, 2, 2));
}

void progress(QPainter& p, const QRectF& r, bool filled) {
    const QRectF bar = QRectF(r.left() + 1, 12, r.width() - 2, 16);
    if (!filled) {
        roundedFill(p, bar, 7, vertical(bar, QColor(0x0e, 0x10, 0x12), QColor(0x2a, 0x2e, 0x34)),
                    QPen(QColor(0x55, 0x5c, 0x66), 1));
        return;
    }
    QLinearGradient g = vertical(bar, QColor(0x9c, 0xd0, 0xff), QColor(0x1f, 0x66, 0xd1));
    // Adds a third stop between the two ends that vertical() set.
    g.setColorAt(0.5, kBlue);
    roundedFill(p, bar.adjusted(1, 1, -1, -1), 6, g);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    p.drawLine(QPointF(bar.left() + 6, bar.top() + 3), QPointF(bar.right() - 6, bar.top() + 3));
}

// hot only swaps in lighter gradient colours; the cross's coordinates are fixed and meet at
// (12,12) of a 24 x 24 picture.
void cancel(QPainter& p, const QRectF& r, bool hot) {
    QRadialGradient g(QPointF(9, 8), 16);
    g.setColorAt(0, hot ? QColor(0xff, 0x9a, 0x8a) : QColor(0xe5, 0x73, 0x63));
    g.setColorAt(1, hot ? QColor(0xd8, 0x24, 0x10) : QColor(0x9c, 0x1c, 0x10));
    p.setPen(QPen(QColor(0x5a, 0x0c, 0x05), 1));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
}

void rowSelection(QPainter& p, const QRectF& r, bool focus) {
    const QColor top = focus ? QColor(0xff, 0xe7, 0xa6) : QColor(0xe3, 0xe7, 0xec);
    const QColor bottom = focus ? QColor(0xfd, 0xc8, 0x5c) : QColor(0xc9, 0xcf, 0xd7);
    // The half-pixel inset keeps the whole 1-pixel outline inside the image instead of half of it
    // outside.
    roundedFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 2, vertical(r, top, bottom),
                QPen(focus ? QColor(0xc2, 0x8a, 0x1e) : QColor(0x9a, 0xa3, 0xae), 1));
}

// The box is 16 x 16 inside 24 x 24 (4..20); the tick's fixed points lie within it.
void checkBox(QPainter& p, const QRectF& r, bool checked) {
    const QRectF box = r.adjusted(4, 4, -4, -4);
    roundedFill(p, box, 3, vertical(box, Qt::white, QColor(0xdd, 0xe3, 0xea)),
                QPen(QColor(0x6b, 0x73, 0x80), 1));
    if (checked) {
        QPainterPath tick;
        tick.moveTo(7.5, 12);
        tick.lineTo(10.5, 15.5);
        tick.lineTo(16.5, 8);
        p.setPen(QPen(QColor(0x1f, 0x8a, 0x2f), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

// kind 0 draws film, kind 1 a circle with two hands, and any other value a note.
void placeholder(QPainter& p, const QRectF& r, int kind) {
    roundedFill(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 3,
                vertical(r, QColor(0x4a, 0x50, 0x59), QColor(0x22, 0x25, 0x2a)),
                QPen(QColor(0x11, 0x13, 0x16), 1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0xd6, 0xde));
    if (kind == 0) { // film: perforations and a play mark
        for (int i = 0; i < 6; ++i) {
            // Six holes at x 6, 15 … 51 in a row at the top and one 8 pixels above the bottom,
            // e.g. y 40 in a 48-high picture.
            p.drawRect(QRectF(6 + i * 9, 4, 5, 4));
            p.drawRect(QRectF(6 + i * 9, r.height() - 8, 5, 4));
        }
        QPainterPath play;
        play.moveTo(26, 16);
        play.lineTo(40, 24);
        play.lineTo(26, 32);
        play.closeSubpath();
        p.fillPath(play, QColor(0xd0, 0xd6, 0xde));
    } else if (kind == 1) { // picture still to come
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xd0, 0xd6, 0xde), 2));
        p.drawEllipse(QPointF(32, 24), 10, 10);
        p.drawLine(QPointF(32, 24), QPointF(32, 17));
        p.drawLine(QPointF(32, 24), QPointF(37, 27));
    } else { // a note: sound
        p.drawEllipse(QPointF(27, 31), 5, 4);
        p.drawRect(QRectF(30.5, 13, 2, 18));
        p.drawRect(QRectF(30.5, 13, 9, 3));
    }
}

void smallIcon(QPainter& p, const QRectF& r, int kind) {
    // Antialiasing is already on from main; setting it again here changes nothing for those
    // pictures.
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case 0: { // folder (browse)
        roundedFill(p, {3, 6, 9, 4}, 1, QColor(0xe8, 0xb0, 0x3a));
        roundedFill(p, {3, 8, 18, 12}, 2,
                    vertical(r, QColor(0xff, 0xd7, 0x6e), QColor(0xe8, 0xa3, 0x2a)),
                    QPen(QColor(0x9c, 0x6a, 0x12), 1));
        break;
    }
    case 1: { // folder up
        // The folder is drawn first through the folder case, and the arrow is drawn over it.
        smallIcon(p, r, 0);
        QPainterPath up;
        up.moveTo(12, 17);
        up.lineTo(12, 11);
        up.moveTo(9, 13.5);
        up.lineTo(12, 10.5);
        up.lineTo(15, 13.5);
        p.setPen(QPen(QColor(0x5a, 0x3a, 0x05), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(up);
        break;
    }
    case 2: { // search
        p.setPen(QPen(QColor(0x2a, 0x2e, 0x34), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(QColor(0xcf, 0xe6, 0xff));
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    }
    case 3: { // play
        QPainterPath play;
        play.moveTo(7, 4);
        play.lineTo(20, 12);
        play.lineTo(7, 20);
        play.closeSubpath();
        p.fillPath(play, vertical(r, QColor(0x8d, 0xe0, 0x7a), QColor(0x23, 0x8a, 0x2f)));
        break;
    }
    // Also catches every kind above 3.
    default: // stop
        roundedFill(p, {5, 5, 14, 14}, 2,
                    vertical(r, QColor(0xe5, 0x73, 0x63), QColor(0x9c, 0x1c, 0x10)));
    }
}

// Calls background first; at 300 pixels high it gets no band. Then come a translucent panel, five
// blue frames and the scaled handheld, with the title and subtitle centred in 352-wide boxes.
void splash(QPainter& p, const QRectF& r) {
    background(p, r);
    roundedFill(p, {24, 40, 352, 150}, 14, QColor(255, 255, 255, 18),
                QPen(QColor(255, 255, 255, 40), 1));
    // a film strip running into a handheld
    for (int i = 0; i < 5; ++i) {
        const QRectF frame(44 + i * 34, 80, 30, 22);
        p.fillRect(frame, vertical(frame, kBlueLight, kBlue));
    }
    p.save();
    p.translate(250, 70);
    // Scaled 3.2 times from (250,70), the wide handheld's body (x 1.5..30.5, y 9..23) covers about
    // x 255..348, y 99..144.
    p.scale(3.2, 3.2);
    // An empty rectangle is enough because handheld ignores it.
    handheld(p, {}, false);
    p.restore();
    QFont title;
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(24, 200, 352, 40), Qt::AlignCenter, QStringLiteral("Zevlo Flickport"));
    QFont sub;
    sub.setPixelSize(13);
    p.setFont(sub);
    p.setPen(QColor(0xc9, 0xd1, 0xdb));
    p.drawText(QRectF(24, 240, 352, 24), Qt::AlignCenter,
               QStringLiteral("Filme und Musik umwandeln und übertragen"));
}

// The programs' icons for the desktop (128 x 128): Flickport's transfer
// arrow over a film frame, Cutbay's film strip with a cut.
void flickportIcon(QPainter& p, const QRectF& r) {
    // The transfer drawing at scale 1.3 from (50,50) turns its 48 box into 62.4 pixels
    // (50..112.4), so it overlaps the screen's lower right corner (the screen spans 24..104 by
    // 30..86).
    const QRectF tile = r.adjusted(6, 6, -6, -6);
    roundedFill(p, tile, 22, vertical(tile, QColor(0x3e, 0x43, 0x4b), kDeep),
                QPen(QColor(0x0b, 0x0c, 0x0e), 2));
    const QRectF screen(24, 30, 80, 56);
    roundedFill(p, screen, 6, vertical(screen, kBlueLight, kBlue));
    p.save();
    p.translate(50, 50);
    p.scale(1.3, 1.3);
    transfer(p, QRectF(0, 0, 48, 48));
    p.restore();
}

// The amber frames sit at x 24, 54 and 84. There are seven holes per edge at x 21 + 13i (last
// ending at 105), inside the strip's 18..110. The cut runs from y 30 to 98, past the strip
// (40..88) at both ends.
void cutbayIcon(QPainter& p, const QRectF& r) {
    const QRectF tile = r.adjusted(6, 6, -6, -6);
    roundedFill(p, tile, 22, vertical(tile, QColor(0x3e, 0x43, 0x4b), kDeep),
                QPen(QColor(0x0b, 0x0c, 0x0e), 2));
    const QRectF strip(18, 40, 92, 48);
    p.fillRect(strip, QColor(0x0e, 0x0f, 0x11));
    for (int i = 0; i < 3; ++i) {
        const QRectF frame(24 + i * 30, 50, 24, 28);
        p.fillRect(frame, vertical(frame, kAmberTop, kAmberBottom));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0xd5, 0xdd));
    for (int i = 0; i < 7; ++i) {
        p.drawRect(QRectF(21 + i * 13, 42, 6, 4));
        p.drawRect(QRectF(21 + i * 13, 82, 6, 4));
    }
    // the cut
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(66, 30), QPointF(62, 98));
}

// Cutbay's view: the editor's backdrop and the strip along its bottom edge,
// a cooler blue than Flickport's so the two programs tell apart.
void editorBackground(QPainter& p, const QRectF& r) {
    // The glow sits lower right, at (0.7w, 0.8h) with radius 0.55w, i.e. (716.8, 614.4) and 563.2
    // for 1024 x 768.
    p.fillRect(r, vertical(r, QColor(0x2b, 0x36, 0x45), QColor(0x14, 0x19, 0x21)));
    QRadialGradient glow(QPointF(r.width() * 0.7, r.height() * 0.8), r.width() * 0.55);
    glow.setColorAt(0, QColor(0x52, 0x82, 0xb1, 60));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(r, glow);
}

// Like paneSlice, the top line sits at y 0.5 on the image's first row, here in a blue tone.
void editorStrip(QPainter& p, const QRectF& r) {
    p.fillRect(r, vertical(r, QColor(0x34, 0x40, 0x50), QColor(0x12, 0x16, 0x1c)));
    p.setPen(QColor(0x52, 0x82, 0xb1));
    p.drawLine(QPointF(r.left(), 0.5), QPointF(r.right() + 1, 0.5));
}

void editorStripLeft(QPainter& p, const QRectF& r) {
    editorStrip(p, r);
    // a short film strip with a cut through it
    const QRectF film(14, 12, 48, 18);
    // The frames sit at x 17, 32 and 47, 12 pixels square, and the cut (y 8..34) reaches beyond
    // the film (y 12..30).
    p.fillRect(film, QColor(0x0e, 0x0f, 0x11));
    for (int i = 0; i < 3; ++i) {
        const QRectF frame(17 + i * 15, 15, 12, 12);
        p.fillRect(frame, vertical(frame, kAmberTop, kAmberBottom));
    }
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(40, 8), QPointF(38, 34));
}

void editorStripRight(QPainter& p, const QRectF& r) {
    editorStrip(p, r);
    // level marks fading towards the corner, and the grip
    p.setPen(Qt::NoPen);
    // Twelve bars starting 150 pixels left of the right edge, 9 apart; for width 454 they run from
    // x 304 to 403. Alpha rises from 40 to 205, and heights cycle 4, 8, 12, 16 with every bottom
    // at y 30.
    for (int i = 0; i < 12; ++i) {
        QColor c(0x52, 0x82, 0xb1);
        c.setAlpha(40 + i * 15);
        p.setBrush(c);
        const qreal h = 4 + (i % 4) * 4;
        p.drawRect(QRectF(r.right() - 150 + i * 9, 30 - h, 5, h));
    }
    p.setBrush(QColor(0x6b, 0x73, 0x80));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            p.drawRect(QRectF(r.right() - 8 - (i - j) * 4, r.bottom() - 8 - j * 4, 2, 2));
}

// Keyed by picture number; std::map iterates in ascending key order, so files are written in that
// order. Functions with exactly the Draw signature are stored directly, and the variants bind
// their extra argument in lambdas.
std::map<int, Picture> pictures() {
    using namespace std::placeholders;
    return {
        {226, {1024, 768, editorBackground}},
        {227, {454, 40, editorStripRight}},
        {228, {12, 40, editorStrip}},
        {229, {80, 40, editorStripLeft}},
        {310, {64, 768, pageFrame}},
        {311, {139, 72, selectionBox}},
        {312, {32, 32, computer}},
        {314, {48, 48, transfer}},
        {327, {1024, 768, background}},
        {329, {454, 40, paneRight}},
        {330, {12, 40, paneSlice}},
        {331, {80, 40, paneLeft}},
        {332, {24, 24, [](QPainter& p, const QRectF& r) { chevron(p, r, true); }}},
        {333, {24, 24, [](QPainter& p, const QRectF& r) { chevron(p, r, false); }}},
        {336, {343, 40, [](QPainter& p, const QRectF& r) { progress(p, r, false); }}},
        {337, {343, 40, [](QPainter& p, const QRectF& r) { progress(p, r, true); }}},
        {338, {24, 24, [](QPainter& p, const QRectF& r) { cancel(p, r, false); }}},
        {339, {24, 24, [](QPainter& p, const QRectF& r) { cancel(p, r, true); }}},
        {340, {32, 32, [](QPainter& p, const QRectF& r) { handheld(p, r, false); }}},
        {341, {64, 48, [](QPainter& p, const QRectF& r) { placeholder(p, r, 0); }}},
        {342, {64, 48, [](QPainter& p, const QRectF& r) { placeholder(p, r, 1); }}},
        {343, {8, 50, [](QPainter& p, const QRectF& r) { rowSelection(p, r, true); }}},
        {344, {8, 50, [](QPainter& p, const QRectF& r) { rowSelection(p, r, false); }}},
        {346, {400, 300, splash}},
        {351, {64, 48, [](QPainter& p, const QRectF& r) { placeholder(p, r, 2); }}},
        {352, {32, 32, [](QPainter& p, const QRectF& r) { disc(p, r, true); }}},
        {353, {32, 32, [](QPainter& p, const QRectF& r) { disc(p, r, false); }}},
        {356, {32, 32, onlineVideo}},
        {365, {24, 24, [](QPainter& p, const QRectF& r) { checkBox(p, r, false); }}},
        {366, {24, 24, [](QPainter& p, const QRectF& r) { checkBox(p, r, true); }}},
        {372, {24, 24, [](QPainter& p, const QRectF& r) { smallIcon(p, r, 1); }}},
        {374, {24, 24, [](QPainter& p, const QRectF& r) { smallIcon(p, r, 2); }}},
        {387, {32, 32, slideshow}},
        {388, {24, 24, [](QPainter& p, const QRectF& r) { smallIcon(p, r, 0); }}},
        {389, {24, 24, [](QPainter& p, const QRectF& r) { smallIcon(p, r, 3); }}},
        {390, {24, 24, [](QPainter& p, const QRectF& r) { smallIcon(p, r, 4); }}},
        {406, {32, 32, [](QPainter& p, const QRectF& r) { handheld(p, r, true); }}},
    };
}

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, so no display is needed; the application object has to
    // exist before QFont and text drawing are used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // QGuiApplication takes argc by reference and strips the options it recognises, so this count
    // excludes Qt's own arguments.
    if (argc != 2) {
        std::fprintf(stderr, "usage: picgen OUTPUT_DIR\n");
        return 1;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the directory with its parents; the result is not checked, so a failure surfaces as
    // the first failing save.
    out.mkpath(QStringLiteral("."));
    for (const auto& [id, pic] : pictures()) {
        // The transparent fill leaves every unpainted pixel transparent in the PNG's alpha.
        QImage image(pic.width, pic.height, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // A fresh painter for each picture, so a clip, pen or brush left by one drawing never
        // reaches the next; end() must come before save.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        pic.draw(p, QRectF(0, 0, pic.width, pic.height));
        p.end();
        const QString file = out.filePath(QStringLiteral("%1.png").arg(id));
        // The first failed write stops the run with exit code 2; files already written stay.
        if (!image.save(file)) {
            std::fprintf(stderr, "picgen: cannot write %s\n", qPrintable(file));
            return 2;
        }
    }
    // The programs' icons: picgen OUTPUT_DIR writes them to OUTPUT_DIR/icons.
    out.mkpath(QStringLiteral("icons"));
    // Each name becomes icons/<name>.png.
    const std::pair<const char*, Draw> icons[] = {{"flickport", flickportIcon},
                                                  {"cutbay", cutbayIcon}};
    for (const auto& [name, draw] : icons) {
        QImage image(128, 128, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Unlike the numbered pictures, text antialiasing is not turned on here; these drawings
        // contain no text.
        draw(p, QRectF(0, 0, 128, 128));
        p.end();
        const QString file = out.filePath(QStringLiteral("icons/%1.png").arg(QLatin1String(name)));
        if (!image.save(file)) {
            std::fprintf(stderr, "picgen: cannot write %s\n", qPrintable(file));
            return 2;
        }
    }
    return 0;
}
