#pragma once
// A horizontal slider from 0 to 1000 that reports only the user's moves.

#include "platform/Guid.h"

#include <QSlider>

namespace zevlo::cutbay {

class CExSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr Guid kClassId = *Guid::parse("{57C7A180-BF3F-49EC-B80E-8758C9DBB951}");
    static constexpr int kMaximum = 1000;

    explicit CExSlider(QWidget* parent = nullptr);

    void SetPos(int pos); // property 5; reports nothing
    int Pos() const { return value(); }

signals:
    // Event 1: the user moved the slider.
    void Changed(int pos);

private:
    bool setting_ = false;
};

} // namespace zevlo::cutbay
