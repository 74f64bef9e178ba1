/*
 * Runs the grab loop on its own thread: take the frame's rectangle, grab it, fit it, publish it to
 * the engine and send a copy back. The GUI thread changes the rectangle and the portal picture
 * under one lock, which a pass holds just long enough to read or store values, never during the
 * grab. The same lock and the wait condition let a stop cut the pause short.
 */
#include "ui/capture/CaptureScreenThread.h"

#include "engine/StudioControl.h"
#include "ui/capture/ScreenFit.h"
#include "ui/capture/ScreenGrabber.h"

#include <QMutexLocker>

namespace {
constexpr unsigned long kStopWaitMs = 3000;
} // namespace

CaptureScreenThread::CaptureScreenThread(StudioControl &session) : m_session(session) {
    setObjectName(QStringLiteral("region grab"));
}

CaptureScreenThread::~CaptureScreenThread() {
    stopGrabbing();
}

void CaptureScreenThread::startGrabbing() {
    if (isRunning())
        return;
    m_running = true;
    start(QThread::InheritPriority);
}

void CaptureScreenThread::stopGrabbing() {
    {
        // The flag changes under the lock the loop holds between its last check and its wait, so
        // the wake-up cannot fall in between and get lost.
        QMutexLocker guard(&m_lock);
        m_running = false;
        m_wake.wakeAll();
    }
    // The lock is free again here, since the loop needs it to finish. A call from the grab thread
    // itself must not wait for its own end.
    if (isRunning() && currentThread() != this)
        wait(kStopWaitMs);
}

void CaptureScreenThread::getWindowGeometry(int x, int y, int width, int height) {
    QMutexLocker guard(&m_lock);
    m_frame = QRect(x, y, width, height);
}

QRect CaptureScreenThread::frame() const {
    QMutexLocker guard(&m_lock);
    return m_frame;
}

QString CaptureScreenThread::grabMethod() const {
    QMutexLocker guard(&m_lock);
    return m_method;
}

void CaptureScreenThread::usePortalPicture(std::shared_ptr<PipeWireScreenStream> stream,
                                           const PortalScreenCast::Stream &where) {
    QMutexLocker guard(&m_lock);
    m_portal = std::move(stream);
    m_portalWhere = where;
    ++m_portalVersion;
}

QImage CaptureScreenThread::grabOnce() {
    ScreenGrabber grabber;
    // No call count is ever -1, so a new grabber takes the current portal picture on its first
    // pass.
    int portalVersion = -1;
    return pass(grabber, &portalVersion);
}

QImage CaptureScreenThread::pass(ScreenGrabber &grabber, int *portalVersion) {
    {
        QMutexLocker guard(&m_lock);
        if (*portalVersion != m_portalVersion) {
            grabber.usePortalPicture(m_portal, m_portalWhere);
            *portalVersion = m_portalVersion;
        }
    }
    // frame() takes the lock itself and the mutex is not recursive, so the block above has to be
    // closed first.
    const QRect inside = ScreenFit::grabRect(frame());
    // A frame without an inside publishes black, never a grab that runs to the screen edge.
    const QImage grab = inside.isEmpty() ? QImage() : grabber.grab(inside);
    const QImage fitted = ScreenFit::letterboxed(grab);
    // As the small picture the desktop fills its box; as the main one it keeps its shape.
    const bool small = m_session.sources().roles().screen == ScreenRole::Small;
    // The engine gets the rows bottom to top; the picture returned for the frame stays upright and
    // letterboxed.
    const QImage published = (small ? ScreenFit::stretched(grab) : fitted).mirrored(false, true);
    m_session.sources().writeScreenFrame(published.constBits());
    {
        QMutexLocker guard(&m_lock);
        m_method = grabber.method();
    }
    return fitted;
}

void CaptureScreenThread::run() {
    // The grabber's X connection belongs to this thread.
    ScreenGrabber grabber;
    int portalVersion = -1;
    while (m_running) {
        emit sendPixmap(pass(grabber, &portalVersion));
        QMutexLocker guard(&m_lock);
        // Checked again under the lock, so a stop during the pass skips the pause. The pause
        // follows the pass: one of 20 ms gives a period of about 70 ms.
        if (m_running)
            m_wake.wait(&m_lock, kPeriodMs);
    }
}
