/*
 * Paints two small controls over a page's shared background. CExStatic draws that background
 * through its erase handler, when one is set, before the label's own text. CFlatButton picks one
 * of three backgrounds, centres its picture with the text below it, and dims both while disabled.
 */
#include "FlatButton.h"

#include <QPainter>

namespace zevlo {

void CExStatic::paintEvent(QPaintEvent* e) {
    if (background_) {
        QPainter p(this);
        PaintSharedBackground(this, p, background_);
    }
    QLabel::paintEvent(e);
}

CFlatButton::CFlatButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
}

void CFlatButton::SetPicture(int id) {
    pictureId_ = id;
    // An id of 0 gives an empty picture, which paintEvent skips and sizeHint counts as zero size.
    picture_ = id ? LoadPicture(id) : CPicture{};
    update();
}

void CFlatButton::SetColours(QColor background, QColor pressedBackground, QColor text,
                             QColor pressedText) {
    background_colour_ = background;
    pressed_ = pressedBackground;
    text_ = text;
    pressedText_ = pressedText;
    update();
}

QSize CFlatButton::sizeHint() const {
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    // Example: a 32x32 picture and text 40 by 15 give 56 by 59; without text the height is 32 + 8
    // = 40.
    return {std::max(picture_.width(), textSize.width()) + 16,
            picture_.height() + (text().isEmpty() ? 8 : textSize.height() + 12)};
}

void CFlatButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool pressed = isDown() || (isCheckable() && isChecked());
    QColor textColour = text_;
    if (pressed) {
        p.fillRect(rect(), pressed_);
        textColour = pressedText_;
    } else if (background_) {
        PaintSharedBackground(this, p, background_);
    } else {
        p.fillRect(rect(), background_colour_);
    }
    QRect textRect = rect();
    if (!picture_.isNull()) {
        const int x = (width() - picture_.width()) / 2;
        int y = (height() - picture_.height()) / 2;
        if (!text().isEmpty())
            y -= 8;
        DrawPictureAt(picture_, x, y, p, isEnabled() ? 255 : 128);
        // Example: height 60 and a 32-high picture with text put the picture at y = 6 and the
        // text's top at (59 + 32 + 0) / 2 - 6 = 39, just below it.
        textRect.setTop((textRect.bottom() + picture_.height() + textRect.top()) / 2 - 6);
    }
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? textColour : QColor(0x8a, 0x90, 0x98));
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

} // namespace zevlo
