#pragma once
// Reads rectangles of the desktop on the thread that owns it. On X11 it keeps a connection of
// its own and reads through a shared-memory image where the server offers one; without an X
// server it falls back to Qt's screen grab, which a Wayland desktop refuses to programs.
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class ScreenGrabber {
public:
    ScreenGrabber();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber &) = delete;
    ScreenGrabber &operator=(const ScreenGrabber &) = delete;

    // Whether this session lets a program read the desktop at all (false on Wayland without
    // X11); `why` gets a sentence for the user when it does not.
    static bool desktopReadable(QString *why = nullptr);

    // Whether a compositing manager runs, so that translucent windows show what lies below.
    static bool compositorRunning();

    // The desktop under `rect` (global coordinates, every screen), Format_RGB32; parts outside
    // every screen are black. Null when nothing could be read.
    QImage grab(const QRect &rect);

    // How the last grab was made: "xshm", "xlib" or "qt" (for the log and the tests).
    QString method() const;

private:
    struct X11;
    QImage grabWithQt(const QRect &rect);

    std::unique_ptr<X11> m_x11;
    QString m_method;
};
