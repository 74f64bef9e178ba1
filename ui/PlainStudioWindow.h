#pragma once
// A compact studio window: the 640 x 480 preview with its picture-in-picture window and a camera
// switch. It drives the engine through the same interface as the full studio.
#include "engine/StudioWindowInterface.h"

#include <QWidget>

class CaptureManager;
class PictureWidget;
class QPushButton;
class QLabel;

class PlainStudioWindow : public QWidget, public StudioWindowInterface {
    Q_OBJECT
public:
    explicit PlainStudioWindow(CaptureManager &engine, QWidget *parent = nullptr);
    ~PlainStudioWindow() override;

    PictureSink *previewHost() override;
    PictureSink *subScreen() override;
    void setSubScreenVisible(bool visible) override;
    void setPreviewButtonsVisible(bool visible) override;
    void setCameraButtonOff() override;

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
    CaptureManager &m_engine;
    PictureWidget *m_preview = nullptr;
    PictureWidget *m_subScreen = nullptr;
    QPushButton *m_cameraButton = nullptr;
    QPushButton *m_recordButton = nullptr;
    QLabel *m_status = nullptr;
    bool m_quitDone = false;
};
