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
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(ignoreXError); });
}

// Copies a 32-bit, little-endian X image into a picture of its own.
QImage copyOut(const XImage *image) {
    QImage out(image->width, image->height, QImage::Format_RGB32);
    for (int row = 0; row < image->height; ++row)
        std::memcpy(out.scanLine(row), image->data + row * image->bytes_per_line,
                    static_cast<size_t>(image->width) * 4);
    return out;
}

bool usable(const XImage *image) {
    return image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
}

} // namespace

struct ScreenGrabber::X11 {
    Display *display = nullptr;
    Window root = 0;
    bool shm = false;
    XShmSegmentInfo segment{};
    XImage *shmImage = nullptr;

    ~X11() {
        releaseShm();
        if (display)
            XCloseDisplay(display);
    }

    void releaseShm() {
        if (!shmImage)
            return;
        XShmDetach(display, &segment);
        XSync(display, False);
        XDestroyImage(shmImage);
        shmdt(segment.shmaddr);
        shmImage = nullptr;
    }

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
        if (segment.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(display, &segment)) {
            if (segment.shmaddr != reinterpret_cast<char *>(-1))
                shmdt(segment.shmaddr);
            shmImage->data = nullptr;
            XDestroyImage(shmImage);
            shmImage = nullptr;
            return false;
        }
        XSync(display, False);
        return true;
    }
};

ScreenGrabber::ScreenGrabber() {
    installErrorHandler();
    auto x11 = std::make_unique<X11>();
    x11->display = XOpenDisplay(nullptr);
    if (!x11->display)
        return;
    x11->root = DefaultRootWindow(x11->display);
    x11->shm = XShmQueryExtension(x11->display);
    m_x11 = std::move(x11);
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::desktopReadable(QString *why) {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith("wayland") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (why)
            *why = QStringLiteral("当前桌面（Wayland）不允许程序读取屏幕画面，无法采集桌面。"
                                  "请在登录时选择 X11 会话后再试。");
        return false;
    }
    return true;
}

bool ScreenGrabber::compositorRunning() {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return true; // not X11: the desktop's own compositor draws every window
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    const bool running = XGetSelectionOwner(display, selection) != 0;
    XCloseDisplay(display);
    return running;
}

QString ScreenGrabber::method() const {
    return m_method;
}

QImage ScreenGrabber::grab(const QRect &rect) {
    if (rect.isEmpty())
        return QImage();
    if (!m_x11)
        return grabWithQt(rect);
    Display *display = m_x11->display;
    XWindowAttributes root{};
    if (!XGetWindowAttributes(display, m_x11->root, &root))
        return QImage();
    // X refuses a read that leaves the root window: read the part on it, black elsewhere.
    const QRect inside = rect.intersected(QRect(0, 0, root.width, root.height));
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    if (inside.isEmpty())
        return out;
    QImage part;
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
    if (part.isNull())
        return grabWithQt(rect);
    if (inside == rect)
        return part;
    QPainter painter(&out);
    painter.drawImage(inside.topLeft() - rect.topLeft(), part);
    return out;
}

QImage ScreenGrabber::grabWithQt(const QRect &rect) {
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    const QRect local = rect.translated(-screen->geometry().topLeft());
    const QPixmap pixmap =
        screen->grabWindow(0, local.x(), local.y(), local.width(), local.height());
    m_method = QStringLiteral("qt");
    if (pixmap.isNull())
        return QImage();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}
