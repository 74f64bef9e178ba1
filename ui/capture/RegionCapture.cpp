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
#include "ui/capture/WindowPlaceProbe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

constexpr QRect RegionCapture::kStartFrame;

namespace {
// How often the tool bar is asked back beside the frame before we accept where it landed.
constexpr int kPlacementRequests = 2;
// How long a window manager gets to answer a move before we look where the window went.
constexpr int kSettleMs = 250;

std::string describe(const QRect &area) {
    return std::to_string(area.width()) + "x" + std::to_string(area.height()) + "+" +
           std::to_string(area.x()) + "+" + std::to_string(area.y());
}
} // namespace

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
    if (!m_places)
        m_places = std::make_unique<WindowPlaceProbe>();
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
    connect(m_frame, &CaptureScreenDialog::transferNewGeometryToToolwidget, m_toolBar,
            &CapScreenToolWidget::moveWithCapscreenwidget);
    // One connection whatever the number of role switches: the role decides at each step.
    connect(m_frame, &CaptureScreenDialog::transferNewGeometryToToolwidget, this,
            &RegionCapture::forwardFrame);
    connect(m_toolBar, &CapScreenToolWidget::signalCapscreendialogTransGeometryToLeftbottom, this,
            [this] {
                const QRect area = m_frame->geometry();
                forwardFrame(area.x(), area.y(), area.width(), area.height());
            });
    connect(m_toolBar, &CapScreenToolWidget::signalRestoreSubscreen, this,
            &RegionCapture::restoreSubPicture);
    // Where the window manager put them, not where they were asked to go, is what counts.
    connect(m_frame, &CaptureScreenDialog::landed, this, &RegionCapture::scheduleArrange);
    connect(m_toolBar, &CapScreenToolWidget::landed, this, &RegionCapture::scheduleArrange);
    // A drag is the user's: the bar is asked to follow it afresh.
    connect(m_frame, &CaptureScreenDialog::transferNewGeometryToToolwidget, this,
            [this] { m_placementRequests = 0; });
    connect(m_toolBar, &CapScreenToolWidget::transferCoordinate, this,
            [this] { m_placementRequests = 0; });
    // The bar is shown last, so that it lies above the frame where the two meet.
    m_frame->show();
    m_toolBar->show();
    scheduleArrange();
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
        m_toolBar->destroyToolwidget();
}

void RegionCapture::scheduleArrange() {
    if (m_arrangePending)
        return;
    m_arrangePending = true;
    QTimer::singleShot(0, this, &RegionCapture::arrange);
}

void RegionCapture::arrange() {
    m_arrangePending = false;
    if (!m_frame || !m_toolBar || !m_toolBar->isVisible())
        return;
    // Where the two really are: a window manager may have refused a move without a word.
    const QRect frame = m_places->actual(m_frame);
    const QRect bar = m_places->actual(m_toolBar);
    m_frame->followActualPlace(frame.topLeft());
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr)
        screen = m_frame->screen();
    const QRect wanted = CapScreenToolWidget::placeFor(
        frame, bar.width(), screen ? screen->availableGeometry() : QRect());
    // The window manager may give the bar another height; only its place is ours to ask.
    const bool placed = bar.topLeft() == wanted.topLeft();
    if (!placed && m_placementRequests < kPlacementRequests) {
        ++m_placementRequests;
        writeLog("region tools: at " + describe(bar) + ", frame at " + describe(frame) +
                 "; moving the tools to " + describe(wanted));
        m_toolBar->moveWithCapscreenwidget(frame.x(), frame.y(), frame.width(), frame.height());
        // A refused move may bring no event at all: look again once the manager had its say.
        QTimer::singleShot(kSettleMs, this, &RegionCapture::scheduleArrange);
        return;
    }
    if (!placed && m_placementRequests == kPlacementRequests) {
        ++m_placementRequests;
        writeLog("region tools: the window manager keeps them at " + describe(bar) +
                 "; left there, above the frame");
    }
    m_frame->keepClear(bar);
    if (bar.intersects(frame))
        m_toolBar->raise();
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
