/*
 * Loads pictures from resources into CPicture and draws them either blended or copied. Nine-slice
 * pictures are laid over rectangles by cutting source and target into matching parts.
 * PaintSharedBackground lets a child paint the part of its owner's background behind it by
 * shifting the painter. CBaseDialog puts the program title into a dialog's texts the first time
 * the dialog is shown.
 */
#include "Pictures.h"

#include "platform/StringTable.h"
#include "resources/Pictures.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

namespace zevlo {

CPicture LoadPicture(int id) {
    CPicture pic;
    const QImage raw = resources::PictureResource(id);
    // A missing resource gives a null picture, which every drawing function here skips.
    if (raw.isNull())
        return pic;
    pic.hasAlpha = raw.hasAlphaChannel();
    // Pictures with alpha become premultiplied ARGB32 and the others RGB32, as hasAlpha records.
    pic.image = raw.convertToFormat(pic.hasAlpha ? QImage::Format_ARGB32_Premultiplied
                                                 : QImage::Format_RGB32);
    return pic;
}

void DrawPicture(QPainter& p, const CPicture& pic, int alpha, const QRect& dst, const QRect& src) {
    if (pic.isNull() || dst.isEmpty() || src.isEmpty())
        return;
    p.save();
    if (pic.hasAlpha) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Only here does the alpha argument take effect; opaque pictures ignore it.
        p.setOpacity(alpha / 255.0);
    } else {
        // Source mode writes the picture's pixels as they are, replacing whatever was under them.
        p.setCompositionMode(QPainter::CompositionMode_Source);
    }
    // Same size: a plain copy. Otherwise a smooth stretch.
    p.setRenderHint(QPainter::SmoothPixmapTransform, dst.size() != src.size());
    p.drawImage(dst, pic.image, src);
    // Restoring returns the composition mode, opacity and render hint to the caller's state.
    p.restore();
}

void DrawPictureAt(const CPicture& pic, int x, int y, QPainter& p, int alpha) {
    DrawPicture(p, pic, alpha, QRect(x, y, pic.width(), pic.height()), pic.image.rect());
}

std::vector<std::pair<QRect, QRect>> NineSliceParts(int border, QSize picture, const QRect& dst) {
    // Column and row bounds of source and destination.
    auto cuts = [&](int srcLen, int dstStart, int dstLen, std::vector<std::pair<int, int>>& s,
                    std::vector<std::pair<int, int>>& d) {
        // A target shorter than both borders drops the middle part; with border 2 and a 3-pixel
        // target, the two border slices get widths 1 and 2.
        if (dstLen < 2 * border) {
            const int half = dstLen / 2;
            s = {{0, border}, {srcLen - border, border}};
            d = {{dstStart, half}, {dstStart + half, dstLen - half}};
        } else {
            // With border 2, a 10-pixel source and a 20-pixel target starting at x, the source
            // cuts are 0/2, 2/6 and 8/2, and the target cuts are x/2, x+2/16 and x+18/2
            // (start/length).
            s = {{0, border}, {border, srcLen - 2 * border}, {srcLen - border, border}};
            d = {{dstStart, border},
                 {dstStart + border, dstLen - 2 * border},
                 {dstStart + dstLen - border, border}};
        }
    };
    std::vector<std::pair<int, int>> sx, dx, sy, dy;
    cuts(picture.width(), dst.left(), dst.width(), sx, dx);
    cuts(picture.height(), dst.top(), dst.height(), sy, dy);
    std::vector<std::pair<QRect, QRect>> parts;
    // Parts come row by row, left to right: nine normally, six when one direction is narrow, four
    // when both are.
    for (std::size_t r = 0; r < sy.size(); ++r)
        for (std::size_t c = 0; c < sx.size(); ++c)
            parts.push_back({QRect(sx[c].first, sy[r].first, sx[c].second, sy[r].second),
                             QRect(dx[c].first, dy[r].first, dx[c].second, dy[r].second)});
    return parts;
}

void DrawNineSlice(int border, const CPicture& pic, QPainter& p, const QRect& dst) {
    if (pic.isNull())
        return;
    // Every part is drawn at full alpha.
    for (const auto& [src, to] : NineSliceParts(border, pic.image.size(), dst))
        DrawPicture(p, pic, 255, to, src);
}

void PaintSharedBackground(QWidget* child, QPainter& p, CEraseHandler* handler) {
    if (!handler || !handler->GetOwner())
        return;
    // offset is the child's origin in the owner's coordinates; translating by its negative lets
    // PaintBackground draw in owner coordinates and land exactly behind the child.
    const QPoint offset = child->mapTo(handler->GetOwner(), QPoint(0, 0));
    p.save();
    // The clip is set before the translation, so it is in the child's own coordinates.
    p.setClipRect(child->rect());
    p.translate(-offset);
    handler->PaintBackground(p);
    p.restore();
}

CBaseDialog::CBaseDialog(QWidget* parent) : QDialog(parent) {}

void CBaseDialog::ReplaceAppNameIn(QWidget* w) {
    w->setWindowTitle(ReplaceAppName(w->windowTitle()));
    // findChildren searches recursively by default, so nested widgets are covered too; each child
    // is handled by the first type in the chain that matches it.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(child))
            l->setText(ReplaceAppName(l->text()));
        else if (auto* b = qobject_cast<QAbstractButton*>(child))
            b->setText(ReplaceAppName(b->text()));
        else if (auto* g = qobject_cast<QGroupBox*>(child))
            g->setTitle(ReplaceAppName(g->title()));
        else if (auto* e = qobject_cast<QLineEdit*>(child))
            e->setText(ReplaceAppName(e->text()));
    }
}

void CBaseDialog::showEvent(QShowEvent* e) {
    // Only the first show does the replacement, so texts changed after that are left alone.
    if (!replaced_) {
        ReplaceAppNameIn(this);
        replaced_ = true;
    }
    QDialog::showEvent(e);
}

} // namespace zevlo
