#pragma once
// A peak level meter in dB: -100 stands for silence, 0 for full scale.
// The bar shows the range from -60 dB to 0 dB; green up to -12 dB, yellow up
// to -3 dB, red above.

#include "platform/Guid.h"

#include <QWidget>

namespace zevlo::cutbay {

class CLevelMeterCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{6EB8F0F8-3F3D-49DC-B537-C9AF1D9569E1}");
    static constexpr double kSilence = -100.0;
    static constexpr double kFloor = -60.0;

    explicit CLevelMeterCtrl(QWidget* parent = nullptr);

    // Property 1. Anything below silence or not a number counts as silence.
    void SetLevel(double dB);
    double Level() const { return level_; }
    // Share of the bar that is lit, 0..1.
    double LitShare() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = kSilence;
};

} // namespace zevlo::cutbay
