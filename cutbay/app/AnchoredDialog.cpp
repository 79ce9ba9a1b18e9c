#include "cutbay/app/AnchoredDialog.h"

namespace zevlo::cutbay {

CAnchoredDialog::CAnchoredDialog(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    anchors_.SetAnchorWindow(this);
    // Controls are only moved; none is hidden when the panel gets small.
    anchors_.SetHideOutside(false);
}

void CAnchoredDialog::AddAnchor(QWidget* control, int flags) {
    anchors_.AddAnchor(control, flags);
}

void CAnchoredDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    anchors_.LayoutAnchors();
}

} // namespace zevlo::cutbay
