/*
 * Shows a peak level as a bar that fills from one end. The level is kept no lower than the silence
 * value and mapped linearly from the floor to 0 dB onto the bar's length. The bar is painted as
 * three coloured zones, each cut off where the lit part ends.
 */
#include "LevelMeterCtrl.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zevlo::cutbay {

CLevelMeterCtrl::CLevelMeterCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CLevelMeterCtrl"));
}

void CLevelMeterCtrl::SetLevel(double dB) {
    // NaN and anything under -100 become -100; an unchanged value skips the repaint.
    const double level = std::isnan(dB) ? kSilence : std::max(dB, kSilence);
    if (level == level_)
        return;
    level_ = level;
    update();
}

double CLevelMeterCtrl::LitShare() const {
    // The floor maps to 0 and 0 dB to 1, so -30 dB gives (-30 + 60) / 60 = 0.5; silence and levels
    // above 0 dB are clamped to 0 and 1.
    return std::clamp((level_ - kFloor) / -kFloor, 0.0, 1.0);
}

void CLevelMeterCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(24, 26, 30));
    // The bar runs along the longer side and, when vertical, grows up from the bottom.
    const bool horizontal = width() >= height();
    const int length = horizontal ? width() : height();
    const int lit = static_cast<int>(std::lround(LitShare() * length));
    // Each stretch of the scale in its colour, as far as the level reaches.
    struct Zone {
        double from, to;
        QColor colour;
    };
    const Zone zones[] = {{kFloor, -12.0, QColor(60, 200, 80)},
                          {-12.0, -3.0, QColor(230, 210, 60)},
                          {-3.0, 0.0, QColor(230, 60, 50)}};
    for (const auto& z : zones) {
        // With a length of 300 pixels, the yellow zone runs from (48 / 60) * 300 = 240 to (57 /
        // 60) * 300 = 285 pixels.
        const int a = static_cast<int>(std::lround((z.from - kFloor) / -kFloor * length));
        const int b =
            std::min(static_cast<int>(std::lround((z.to - kFloor) / -kFloor * length)), lit);
        if (b <= a)
            continue;
        if (horizontal)
            p.fillRect(a, 0, b - a, height(), z.colour);
        else
            p.fillRect(0, height() - b, width(), b - a, z.colour);
    }
}

} // namespace zevlo::cutbay
