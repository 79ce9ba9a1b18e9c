/*
 * Paints toolbar icons into transparent 24-pixel pixmaps, a new one at each call, with nothing
 * kept between calls. Draw sets up the painter with antialiasing and the default ink pen, then
 * runs the drawing lambda chosen by CommandIcon's switch. Page, Magnifier and Arrow are shared
 * pieces that several lambdas combine. Shapes are painted in order, so each one covers what was
 * drawn before it.
 */
#include "cutbay/app/CommandIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace zevlo::cutbay {

namespace {

constexpr int kSize = 24;
const QColor kInk(44, 62, 88);
const QColor kPaper(250, 250, 246);
const QColor kAccent(82, 130, 177);
const QColor kGo(46, 140, 70);
const QColor kHalt(190, 50, 40);

// A sheet of paper with its top right corner folded: the outline cuts the corner 5 pixels in, and
// the two lines draw the fold.
void Page(QPainter& p, QRectF r) {
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 5, r.top());
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 5, r.top()), QPointF(r.right() - 5, r.top() + 5));
    p.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.right(), r.top() + 5));
}

// A lens with a thick, round-capped handle towards the bottom right. The pen is then reset to the
// default ink so that callers draw their marks inside the lens with it.
void Magnifier(QPainter& p) {
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(3.5, 3.5, 13, 13));
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
    p.setPen(QPen(kInk, 1.6));
}

void Arrow(QPainter& p, bool back) {
    // A bent arrow, pointing left for back.
    p.save();
    // For forward the drawing is mirrored about the icon's middle: translating by the width and
    // scaling x by -1 maps x to 24 - x, so the arrow head's tip at 2.5 lands at 21.5.
    if (!back) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, 2.6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath bend;
    bend.moveTo(7, 9);
    bend.lineTo(14, 9);
    bend.cubicTo(22, 9, 22, 20, 14, 20);
    bend.lineTo(10, 20);
    p.drawPath(bend);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawPolygon(QPolygonF({QPointF(2.5, 9), QPointF(9, 3.5), QPointF(9, 14.5)}));
    // restore undoes the mirror, pen and brush, leaving the painter as Draw set it.
    p.restore();
}

// Every icon starts from the same state (transparent, antialiased, ink pen 1.6 wide), so each
// lambda changes only what it needs.
QIcon Draw(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.6));
    draw(p);
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon CommandIcon(int command) {
    switch (command) {
    case 57600: // new
        return Draw([](QPainter& p) { Page(p, QRectF(5.5, 2.5, 13, 19)); });
    case 57601: // open
        // A darker folder back with its tab, then the lighter open flap drawn over it.
        return Draw([](QPainter& p) {
            p.setBrush(QColor(230, 190, 90));
            p.drawPolygon(QPolygonF({QPointF(2.5, 6.5), QPointF(9, 6.5), QPointF(11, 8.5),
                                     QPointF(20.5, 8.5), QPointF(20.5, 19.5), QPointF(2.5, 19.5)}));
            p.setBrush(QColor(245, 215, 120));
            p.drawPolygon(QPolygonF(
                {QPointF(2.5, 19.5), QPointF(6, 11.5), QPointF(23, 11.5), QPointF(20.5, 19.5)}));
        });
    case 57603: // save
        return Draw([](QPainter& p) {
            p.setBrush(kAccent);
            // A blue disk with a paper shutter at the top and a paper label at the bottom.
            p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
            p.setBrush(kPaper);
            p.drawRect(QRectF(7, 3.5, 10, 6));
            p.drawRect(QRectF(6.5, 13, 11, 7.5));
        });
    case 57635: // cut
        return Draw([](QPainter& p) {
            // The blades are drawn first so that the paper-filled rings cover their ends.
            p.drawLine(QPointF(7, 3), QPointF(15.5, 15));
            p.drawLine(QPointF(17, 3), QPointF(8.5, 15));
            p.setBrush(kPaper);
            p.drawEllipse(QRectF(3.5, 14.5, 6, 6));
            p.drawEllipse(QRectF(14.5, 14.5, 6, 6));
        });
    case 57634: // copy
        return Draw([](QPainter& p) {
            // The second page is drawn after the first, so it lies on top.
            Page(p, QRectF(3.5, 2.5, 11, 14));
            Page(p, QRectF(9.5, 7.5, 11, 14));
        });
    case 57637: // paste
        return Draw([](QPainter& p) {
            p.setBrush(QColor(200, 160, 100));
            p.drawRoundedRect(QRectF(3.5, 4.5, 15, 17), 2, 2);
            // The board is drawn first, then the clip is filled with ink, and the page is laid
            // over the board last.
            p.setBrush(kInk);
            p.drawRect(QRectF(8, 2.5, 6, 3.5));
            Page(p, QRectF(10.5, 9.5, 10, 12));
        });
    case 57643: // undo
        return Draw([](QPainter& p) { Arrow(p, true); });
    case 57644: // redo
        return Draw([](QPainter& p) { Arrow(p, false); });
    case 32884: // split
        return Draw([](QPainter& p) {
            // Two clip blocks with a red cut between them, the line drawn last across the gap.
            p.setBrush(kAccent);
            p.drawRect(QRectF(1.5, 7.5, 8, 9));
            p.drawRect(QRectF(14.5, 7.5, 8, 9));
            p.setPen(QPen(kHalt, 2));
            p.drawLine(QPointF(12, 2), QPointF(12, 22));
        });
    case 32875: // to the start
        return Draw([](QPainter& p) {
            // The transport shapes drop the outline pen and are solid fills.
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawRect(QRectF(4, 5, 3, 14));
            p.drawPolygon(QPolygonF({QPointF(20, 5), QPointF(20, 19), QPointF(8, 12)}));
        });
    case 32847: // play
        return Draw([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kGo);
            p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(6, 20), QPointF(20, 12)}));
        });
    case 32846: // pause
        return Draw([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawRect(QRectF(6, 5, 4, 14));
            p.drawRect(QRectF(14, 5, 4, 14));
        });
    case 32848: // stop
        return Draw([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kHalt);
            p.drawRect(QRectF(6, 6, 12, 12));
        });
    case 32863: // to the end
        return Draw([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(4, 19), QPointF(16, 12)}));
            p.drawRect(QRectF(17, 5, 3, 14));
        });
    case 32866: // zoom in
        return Draw([](QPainter& p) {
            Magnifier(p);
            // The plus is drawn with the pen that Magnifier left behind; zoom out uses only its
            // bar.
            p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
            p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
        });
    case 32867: // zoom out
        return Draw([](QPainter& p) {
            Magnifier(p);
            p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
        });
    case 32868: // everything in view
        return Draw([](QPainter& p) {
            Magnifier(p);
            // The frame is left unfilled so the lens stays paper inside it.
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(6.5, 7.5, 7, 5));
        });
    // Commands without a case get a null icon.
    default:
        return {};
    }
}

} // namespace zevlo::cutbay
