#pragma once
// Where the X server has a top-level window, which is not always where Qt believes it is: a
// window manager that refuses a move may leave the window in place without telling us (wlroots'
// Xwayland does), while Qt has already taken the requested place as the window's own.
#include <QRect>

class QWidget;

class WindowPlaceProbe {
public:
    WindowPlaceProbe();
    ~WindowPlaceProbe();
    WindowPlaceProbe(const WindowPlaceProbe &) = delete;
    WindowPlaceProbe &operator=(const WindowPlaceProbe &) = delete;

    // The window's place and size in Qt's (logical) screen coordinates as the X server has
    // them; Qt's own geometry where there is no X server to ask or the window is not shown.
    QRect actual(const QWidget *window) const;

private:
    void *m_display = nullptr;
};
