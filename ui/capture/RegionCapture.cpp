#include "ui/capture/RegionCapture.h"

#include "capture/PipeWireScreenStream.h"
#include "capture/PortalScreenCast.h"
#include "engine/StudioControl.h"
#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "platform/ProfileIni.h"
#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenDialog.h"
#include "ui/capture/CaptureScreenThread.h"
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
    m_session.sources().startScreenCapture();
    if (ScreenGrabber::waylandSession())
        startPortal();
    return true;
}

void RegionCapture::startPortal() {
    m_portal = new PortalScreenCast(QDBusConnection::sessionBus(), this);
    connect(m_portal, &PortalScreenCast::started, this, &RegionCapture::onPortalStarted);
    // Queued: a portal that fails at once must not end the capture inside open().
    connect(m_portal, &PortalScreenCast::failed, this, &RegionCapture::onPortalFailed,
            Qt::QueuedConnection);
    connect(m_portal, &PortalScreenCast::closed, this, &RegionCapture::close);
    const std::string token = platform::getProfileString(platform::settingsFile(),
                                                         kRestoreTokenSection, kRestoreTokenKey);
    m_portal->start(QString::fromStdString(token));
}

void RegionCapture::onPortalStarted(const QString &restoreToken) {
    platform::writeProfileString(platform::settingsFile(), kRestoreTokenSection, kRestoreTokenKey,
                                 restoreToken.toStdString());
    const PortalScreenCast::Stream where = m_portal->stream();
    auto stream =
        std::make_shared<PipeWireScreenStream>([](const std::string &line) { writeLog(line); });
    if (stream->start(m_portal->takePipeWireFd(), where.nodeId) != 0) {
        onPortalFailed(tr("无法读取桌面共享的画面。"));
        return;
    }
    m_portalStream = stream;
    if (m_frame)
        m_frame->grabThread()->usePortalPicture(stream, where);
}

void RegionCapture::onPortalFailed(const QString &why) {
    emit unavailable(why);
    close();
}

void RegionCapture::endPortal() {
    if (m_frame)
        m_frame->grabThread()->usePortalPicture(nullptr, PortalScreenCast::Stream());
    if (m_portal)
        m_portal->close();
    m_portalStream.reset();
}

void RegionCapture::close() {
    if (m_open && m_toolBar)
        m_toolBar->destoryToolwidget();
}

void RegionCapture::forwardFrame(int x, int y, int width, int height) {
    if (m_session.sources().roles().screen == ScreenRole::Small)
        emit smallPictureFrameChanged(x, y, width, height);
}

void RegionCapture::onToolBarEnded() {
    if (!m_open)
        return;
    endPortal();
    m_open = false;
    emit closed();
}
