#pragma once
// The studio's own title bar: logo, the virtual-camera mark, feedback, settings (with the update
// badge when a newer version exists), minimise and close (to the tray).
#include <QWidget>

class ClickButton;
class VirtualCameraIndicator;
class QPushButton;

class TitleWidget : public QWidget {
    Q_OBJECT
public:
    TitleWidget(int needUpdate, QWidget *parent = nullptr);
    // Tab goes left to right as the buttons stand; the window calls it once it is built.
    void arrangeTabOrder();

    QPushButton *miniButton() const { return m_miniButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    QPushButton *settingsButton() const { return m_settingsButton; }
    // Where other programs find the picture as a camera.
    VirtualCameraIndicator *cameraIndicator() const { return m_cameraIndicator; }
    // Shows or hides the new-version badge on the settings button.
    void setNeedUpdate(int needUpdate);

signals:
    void closeMainWindow();
    void miniMainWindow();
    void signalUpdateGuajian();
    // The capture settings dialog should open (each click opens a further one); its
    // signalUpdateGuajian is to be routed to this bar's signalUpdateGuajian.
    void settingsRequested();
    // The feedback dialog should open.
    void feedbackRequested();

public slots:
    void triggerCloseButton();
    void triggerMiniButton();
    void FeedBackWork();
    void openCapSetDlg();

private:
    QPushButton *m_miniButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    VirtualCameraIndicator *m_cameraIndicator = nullptr;
};
