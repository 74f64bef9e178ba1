#pragma once
// Reads rectangles of the desktop on the thread that owns it. On X11 it keeps a connection of
// its own and reads through a shared-memory image where the server offers one. On Wayland it
// never speaks X (Xwayland sees no Wayland window and must not be asked for the screen): it
// cuts the rectangle out of the picture the ScreenCast portal streams. Without either it falls
// back to Qt's screen grab.
#include "capture/PipeWireScreenStream.h"
#include "capture/PortalScreenCast.h"

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class ScreenGrabber {
    Q_DECLARE_TR_FUNCTIONS(ScreenGrabber)

public:
    ScreenGrabber();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber &) = delete;
    ScreenGrabber &operator=(const ScreenGrabber &) = delete;

    // Whether this session lets a program read the desktop at all (false without any desktop);
    // `why` gets a sentence for the user when it does not.
    static bool desktopReadable(QString *why = nullptr);

    // Whether the session is a Wayland desktop, from the session's own variables
    // (WAYLAND_DISPLAY, XDG_SESSION_TYPE): our windows may run through Xwayland, so Qt's
    // platform does not tell.
    static bool waylandSession();

    // Whether a compositing manager runs, so that translucent windows show what lies below.
    static bool compositorRunning();

    // The desktop under `rect` (global coordinates of the window system, every screen),
    // Format_RGB32 at the screen's device pixels; parts outside every screen are black. Null
    // when nothing could be read (on Wayland also before the portal's first picture).
    QImage grab(const QRect &rect);

    // On Wayland: the stream of the portal's picture and where it lies on the desktop.
    void usePortalPicture(std::shared_ptr<PipeWireScreenStream> stream,
                          const PortalScreenCast::Stream &where);
    // The part of a portal picture under `rect`; a window's picture is taken whole, since a
    // window has no place on the desktop the portal would tell.
    static QImage cropPortalPicture(const QImage &picture, const QRect &rect,
                                    const PortalScreenCast::Stream &where);

    // How the last grab was made: "xshm", "xlib", "portal" or "qt" (for the log and the tests).
    QString method() const;

private:
    struct X11;
    QImage grabWithX11(const QRect &rect);
    QImage grabFromPortal(const QRect &rect);
    QImage grabWithQt(const QRect &rect);

    std::unique_ptr<X11> m_x11;
    bool m_wayland = false;
    std::shared_ptr<PipeWireScreenStream> m_portal;
    PortalScreenCast::Stream m_where;
    PipeWireScreenStream::Frame m_portalFrame;
    QString m_method;
};
