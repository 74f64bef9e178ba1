#include "ui/capture/RegionCapture.h"

#include "engine/StudioControl.h"
#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenDialog.h"
#include "ui/capture/ScreenGrabber.h"

constexpr QRect RegionCapture::kStartFrame;

RegionCapture::RegionCapture(StudioControl &session, QObject *parent)
    : QObject(parent), m_session(session) {}

RegionCapture::~RegionCapture() {
    close();
    delete m_toolBar;
    delete m_frame;
}

bool RegionCapture::open() {
    if (m_open)
        return true;
    QString why;
    if (!ScreenGrabber::desktopReadable(&why)) {
        emit unavailable(why);
        return false;
    }
    m_frame = new CaptureScreenDialog(m_session);
    m_frame->setGeometry(kStartFrame);
    m_toolBar = new CapScreenToolWidget(
        m_session, kStartFrame.x(), kStartFrame.y() + kStartFrame.height(), kStartFrame.width());
    connect(m_toolBar, &CapScreenToolWidget::transferCoordinate, m_frame,
            &CaptureScreenDialog::moveWithToolwidget);
    connect(m_toolBar, &CapScreenToolWidget::signalDestroyCapscreendialog, m_frame,
            &CaptureScreenDialog::destroyCapscreendialog);
    connect(m_toolBar, &CapScreenToolWidget::signalDestroyCapscreendialog, this,
            &RegionCapture::onToolBarEnded);
    connect(m_frame, &CaptureScreenDialog::transferNewgeometroyToToolwidget, m_toolBar,
            &CapScreenToolWidget::moveWithCapscreenwidget);
    // One connection whatever the number of role switches: the role decides at each step.
    connect(m_frame, &CaptureScreenDialog::transferNewgeometroyToToolwidget, this,
            &RegionCapture::forwardFrame);
    connect(m_toolBar, &CapScreenToolWidget::signalCapscreendialogTransGeometoryToLeftbottom, this,
            [this] {
                const QRect area = m_frame->geometry();
                forwardFrame(area.x(), area.y(), area.width(), area.height());
            });
    connect(m_toolBar, &CapScreenToolWidget::signalRestoreSubscreen, this,
            &RegionCapture::restoreSubPicture);
    m_toolBar->show();
    m_frame->show();
    m_open = true;
    m_session.startScreenCapture();
    return true;
}

void RegionCapture::close() {
    if (m_open && m_toolBar)
        m_toolBar->destoryToolwidget();
}

void RegionCapture::forwardFrame(int x, int y, int width, int height) {
    if (m_session.roles().screen == ScreenRole::Small)
        emit smallPictureFrameChanged(x, y, width, height);
}

void RegionCapture::onToolBarEnded() {
    if (!m_open)
        return;
    m_open = false;
    emit closed();
}
