/*
 * Builds the compact studio window and ties its two buttons to the session. A click calls the
 * session directly; the session answers by signals that show or hide the small picture, reset the
 * buttons, raise message boxes and end the program. Recording has a second step: once it stops,
 * the user picks a path and the session stores the file. Closing has two steps as well: the first
 * close is refused and starts the session's shutdown, and a close goes through once the session
 * has reported the end.
 */
#include "ui/PlainStudioWindow.h"

#include "engine/StudioSession.h"
#include "platform/AppFolders.h"
#include "ui/PictureWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QSize kPreviewSize(640, 480);
const QSize kSubScreenSize(200, 150);
// The names give the camera's state, the texts what a click will do: while the camera runs the
// button offers to turn it off.
const char kCameraOn[] = "关闭摄像头";
const char kCameraOff[] = "开启摄像头";
} // namespace

PlainStudioWindow::PlainStudioWindow(StudioSession &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setWindowTitle(QStringLiteral("Vantorelle直播伴侣"));
    setObjectName(QStringLiteral("plainStudioWindow"));
    setStyleSheet(
        QStringLiteral("#plainStudioWindow{background:#1f2229;}"
                       "QPushButton{background:#ff4f7b;color:white;border:none;border-radius:4px;"
                       "padding:8px 22px;font-size:14px;}"
                       "QPushButton:hover{background:#ff6a90;}"
                       "QPushButton[cameraOn=\"true\"]{background:#3a3f4b;}"
                       "QLabel{color:#c9ccd3;font-size:12px;}"));

    m_preview = new PictureWidget(kPreviewSize, this);
    m_preview->setObjectName(QStringLiteral("previewHost"));
    // A child of the preview, so it lies on top of it and its position counts from the preview's
    // corner: 640 - 200 and 480 - 150 put it at (440, 330), flush with the bottom right.
    m_subScreen = new PictureWidget(kSubScreenSize, m_preview);
    m_subScreen->setObjectName(QStringLiteral("subScreen"));
    m_subScreen->move(kPreviewSize.width() - kSubScreenSize.width(),
                      kPreviewSize.height() - kSubScreenSize.height());
    m_subScreen->hide();

    m_cameraButton = new QPushButton(QString::fromUtf8(kCameraOff), this);
    m_cameraButton->setObjectName(QStringLiteral("cameraButton"));
    m_cameraButton->setCursor(Qt::PointingHandCursor);
    connect(m_cameraButton, &QPushButton::clicked, this, &PlainStudioWindow::onCameraButtonClicked);
    m_recordButton = new QPushButton(QStringLiteral("开始录制"), this);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    m_recordButton->setCursor(Qt::PointingHandCursor);
    connect(m_recordButton, &QPushButton::clicked, this, &PlainStudioWindow::onRecordButtonClicked);
    m_status = new QLabel(this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_status, 1);
    bar->addWidget(m_recordButton);
    bar->addWidget(m_cameraButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(m_preview);
    layout->addLayout(bar);

    // Attached after both picture widgets exist, because previewHost() and subScreen() hand out
    // these pointers and would return null before.
    m_session.attachWindow(this);
    m_session.initDrawing(kPreviewSize.width(), kPreviewSize.height());
    m_session.showIdlePicture();
    // Read once for the label; the preview and the drawing size stay at kPreviewSize either way.
    const QSize size = m_session.output().high() ? QSize(1280, 720) : QSize(640, 480);
    m_status->setText(QStringLiteral("输出: %1 × %2").arg(size.width()).arg(size.height()));

    connect(&m_session, &StudioSession::subScreenVisibilityChanged, m_subScreen,
            &QWidget::setVisible);
    // A stop by the user that is reported while the camera is running again leaves the button
    // alone; otherwise it would offer to start a running camera.
    connect(&m_session, &StudioSession::cameraStopped, this, [this](CameraStop why) {
        if (why != CameraStop::ByUser || !m_session.cameraRunning())
            setCameraButtonLook(false);
    });
    connect(&m_session, &StudioSession::warning, this,
            [this](const QString &text, const QString &title) {
                QMessageBox::warning(this, title, text);
            });
    // A normal stop asks for the path in onRecordButtonClicked(), so the dialog opens here just
    // for a failed recording, and not during a quit, where it would hold up the shutdown.
    connect(&m_session, &StudioSession::recordingEnded, this, [this](RecordingEnd how) {
        m_recordButton->setText(QStringLiteral("开始录制"));
        if (how == RecordingEnd::Failed && !m_quitting)
            storeRecording();
    });
    connect(&m_session, &StudioSession::recordingStored, this,
            [this](StoreOutcome outcome, const QString &location, const QString &reason) {
                if (outcome == StoreOutcome::Failed)
                    QMessageBox::warning(
                        this, QStringLiteral("Warn"),
                        QStringLiteral("录像未能保存到所选位置（%1），原文件保留在：%2")
                            .arg(reason, location));
            });
    // The flag is set before quit(), so that a close event from here on is accepted by
    // closeEvent().
    connect(&m_session, &StudioSession::shutdownFinished, this, [this] {
        m_quitDone = true;
        qApp->quit();
    });
}

PlainStudioWindow::~PlainStudioWindow() {
    // The session is held by reference and outlives this window; without this it would keep a
    // pointer to a destroyed one.
    m_session.attachWindow(nullptr);
}

PictureSink *PlainStudioWindow::previewHost() {
    return m_preview;
}

PictureSink *PlainStudioWindow::subScreen() {
    return m_subScreen;
}

void PlainStudioWindow::setCameraButtonLook(bool on) {
    m_cameraButton->setText(QString::fromUtf8(on ? kCameraOn : kCameraOff));
    m_cameraButton->setProperty("cameraOn", on);
    // Qt does not reapply a style sheet when a dynamic property changes; taking the style off and
    // on again makes the cameraOn selector count.
    m_cameraButton->style()->unpolish(m_cameraButton);
    m_cameraButton->style()->polish(m_cameraButton);
}

void PlainStudioWindow::onCameraButtonClicked() {
    if (m_session.cameraRunning()) {
        m_session.stopCamera();
        setCameraButtonLook(false);
        return;
    }
    // Nonzero means the camera did not start; the button changes after a success, so it needs no
    // reset here.
    if (m_session.startCamera() != 0) {
        QMessageBox::warning(this, QStringLiteral("Warn"), QStringLiteral("摄像头在别处使用了！"));
        return;
    }
    setCameraButtonLook(true);
}

void PlainStudioWindow::onRecordButtonClicked() {
    if (!m_session.recording()) {
        if (m_session.startRecording() != 0)
            return;
        m_recordButton->setText(QStringLiteral("停止录制"));
        return;
    }
    m_session.stopRecording();
    m_recordButton->setText(QStringLiteral("开始录制"));
    storeRecording();
}

void PlainStudioWindow::storeRecording() {
    // The folder and the name are joined without a separator, so one of them has to bring it.
    const QString proposed =
        QString::fromStdString(platform::videoFolder()) + m_session.proposedRecordingName();
    const QString target =
        QFileDialog::getSaveFileName(this, QStringLiteral("请选择保存路径"), proposed,
                                     QStringLiteral("*.mp4 *.avi *.wmv *.rmvb"));
    // A cancelled dialog gives an empty target, which is passed on as it is.
    m_session.storeRecording(target);
}

void PlainStudioWindow::quitApp() {
    if (m_quitting)
        return;
    m_quitting = true;
    m_session.shutdown();
}

void PlainStudioWindow::closeEvent(QCloseEvent *event) {
    if (m_quitDone) {
        event->accept();
        return;
    }
    quitApp();
    event->ignore();
}
