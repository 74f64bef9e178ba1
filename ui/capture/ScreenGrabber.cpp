/*
 * Picks one of three ways to read a desktop rectangle and hands back a picture that owns its
 * pixels. The constructor settles the main choice: a Wayland session gets no X connection and
 * reads from the portal's stream, otherwise an X connection is opened if there is a display.
 * grab() then tries shared memory, a plain XGetImage and lastly Qt's own grab, each step taking
 * over when the one before yields nothing. The X connection, the shared image and the last portal
 * frame are kept between grabs, so one grabber must not be used from two threads at once.
 */
#include "ui/capture/ScreenGrabber.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <mutex>

namespace {

// Xlib's default error handler ends the process; a grab that fails (a screen that changed size
// under us) must only fail that grab.
int ignoreXError(Display *, XErrorEvent *) {
    return 0;
}

void installErrorHandler() {
    // Xlib keeps one error handler for the whole process, so a single installation serves however
    // many grabbers are made, on whatever threads.
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(ignoreXError); });
}

// Copies a 32-bit, little-endian X image into a picture of its own.
QImage copyOut(const XImage *image) {
    // The copy is needed because the next grab of the same size writes into the same shared image.
    QImage out(image->width, image->height, QImage::Format_RGB32);
    // Rows are copied one by one because the two images may pad their lines differently.
    for (int row = 0; row < image->height; ++row)
        std::memcpy(out.scanLine(row), image->data + row * image->bytes_per_line,
                    static_cast<size_t>(image->width) * 4);
    return out;
}

// copyOut moves four bytes a pixel unchanged, which matches Format_RGB32 only for this layout.
// Anything else is turned down here, and null counts as unusable, so callers can pass a failed
// read straight in.
bool usable(const XImage *image) {
    return image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
}

} // namespace

// The X connection and the shared-memory image that goes with it. shmImage is non-null exactly
// while a segment is attached between calls, and releaseShm relies on that.
struct ScreenGrabber::X11 {
    Display *display = nullptr;
    Window root = 0;
    bool shm = false;
    XShmSegmentInfo segment{};
    XImage *shmImage = nullptr;

    ~X11() {
        // Detaching talks to the server, so it has to come before the connection is closed.
        releaseShm();
        if (display)
            XCloseDisplay(display);
    }

    void releaseShm() {
        if (!shmImage)
            return;
        XShmDetach(display, &segment);
        // Waits until the server has handled the detach before our own side of the segment goes
        // away.
        XSync(display, False);
        XDestroyImage(shmImage);
        shmdt(segment.shmaddr);
        shmImage = nullptr;
    }

    // Makes shmImage fit the wanted size. The same size as last time costs nothing; a resized
    // frame gets a new image and segment. After a false return shmImage is null, so the next grab
    // starts afresh.
    bool prepareShm(int width, int height) {
        if (shmImage && shmImage->width == width && shmImage->height == height)
            return true;
        releaseShm();
        const int screen = DefaultScreen(display);
        shmImage =
            XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                            ZPixmap, nullptr, &segment, width, height);
        if (!shmImage)
            return false;
        // The size comes from bytes_per_line rather than width * 4, since Xlib chooses the depth
        // and the line padding.
        segment.shmid =
            shmget(IPC_PRIVATE, shmImage->bytes_per_line * shmImage->height, IPC_CREAT | 0600);
        if (segment.shmid < 0) {
            XDestroyImage(shmImage);
            shmImage = nullptr;
            return false;
        }
        segment.shmaddr = shmImage->data = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
        segment.readOnly = False;
        // Marked for removal now: the segment goes away with the last detach, even after a crash.
        shmctl(segment.shmid, IPC_RMID, nullptr);
        // shmat reports failure as -1, not as null, so only a real address may be detached again.
        if (segment.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(display, &segment)) {
            if (segment.shmaddr != reinterpret_cast<char *>(-1))
                shmdt(segment.shmaddr);
            shmImage->data = nullptr;
            XDestroyImage(shmImage);
            shmImage = nullptr;
            return false;
        }
        // A server that cannot attach the segment answers with an X error, which ignoreXError
        // drops. XShmGetImage then fails and grabWithX11 goes on to XGetImage.
        XSync(display, False);
        return true;
    }
};

ScreenGrabber::ScreenGrabber() : m_wayland(waylandSession()) {
    if (m_wayland)
        return; // no X connection at all: nothing of ours may reach Xwayland's screen code
    installErrorHandler();
    auto x11 = std::make_unique<X11>();
    x11->display = XOpenDisplay(nullptr);
    // Without a display m_x11 stays null, which sends grab() to Qt.
    if (!x11->display)
        return;
    x11->root = DefaultRootWindow(x11->display);
    x11->shm = XShmQueryExtension(x11->display);
    m_x11 = std::move(x11);
}

// Defined here because X11 is incomplete in the header and unique_ptr needs the whole type to
// delete it.
ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::desktopReadable(QString *why) {
    // Only Qt's offscreen platform with neither a Wayland session nor DISPLAY counts as having no
    // desktop; `why` is left untouched otherwise.
    if (waylandSession() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !QGuiApplication::platformName().startsWith(QLatin1String("offscreen")))
        return true;
    if (why)
        *why = tr("没有可以采集的桌面。");
    return false;
}

bool ScreenGrabber::waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
}

bool ScreenGrabber::compositorRunning() {
    if (waylandSession())
        return true; // the Wayland compositor draws every window, ours included
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return true; // not X11: the desktop's own compositor draws every window
    // By convention a compositing manager owns the selection _NET_WM_CM_Sn of its screen, for
    // example _NET_WM_CM_S0 on screen 0; no owner means none runs. The connection is opened for
    // this one question, so no grabber is needed.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    const bool running = XGetSelectionOwner(display, selection) != 0;
    XCloseDisplay(display);
    return running;
}

QString ScreenGrabber::method() const {
    return m_method;
}

// Takes a new stream with its place, or a null stream to end the portal source; grabs then come
// back null. The buffered frame belongs to the old stream and is dropped with it.
void ScreenGrabber::usePortalPicture(std::shared_ptr<PipeWireScreenStream> stream,
                                     const PortalScreenCast::Stream &where) {
    m_portal = std::move(stream);
    m_where = where;
    m_portalFrame = PipeWireScreenStream::Frame();
}

QImage ScreenGrabber::grab(const QRect &rect) {
    if (rect.isEmpty())
        return QImage();
    if (m_wayland)
        return grabFromPortal(rect);
    if (!m_x11)
        return grabWithQt(rect);
    // The frame's coordinates are Qt's; the X server counts device pixels, which differ when
    // the screen is scaled (QT_SCALE_FACTOR, a high-density screen).
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // At ratio 1.5 a rectangle at 307, 307 of 385 x 285 is read at 461, 461 with 578 x 428, so the
    // picture may be larger than `rect`.
    const QRect device = ratio == 1.0
                             ? rect
                             : QRect(qRound(rect.x() * ratio), qRound(rect.y() * ratio),
                                     qRound(rect.width() * ratio), qRound(rect.height() * ratio));
    const QImage picture = grabWithX11(device);
    return picture.isNull() ? grabWithQt(rect) : picture;
}

QImage ScreenGrabber::grabFromPortal(const QRect &rect) {
    m_method = QStringLiteral("portal");
    if (!m_portal || !m_portal->latest(m_portalFrame))
        return QImage();
    // This QImage only borrows the buffer of m_portalFrame. cropPortalPicture returns a copy, so
    // the result outlives the next frame.
    const QImage picture(m_portalFrame.bgrx.data(), m_portalFrame.width, m_portalFrame.height,
                         m_portalFrame.width * 4, QImage::Format_RGB32);
    return cropPortalPicture(picture, rect, m_where);
}

QImage ScreenGrabber::cropPortalPicture(const QImage &picture, const QRect &rect,
                                        const PortalScreenCast::Stream &where) {
    if (picture.isNull())
        return QImage();
    if (where.sourceType == PortalScreenCast::Window)
        return picture.copy();
    // The portal tells the monitor's place and size in the desktop's layout; its picture may
    // have more pixels than that (a scaled monitor).
    const QPoint origin = where.hasPosition ? where.position : QPoint();
    // Without a size from the portal the picture counts as unscaled, and both factors become 1.
    const QSize layout = where.size.isEmpty() ? picture.size() : where.size;
    const qreal sx = qreal(picture.width()) / layout.width();
    const qreal sy = qreal(picture.height()) / layout.height();
    // With a monitor at 1920, 0 of 1920 x 1080 and a picture of 3840 x 2160, both factors are 2: a
    // rectangle at 2020, 50 of 385 x 285 is cut at 200, 100 with 770 x 570. The lower bound of 1
    // keeps a tiny rectangle from rounding to an empty one.
    const QRect area(qRound((rect.x() - origin.x()) * sx), qRound((rect.y() - origin.y()) * sy),
                     qMax(1, qRound(rect.width() * sx)), qMax(1, qRound(rect.height() * sy)));
    // Parts off the monitor come out black (QImage::copy fills them with zero).
    return picture.copy(area);
}

QImage ScreenGrabber::grabWithX11(const QRect &rect) {
    Display *display = m_x11->display;
    XWindowAttributes root{};
    // The root's size is asked anew at each grab, as the screen may have changed since the last
    // one.
    if (!XGetWindowAttributes(display, m_x11->root, &root))
        return QImage();
    // X refuses a read that leaves the root window: read the part on it, black elsewhere.
    const QRect inside = rect.intersected(QRect(0, 0, root.width, root.height));
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    if (inside.isEmpty())
        return out;
    QImage part;
    // The shared image is made for the clipped size, because XShmGetImage always fills the whole
    // image it is given.
    if (m_x11->shm && m_x11->prepareShm(inside.width(), inside.height()) &&
        XShmGetImage(display, m_x11->root, m_x11->shmImage, inside.x(), inside.y(), AllPlanes) &&
        usable(m_x11->shmImage)) {
        part = copyOut(m_x11->shmImage);
        m_method = QStringLiteral("xshm");
    } else {
        XImage *image = XGetImage(display, m_x11->root, inside.x(), inside.y(), inside.width(),
                                  inside.height(), AllPlanes, ZPixmap);
        if (usable(image)) {
            part = copyOut(image);
            m_method = QStringLiteral("xlib");
        }
        if (image)
            XDestroyImage(image);
    }
    // Null here means that both reads failed, and grab() turns to Qt. A rectangle wholly off the
    // root has already returned as black, which counts as a picture.
    if (part.isNull())
        return QImage();
    if (inside == rect)
        return part;
    QPainter painter(&out);
    // A rectangle starting at x = -10 has its visible part at 0, so that part is drawn 10 pixels
    // in and the strip before it stays black.
    painter.drawImage(inside.topLeft() - rect.topLeft(), part);
    return out;
}

QImage ScreenGrabber::grabWithQt(const QRect &rect) {
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    // grabWindow counts from the screen's own corner, while `rect` is in desktop coordinates.
    const QRect local = rect.translated(-screen->geometry().topLeft());
    const QPixmap pixmap =
        screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    m_method = QStringLiteral("qt");
    if (pixmap.isNull())
        return QImage();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}
