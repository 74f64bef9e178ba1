#pragma once
// A compact studio window: the 640 x 480 preview with its picture-in-picture window, a camera
// switch and a record button. It drives the engine through the studio session like the full
// studio does.
#include "engine/StudioWindowInterface.h"

#include <QWidget>

class PictureWidget;
class QPushButton;
class QLabel;
class StudioSession;

class PlainStudioWindow : public QWidget, public StudioWindowInterface {
    Q_OBJECT
public:
    explicit PlainStudioWindow(StudioSession &session, QWidget *parent = nullptr);
    ~PlainStudioWindow() override;

    PictureSink *previewHost() override;
    PictureSink *subScreen() override;

    QPushButton *cameraButton() const { return m_cameraButton; }
    PictureWidget *previewWidget() const { return m_preview; }

public slots:
    void quitApp();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onCameraButtonClicked();
    void onRecordButtonClicked();

private:
    void setCameraButtonLook(bool on);
    void storeRecording();
    StudioSession &m_session;
    PictureWidget *m_preview = nullptr;
    PictureWidget *m_subScreen = nullptr;
    QPushButton *m_cameraButton = nullptr;
    QPushButton *m_recordButton = nullptr;
    QLabel *m_status = nullptr;
    bool m_quitting = false;
    bool m_quitDone = false;
};
