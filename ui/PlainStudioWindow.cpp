#include "ui/PlainStudioWindow.h"

#include "engine/CaptureManager.h"
#include "engine/Log.h"
#include "platform/Paths.h"
#include "services/HttpClient.h"
#include "services/VersionCheck.h"
#include "ui/PictureWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QSize kPreviewSize(640, 480);
const QSize kSubScreenSize(200, 150);
const char kCameraOn[] = "关闭摄像头";
const char kCameraOff[] = "开启摄像头";
} // namespace

PlainStudioWindow::PlainStudioWindow(CaptureManager &engine, QWidget *parent)
    : QWidget(parent), m_engine(engine) {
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

    m_engine.mainWidget = this;
    m_engine.Init(kPreviewSize.width(), kPreviewSize.height());
    // With no service configured the check fails at once, so an offline start is not held up.
    services::HttpClient versionClient;
    m_engine.NeedUpdate = services::VersionCheck::startupCheck(versionClient);
    m_engine.showBackground();
    m_status->setText(
        QStringLiteral("输出: %1 × %2").arg(m_engine.outWidth).arg(m_engine.outHeight));
}

PlainStudioWindow::~PlainStudioWindow() {
    if (m_engine.mainWidget == this)
        m_engine.mainWidget = nullptr;
}

PictureSink *PlainStudioWindow::previewHost() {
    return m_preview;
}

PictureSink *PlainStudioWindow::subScreen() {
    return m_subScreen;
}

void PlainStudioWindow::setSubScreenVisible(bool visible) {
    QMetaObject::invokeMethod(
        m_subScreen, [this, visible] { m_subScreen->setVisible(visible); }, Qt::QueuedConnection);
}

void PlainStudioWindow::setPreviewButtonsVisible(bool) {
    // This window has no start-broadcast or arrow button over the preview.
}

void PlainStudioWindow::setCameraButtonOff() {
    QMetaObject::invokeMethod(
        this, [this] { setCameraButtonLook(false); }, Qt::QueuedConnection);
}

void PlainStudioWindow::setCameraButtonLook(bool on) {
    m_cameraButton->setText(QString::fromUtf8(on ? kCameraOn : kCameraOff));
    m_cameraButton->setProperty("cameraOn", on);
    m_cameraButton->style()->unpolish(m_cameraButton);
    m_cameraButton->style()->polish(m_cameraButton);
}

void PlainStudioWindow::onCameraButtonClicked() {
    if (m_engine.cameraRunning) {
        m_engine.stopPlay();
        m_engine.cameraSwitchedOff();
        m_engine.showBackground();
        setCameraButtonLook(false);
        return;
    }
    if (m_engine.startPlay() != 0) {
        QMessageBox::warning(this, QStringLiteral("Warn"), QStringLiteral("摄像头在别处使用了！"));
        return;
    }
    setCameraButtonLook(true);
}

void PlainStudioWindow::onRecordButtonClicked() {
    if (!m_engine.recording) {
        writeLog("record work start:");
        m_engine.recordStart = QDateTime::currentDateTime();
        if (m_engine.startRecord() != 0)
            return;
        m_recordButton->setText(QStringLiteral("停止录制"));
        return;
    }
    writeLog("record work  stop");
    m_engine.stopRecord();
    m_recordButton->setText(QStringLiteral("开始录制"));
    storeRecording();
}

void PlainStudioWindow::storeRecording() {
    // Proposed in the Documents video folder that every recording start creates.
    const QString proposed = QString::fromStdString(
        platform::documentsFolder() + "/VantorelleBanlv/Video/" + m_engine.recorder->beginSave());
    const QString target =
        QFileDialog::getSaveFileName(this, QStringLiteral("请选择保存路径"), proposed,
                                     QStringLiteral("*.mp4 *.avi *.wmv *.rmvb"));
    const StoreResult result = m_engine.recorder->finishSave(target.toStdString());
    if (result.outcome == StoreOutcome::Failed)
        QMessageBox::warning(this, QStringLiteral("Warn"),
                             QStringLiteral("录像未能保存到所选位置（%1），原文件保留在：%2")
                                 .arg(QString::fromStdString(result.reason),
                                      QString::fromStdString(result.location)));
}

void PlainStudioWindow::quitApp() {
    if (!m_quitDone) {
        m_engine.stopPlay();
        m_engine.stopPlayScreen();
        m_engine.stopRecord();
        // A loop still in its last frame must not outlive the engine at exit.
        m_engine.waitForLoopsToEnd(3000);
    }
    m_engine.saveConfig();
    m_quitDone = true;
    qApp->quit();
}

void PlainStudioWindow::closeEvent(QCloseEvent *event) {
    quitApp();
    event->accept();
}
