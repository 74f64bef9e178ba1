#pragma once
// Grabs the inside of the region frame twenty times a second, hands the 640 x 480 picture to
// the engine and sends a copy back to the frame.
#include "capture/PortalScreenCast.h"

#include <QImage>
#include <QMutex>
#include <QRect>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class PipeWireScreenStream;
class ScreenGrabber;
class StudioControl;

class CaptureScreenThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 50;

    explicit CaptureScreenThread(StudioControl &session);
    ~CaptureScreenThread() override;

    // Starts the loop; the running flag is set before this returns, so a stop right after
    // opening is never missed.
    void startGrabbing();
    // Ends the loop after its current pass and waits for it (bounded).
    void stopGrabbing();
    bool grabbing() const { return m_running; }

    // One pass on the calling thread (while the loop is not running): grab, fit, publish;
    // returns the picture the loop would send back.
    QImage grabOnce();
    QString grabMethod() const;

    // On Wayland: the portal's picture the grabs cut the frame's inside from (null: none yet,
    // the picture stays black).
    void usePortalPicture(std::shared_ptr<PipeWireScreenStream> stream,
                          const PortalScreenCast::Stream &where);

signals:
    // Emitted on the grab thread; connections to widgets are queued.
    void sendPixmap(const QImage &picture);

public slots:
    void getWindowGeometry(int x, int y, int width, int height);

protected:
    void run() override;

private:
    QRect frame() const;
    QImage pass(ScreenGrabber &grabber, int *portalVersion);

    StudioControl &m_session;
    std::atomic<bool> m_running{false};
    mutable QMutex m_lock; // guards m_frame and the wake-up
    QWaitCondition m_wake;
    QRect m_frame;
    QString m_method;
    std::shared_ptr<PipeWireScreenStream> m_portal;
    PortalScreenCast::Stream m_portalWhere;
    int m_portalVersion = 0; // counts usePortalPicture calls, so each grabber takes the latest
};
