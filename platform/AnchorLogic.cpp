#include "AnchorLogic.h"

#include <algorithm>

namespace zevlo {

void CAnchorLogic::AddAnchor(QWidget* control, int flags) {
    if (!control || !window_)
        return;
    const QRect r = control->geometry();
    const int w = window_->width(), h = window_->height();
    anchors_.push_back({control, flags, flags & ANCHOR_LEFT ? r.left() : r.left() - w,
                        flags & ANCHOR_TOP ? r.top() : r.top() - h,
                        flags & ANCHOR_RIGHT ? r.right() + 1 - w : r.right() + 1,
                        flags & ANCHOR_BOTTOM ? r.bottom() + 1 - h : r.bottom() + 1});
}

void CAnchorLogic::LayoutAnchors() {
    if (!window_)
        return;
    for (const auto& a : anchors_) {
        const int w = window_->width(), h = window_->height();
        // The flags say which edges are kept from the far side. (Telling them
        // by the sign of the stored value would lose a control that sits
        // flush with the right or bottom side: its distance is 0, not below.)
        const int left = a.flags & ANCHOR_LEFT ? a.left : a.left + w;
        const int top = a.flags & ANCHOR_TOP ? a.top : a.top + h;
        const int right = a.flags & ANCHOR_RIGHT ? a.right + w : a.right;
        const int bottom = a.flags & ANCHOR_BOTTOM ? a.bottom + h : a.bottom;
        a.control->setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
        if (hideOutside_) {
            const bool fits = right > left && bottom > top && right <= w && bottom <= h;
            a.control->setVisible(fits);
        }
    }
}

} // namespace zevlo
