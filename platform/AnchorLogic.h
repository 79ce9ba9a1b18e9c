#pragma once
// Keeps controls glued to the edges of a resizable window.

#include <QWidget>

#include <vector>

namespace zevlo {

// Flags: 1 left, 2 top, 4 right, 8 bottom edge keep their distance to that
// side; an edge without its flag keeps its distance to the opposite side.
class CAnchorLogic {
public:
    enum { ANCHOR_LEFT = 1, ANCHOR_TOP = 2, ANCHOR_RIGHT = 4, ANCHOR_BOTTOM = 8 };
    void SetAnchorWindow(QWidget* window) { window_ = window; }
    // Whether a control that no longer fits into the window is hidden
    // until it fits again (the default), or only moved.
    void SetHideOutside(bool hide) { hideOutside_ = hide; }
    void AddAnchor(QWidget* control, int flags);
    void LayoutAnchors();

private:
    struct CAnchorInfo {
        QWidget* control;
        int flags;
        int left, top, right, bottom;
    };
    QWidget* window_ = nullptr;
    bool hideOutside_ = true;
    std::vector<CAnchorInfo> anchors_;
};

} // namespace zevlo
