#include "ui/main/MainWidget.h"

#include "ui/capture/RegionCapture.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/main/ContentWidget.h"
#include "ui/main/TitleWidget.h"
#include "ui/main/VirtualCameraIndicator.h"
#include "ui/output/RecordWork.h"
#include "ui/services/HelpFeedbackWidget.h"
#include "ui/services/VersionPrompter.h"
#include "ui/sound/yinxiao_widget.h"
#include "ui/widgets/message_widget.h"

#include "engine/StudioControl.h"
#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/main/ContentWidget.h"
#include "ui/main/LeftBottomWidget.h"
#include "ui/main/LeftTopWidget.h"
#include "ui/main/LeftWidget.h"
#include "ui/main/OutputStatusLine.h"
#include "ui/main/RightWidget.h"
#include "ui/main/TitleWidget.h"
#include "ui/main/TrayMenu.h"
#include "ui/main/little_widget.h"
#include "ui/style/StudioStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
constexpr QPoint kTitlePosition(35, 15);
constexpr QRect kContentGeometry(35, 50, 1000, 580);
constexpr int kFullColumnWidth = 1000;
constexpr int kHalfColumnWidth = 640;
constexpr QSize kPreviewSize(640, 480);
// The footer under the tool bar, right-aligned to the left column, level with the signature.
constexpr QRect kStatusGeometry(395, 618, 280, 18);
// How often the title bar's camera mark asks which camera outputs run.
constexpr int kCameraCheckMs = 2000;
} // namespace

MainWidget::MainWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("mainWidget"));
    setWindowTitle(StudioStyle::displayName());
    setWindowIcon(QIcon(QLatin1String(res::tray::kIcon)));
    m_session.initDrawing(kPreviewSize.width(), kPreviewSize.height());
    m_backgroundPath = QLatin1String(res::mainwindow::kBackground);

    m_title = new TitleWidget(m_session.settings().needUpdate(), this);
    m_content = new ContentWidget(m_session, this);
    m_little = new little_widget(m_session, this);
    m_little->setGeometry(little_widget::kStartGeometry);
    m_little->raise();
    connect(this, &MainWidget::transferFinalsizeToSubscreenwidget, m_little,
            &little_widget::resetSize);
    // The region capture's frame reaches the small picture it sizes in one hop.
    connect(toolBar(), &LeftBottomWidget::openRegionCapture, this, [this](RegionCapture *region) {
        connect(region, &RegionCapture::smallPictureFrameChanged, this,
                &MainWidget::manageCapscreensize);
        connect(region, &RegionCapture::restoreSubPicture, m_little,
                &little_widget::recoverGeometry);
    });

    m_session.attachWindow(this);

    m_title->move(kTitlePosition);
    m_content->setGeometry(kContentGeometry);
    m_status = new OutputStatusLine(m_session, this);
    m_status->setGeometry(kStatusGeometry);
    setWindowFlags(Qt::FramelessWindowHint);
    // After the flags, whose change rebuilds the focus chain: Tab goes title bar, preview, tool
    // bar, right column.
    m_title->arrangeTabOrder();
    m_content->arrangeTabOrder();
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kFullSize);
    // Where the user left it last time; centred on a first start.
    const QPoint saved = m_session.settings().windowPosition();
    if (saved == QPoint(-1, -1))
        centreOnScreen();
    else
        restorePosition(saved);
    m_pressed = false;
    m_offsetX = m_offsetY = 0;
    m_rightShown = true;

    connect(preview(), &LeftTopWidget::hideRight, this, &MainWidget::ProcessRightWidget);
    connect(m_title, &TitleWidget::closeMainWindow, this, &MainWidget::on_close);
    connect(m_title, &TitleWidget::miniMainWindow, this, &MainWidget::on_mini);
    connect(toolBar(), &LeftBottomWidget::openSoundPanel, this, [this] {
        const bool made = !m_soundBoard;
        yinxiao_widget *board = yinxiao_widget::showOrRaise(m_soundBoard, this);
        if (!made)
            return;
        board->setVolume(m_session.settings().soundVolume());
        connect(board, &yinxiao_widget::volumeChanged, this,
                [this](int volume) { m_session.settings().setSoundVolume(volume); });
    });
    connect(m_title, &TitleWidget::settingsRequested, this, &MainWidget::openCaptureSettings);
    // On the first start the user chooses the camera and the size before anything else.
    if (m_session.settings().firstRun())
        QTimer::singleShot(0, this, &MainWidget::openCaptureSettings);
    connect(m_title, &TitleWidget::feedbackRequested, this, [] {
        auto *feedback = new HelpFeedbackWidget;
        feedback->setAttribute(Qt::WA_DeleteOnClose);
        feedback->show();
    });
    // The version check runs on a worker; the window does not wait for it.
    m_versionPrompter = new VersionPrompter(this);
    connect(m_versionPrompter, &VersionPrompter::needUpdateKnown, this, [this](int needUpdate) {
        m_session.settings().setNeedUpdate(needUpdate);
        m_title->setNeedUpdate(needUpdate);
    });
    QTimer::singleShot(0, m_versionPrompter, &VersionPrompter::startupCheck);
    connectSession();
    buildTray();
    m_session.sources().showIdlePicture();
    m_little->setFocus();
}

MainWidget::~MainWidget() {
    m_session.attachWindow(nullptr);
}

PictureSink *MainWidget::previewHost() {
    return preview();
}

PictureSink *MainWidget::subScreen() {
    return m_little;
}

LeftTopWidget *MainWidget::preview() const {
    return m_content->left()->top();
}

LeftBottomWidget *MainWidget::toolBar() const {
    return m_content->left()->bottom();
}

RightWidget *MainWidget::rightColumn() const {
    return m_content->right();
}

void MainWidget::connectSession() {
    // A camera output can come or go (a device unplugged, PipeWire restarted): the mark follows.
    updateCameraIndicator();
    auto *cameraCheck = new QTimer(this);
    cameraCheck->setInterval(kCameraCheckMs);
    connect(cameraCheck, &QTimer::timeout, this, &MainWidget::updateCameraIndicator);
    cameraCheck->start();
    // Why other programs cannot read the shared-memory feed, told once.
    const QString feedReason = m_session.feedUnavailableReason();
    if (!feedReason.isEmpty())
        QTimer::singleShot(0, this, [this, feedReason] { showMessage(feedReason); });
    // The start buttons invite a first source; the small picture shows only beside a main one.
    connect(&m_session, &StudioControl::sourcesChanged, this, &MainWidget::updateSourceWidgets);
    connect(&m_session, &StudioControl::rolesChanged, this, &MainWidget::updateSourceWidgets);
    // The engine's warnings and a failed store come in the studio's own message box.
    connect(&m_session, &StudioControl::warning, this,
            [this](const QString &text, const QString &) { showMessage(text); });
    connect(&m_session, &StudioControl::recordingStored, this,
            [this](StoreOutcome outcome, const QString &location, const QString &reason) {
                if (outcome == StoreOutcome::Failed)
                    showMessage(
                        tr("录像未能保存到所选位置（%1），原文件保留在：%2").arg(reason, location));
            });
    connect(&m_session, &StudioControl::shutdownFinished, this, [this] {
        m_quitDone = true;
        if (m_trayIcon)
            m_trayIcon->hide();
        close();
        // The program ends here even when a modeless box is still open.
        QCoreApplication::quit();
    });
}

void MainWidget::updateCameraIndicator() {
    const StudioControl::VirtualCameras cameras = m_session.virtualCameras();
    VirtualCameraState state;
    state.loopbackDevice = cameras.loopbackDevice;
    state.pipeWireNode = cameras.pipeWireNode;
    state.pipeWireNodeId = cameras.pipeWireNodeId;
    m_title->cameraIndicator()->setState(state);
}

void MainWidget::updateSourceWidgets() {
    const bool camera = m_session.sources().cameraRunning();
    const bool screen = m_session.sources().screenRunning();
    if (!preview()->slideshowRunning())
        preview()->setStartButtonsVisible(!camera && !screen);
    m_little->setVisible(camera && screen);
}

void MainWidget::showMessage(const QString &text) {
    if (m_quitting)
        return;
    auto *box = new message_widget(text, this);
    box->setObjectName(QStringLiteral("studioMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void MainWidget::buildTray() {
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setToolTip(StudioStyle::displayName());
    m_trayIcon->setIcon(QIcon(QLatin1String(res::tray::kIcon)));
    m_trayMenu = new TrayMenu(this);
    connect(m_trayMenu, &TrayMenu::appOpen, this, &MainWidget::showApp);
    connect(m_trayMenu, &TrayMenu::appQuit, this, &MainWidget::quitApp);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWidget::trayiconActivated);
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->show();
}

void MainWidget::centreOnScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    move(available.center() - rect().center());
    // A screen smaller than the studio shows its top-left corner, with the title bar.
    move(qMax(x(), available.left()), qMax(y(), available.top()));
}

void MainWidget::restorePosition(const QPoint &saved) {
    // The title bar's middle must be on a screen, or the window could not be dragged back.
    const QPoint grip = saved + QPoint(width() / 2, kTitlePosition.y() + 10);
    if (QGuiApplication::screenAt(grip) == nullptr) {
        centreOnScreen();
        return;
    }
    move(saved);
}

bool MainWidget::trayAvailable() const {
    if (m_trayOverride >= 0)
        return m_trayOverride == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWidget::on_close() {
    if (trayAvailable()) {
        hide();
        return;
    }
    writeLog("the desktop shows no tray: closing the studio quits");
    quitApp();
}

void MainWidget::on_mini() {
    showMinimized();
}

void MainWidget::showApp() {
    showNormal();
    raise();
    activateWindow();
}

void MainWidget::trayiconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        showApp();
}

void MainWidget::ProcessRightWidget() {
    if (m_rightShown) {
        m_content->setRightColumnVisible(false);
        m_title->setFixedWidth(kHalfColumnWidth);
        m_content->setFixedWidth(kHalfColumnWidth);
        setFixedWidth(kHalfWidth);
        m_backgroundPath = QLatin1String(res::mainwindow::kHalfBackground);
        update();
        m_rightShown = false;
        return;
    }
    m_content->setRightColumnVisible(true);
    m_content->setFixedWidth(kFullColumnWidth);
    m_backgroundPath = QLatin1String(res::mainwindow::kBackground);
    m_title->setFixedWidth(kFullColumnWidth);
    setFixedWidth(kFullSize.width());
    update();
    m_rightShown = true;
}

void MainWidget::manageCapscreensize(int, int, int width, int height) {
    if (m_session.sources().roles().screen != ScreenRole::Small)
        return;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen.width() <= 0 || screen.height() <= 0)
        return;
    emit transferFinalsizeToSubscreenwidget(width * kPreviewSize.width() / screen.width(),
                                            height * kPreviewSize.height() / screen.height());
}

void MainWidget::openCaptureSettings() {
    if (m_quitting)
        return;
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_captureSettings, m_session);
    // The pendants follow a size chosen there, also with the camera off.
    connect(dialog, &CapSetDlg::signalUpdateGuajian, m_content, &ContentWidget::updateGuajian,
            Qt::UniqueConnection);
    connect(dialog, &QObject::destroyed, m_content, &ContentWidget::updateGuajian,
            Qt::UniqueConnection);
}

void MainWidget::quitApp() {
    if (m_quitting)
        return;
    // A running recording is the user's: they are asked first, and it is kept when they agree.
    RecordWork *recording = toolBar()->recordFlow();
    if (!recording->askBeforeQuit()) {
        connect(recording, &RecordWork::quitApproved, this, &MainWidget::quitApp,
                Qt::UniqueConnection);
        return;
    }
    m_quitting = true;
    m_session.settings().setWindowPosition(pos());
    toolBar()->endSourcesForQuit();
    // Stops the camera, the desktop and the recording, waits for every worker and saves the
    // settings; shutdownFinished ends the program.
    m_session.shutdown();
}

void MainWidget::quitWithoutQuestions() {
    if (m_quitting)
        return;
    toolBar()->recordFlow()->keepForQuit();
    quitApp();
}

void MainWidget::paintEvent(QPaintEvent *event) {
    const qreal ratio = devicePixelRatioF();
    const QString key =
        QStringLiteral("%1|%2x%3|%4").arg(m_backgroundPath).arg(width()).arg(height()).arg(ratio);
    if (key != m_backgroundKey) {
        // Scaled once per size and picture, never per frame.
        const QPixmap art = ArtPixmap::load(m_backgroundPath, ratio);
        m_background = art.scaled((QSizeF(size()) * ratio).toSize(), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
        m_background.setDevicePixelRatio(ratio);
        m_backgroundKey = key;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(
        event->rect(), m_background,
        QRectF(QRectF(event->rect()).topLeft() * ratio, QSizeF(event->rect().size()) * ratio));
}

void MainWidget::mousePressEvent(QMouseEvent *event) {
    if (m_little->pressed() || event->button() != Qt::LeftButton)
        return;
    // The window system moves the window where it can; otherwise we follow the mouse.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_pressed = true;
    const QPoint global = event->globalPos();
    m_offsetX = global.x() - x();
    m_offsetY = global.y() - y();
}

void MainWidget::mouseMoveEvent(QMouseEvent *event) {
    if (m_little->pressed() || !m_pressed)
        return;
    const QPoint global = event->globalPos();
    move(global.x() - m_offsetX, global.y() - m_offsetY);
}

void MainWidget::mouseReleaseEvent(QMouseEvent *) {
    if (m_little->pressed())
        return;
    m_pressed = false;
}

void MainWidget::closeEvent(QCloseEvent *event) {
    if (m_quitDone) {
        event->accept();
        return;
    }
    event->ignore();
    quitApp();
}
