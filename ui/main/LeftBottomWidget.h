#pragma once
// The tool bar under the preview: desktop region, sound effects, camera, recording, photo.
// The camera and region buttons remember whether they started their source, so a second click
// always stops what the first one started.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class PhotoWork;
class PushButton;
class RegionCapture;
class RecordWork;
class StudioControl;

class LeftBottomWidget : public QWidget {
    Q_OBJECT
public:
    explicit LeftBottomWidget(StudioControl &session, QWidget *parent = nullptr);

    PushButton *screenButton() const { return m_screenButton; }
    PushButton *soundButton() const { return m_soundButton; }
    PushButton *cameraButton() const { return m_cameraButton; }
    PushButton *recordButton() const { return m_recordButton; }
    PushButton *photoButton() const { return m_photoButton; }
    // The recording's flow (save dialog, kept recordings, the question before quitting).
    RecordWork *recordFlow() const { return m_recordFlow; }
    // Whether the camera button last started the camera (the camera-button flag).
    bool cameraOn() const { return m_cameraOn; }
    bool regionCaptureActive() const { return m_regionActive; }
    // The quit sequence: the camera and the region capture end without touching the buttons'
    // owners again.
    void endSourcesForQuit();

signals:
    void transferScreenToLefttopWidget(QPixmap screen);
    void closeJiePing();
    void ClosePic();
    // A region capture is opening: the studio window follows its frame with the small picture.
    void openRegionCapture(RegionCapture *capture);
    // The sound panel should open (or come to the front when it is open).
    void openSoundPanel();

public slots:
    void captureScreen();
    void disposeRestoreCapscreenbutton();
    void BeforePlayPic();
    void CaptureWork();
    void YinxiaoWork();
    // Starts a recording, or stops the one running and offers to save it.
    void toggleRecording();
    void takePhoto();

private:
    void cameraEnded();
    void closeRegionCapture();

    StudioControl &m_session;
    bool m_regionActive = false;
    QPointer<RegionCapture> m_region;
    PushButton *m_screenButton = nullptr;
    PushButton *m_soundButton = nullptr;
    PushButton *m_cameraButton = nullptr;
    PushButton *m_recordButton = nullptr;
    PushButton *m_photoButton = nullptr;
    RecordWork *m_recordFlow = nullptr;
    PhotoWork *m_photoFlow = nullptr;
    bool m_cameraOn = false;
};
