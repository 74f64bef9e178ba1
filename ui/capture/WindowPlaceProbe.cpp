#include "ui/capture/WindowPlaceProbe.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xlib.h>

#include <cmath>

WindowPlaceProbe::WindowPlaceProbe() {
    // Only where Qt itself talks to an X server: the window ids below are that server's.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_display = XOpenDisplay(nullptr);
}

WindowPlaceProbe::~WindowPlaceProbe() {
    if (m_display)
        XCloseDisplay(static_cast<Display *>(m_display));
}

QRect WindowPlaceProbe::actual(const QWidget *window) const {
    const QRect believed = window->geometry();
    if (m_display == nullptr || !window->isVisible() ||
        !window->testAttribute(Qt::WA_WState_Created))
        return believed;
    auto *display = static_cast<Display *>(m_display);
    const Window id = static_cast<Window>(window->winId());
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return believed;
    // The server counts device pixels; Qt's coordinates are those divided by the scale.
    const qreal ratio = window->devicePixelRatioF();
    const QPoint place(int(std::lround(x / ratio)), int(std::lround(y / ratio)));
    return QRect(place, believed.size());
}
