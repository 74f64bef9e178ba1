// Starts as the program does (HighDpiStart::configure before the application object), opens a
// window of the studio's logical size and prints the size the X server gives it, in pixels:
// "<width> <height>".
#include "app/HighDpiStart.h"

#include <QApplication>
#include <QtTest>

#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char *argv[]) {
    HighDpiStart::configure();
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(1070, 670);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, static_cast<Window>(window.winId()), &attributes);
    XCloseDisplay(display);
    std::printf("%d %d\n", attributes.width, attributes.height);
    return 0;
}
