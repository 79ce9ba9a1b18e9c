#pragma once
// A panel that keeps its controls anchored to its edges when it is resized.
// It erases no background of its own: the window behind it shows through.

#include "platform/AnchorLogic.h"

#include <QWidget>

namespace zevlo::cutbay {

class CAnchoredDialog : public QWidget {
public:
    explicit CAnchoredDialog(QWidget* parent = nullptr);

    // Anchors a child control as it stands now (flags of CAnchorLogic).
    void AddAnchor(QWidget* control, int flags);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CAnchorLogic anchors_;
};

} // namespace zevlo::cutbay
