/*
 * Builds the tool bar's five buttons and turns their clicks into work on the session. The camera
 * and the desktop region are toggles kept in two flags, m_cameraOn and m_regionActive; the flags,
 * not the look of the buttons, decide whether a click starts or stops. Recording and photos are
 * handed to RecordWork and PhotoWork, and the record button follows the flow's activeChanged
 * signal. When a source ends by itself, a signal resets its flag and button together.
 */
#include "ui/main/LeftBottomWidget.h"

#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenDialog.h"
#include "ui/capture/RegionCapture.h"
#include "ui/output/PhotoWork.h"
#include "ui/output/RecordWork.h"
#include "ui/widgets/message_widget.h"

#include "engine/StudioControl.h"
#include "platform/Log.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(640, 70);
constexpr int kTopGap = 7;
// Starting fails at once only when there is no camera at all; a camera in use elsewhere is
// reported by the camera loop.
const char kNoCamera[] =
    QT_TRANSLATE_NOOP("LeftBottomWidget", "没有检测到摄像头，请连接摄像头后再试！");
} // namespace

LeftBottomWidget::LeftBottomWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("leftBottomWidget"));
    setFixedSize(kSize);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto makeButton = [this](const char *base, const char *name) {
        auto *button = new PushButton(QLatin1String(base), this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    m_screenButton = makeButton(res::toolbar::kScreen, "screenButton");
    m_soundButton = makeButton(res::toolbar::kSound, "soundButton");
    m_cameraButton = makeButton(res::toolbar::kCamera, "cameraButton");
    m_recordButton = makeButton(res::toolbar::kRecord, "recordButton");
    m_photoButton = makeButton(res::toolbar::kPhoto, "photoButton");
    m_screenButton->setAccessibleName(tr("屏幕"));
    m_soundButton->setAccessibleName(tr("音效"));
    m_cameraButton->setAccessibleName(tr("摄像头"));
    m_recordButton->setAccessibleName(tr("录制"));
    m_photoButton->setAccessibleName(tr("拍照"));

    auto *gap = new QLabel(this);
    gap->setFixedHeight(kTopGap);
    auto *row = new QHBoxLayout;
    for (PushButton *button :
         {m_screenButton, m_soundButton, m_cameraButton, m_recordButton, m_photoButton})
        row->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(gap);
    layout->addLayout(row);

    // Qt runs connections in the order they were made, so ClosePic goes out before captureScreen
    // opens or closes the region. The camera button is wired in the same order.
    connect(m_screenButton, &PushButton::clicked, this, &LeftBottomWidget::ClosePic);
    connect(m_screenButton, &PushButton::clicked, this, &LeftBottomWidget::captureScreen);
    connect(m_soundButton, &PushButton::clicked, this, &LeftBottomWidget::YinxiaoWork);
    connect(m_cameraButton, &PushButton::clicked, this, &LeftBottomWidget::ClosePic);
    connect(m_cameraButton, &PushButton::clicked, this, &LeftBottomWidget::CaptureWork);
    connect(m_recordButton, &PushButton::clicked, this, &LeftBottomWidget::toggleRecording);
    connect(m_photoButton, &PushButton::clicked, this, &LeftBottomWidget::takePhoto);

    // The engine ends the camera by itself when it cannot start or is lost: the button returns
    // to off so that one click starts it again.
    connect(&m_session, &StudioControl::cameraStopped, this, [this](CameraStop why) {
        // CaptureWork and BeforePlayPic reset the flag and the button themselves before they call
        // stopCamera, so a stop by the user needs nothing more here.
        if (why != CameraStop::ByUser)
            cameraEnded();
    });
    // The record flow owns the recording's dialogs and says when the button is on.
    m_recordFlow = new RecordWork(m_session, this, this);
    m_photoFlow = new PhotoWork(m_session, this, this);
    connect(m_recordFlow, &RecordWork::activeChanged, this, [this](bool active) {
        if (active)
            m_recordButton->setPressed();
        else
            m_recordButton->setNormal();
    });
}

// Resets only the flag and the button; a caller that wants the source ended must also call
// stopCamera.
void LeftBottomWidget::cameraEnded() {
    m_cameraOn = false;
    m_cameraButton->setNormal();
}

void LeftBottomWidget::CaptureWork() {
    if (!m_cameraOn) {
        m_cameraOn = true;
        // Only -1 counts as a failure here and takes the flag back; a camera that fails later is
        // reported through cameraStopped.
        if (m_session.sources().startCamera() == -1) {
            m_cameraOn = false;
            auto *box = new message_widget(tr(kNoCamera), window());
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName(QStringLiteral("noCameraBox"));
            box->show();
            m_cameraButton->setNormal();
            return;
        }
        m_cameraButton->setPressed();
        return;
    }
    cameraEnded();
    // The session promotes the desktop when it was the small picture and shows the idle one.
    m_session.sources().stopCamera();
}

void LeftBottomWidget::captureScreen() {
    if (!m_regionActive) {
        // The frame, its grab thread and its tool bar start the desktop source themselves.
        auto *region = new RegionCapture(m_session, this);
        // The capture is still emitting its own signal when this runs, so it is freed with
        // deleteLater, not with delete.
        connect(region, &RegionCapture::closed, this, [this, region] {
            disposeRestoreCapscreenbutton();
            region->deleteLater();
        });
        connect(region, &RegionCapture::unavailable, this, [this, region](const QString &why) {
            disposeRestoreCapscreenbutton();
            region->deleteLater();
            auto *box = new message_widget(why);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        });
        // Pointer, button and flag are set before open(): if open() reports unavailable at once,
        // the handler above resets them last. Set afterwards, they would leave the button pressed
        // with no region behind it.
        m_region = region;
        m_screenButton->setPressed();
        m_regionActive = true;
        // Goes out before open() so that the main window has connected to the frame's signals when
        // the frame starts sending them.
        emit openRegionCapture(region);
        region->open();
        return;
    }
    closeRegionCapture();
}

void LeftBottomWidget::closeRegionCapture() {
    emit closeJiePing();
    // m_region is a QPointer and turns null once the capture is deleted. If close() also brings
    // the closed signal, its handler only repeats the reset below.
    if (m_region)
        m_region->close();
    m_screenButton->setNormal();
    m_regionActive = false;
}

void LeftBottomWidget::disposeRestoreCapscreenbutton() {
    m_screenButton->setNormal();
    m_regionActive = false;
}

// Ends whichever of the two toggled sources is on and does nothing when both are off.
void LeftBottomWidget::BeforePlayPic() {
    if (m_cameraOn) {
        cameraEnded();
        m_session.sources().stopCamera();
    }
    if (m_regionActive)
        closeRegionCapture();
}

void LeftBottomWidget::YinxiaoWork() {
    emit openSoundPanel();
    // The sound button is no toggle: it returns to normal at once, whether or not the panel stays
    // open.
    m_soundButton->setNormal();
}

void LeftBottomWidget::toggleRecording() {
    // The state is read before toggle() changes it, so a running recording logs the stop text.
    writeLog(m_session.recorder().recording() ? "record work  stop" : "record work start:");
    m_recordFlow->toggle();
}

void LeftBottomWidget::takePhoto() {
    m_photoFlow->takePhoto();
    m_photoButton->setNormal();
}

// For the camera only the flag and the button change here; MainWidget::quitApp calls the session's
// shutdown next, and that stops the camera itself.
void LeftBottomWidget::endSourcesForQuit() {
    m_cameraOn = false;
    m_cameraButton->setNormal();
    if (m_regionActive)
        closeRegionCapture();
}
