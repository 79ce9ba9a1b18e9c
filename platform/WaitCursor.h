#pragma once
// Shows the wait cursor for the lifetime of the guard (when there is a
// graphical application at all).

namespace zevlo {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_ = false;
};

} // namespace zevlo
