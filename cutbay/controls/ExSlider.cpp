/*
 * Sets up a horizontal slider from 0 to kMaximum whose Changed signal fires for any value change
 * except those made through SetPos.
 */
#include "ExSlider.h"

#include <algorithm>

namespace zevlo::cutbay {

CExSlider::CExSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("CExSlider"));
    setRange(0, kMaximum);
    setSingleStep(10);
    setPageStep(100);
    connect(this, &QSlider::valueChanged, this, [this](int pos) {
        if (!setting_)
            emit Changed(pos);
    });
}

void CExSlider::SetPos(int pos) {
    // While the flag is set, the valueChanged handler stays silent.
    setting_ = true;
    setValue(std::clamp(pos, 0, kMaximum));
    setting_ = false;
}

} // namespace zevlo::cutbay
