#pragma once
// The studio's one main window: a frameless card with its own title bar, the preview and tool
// bar on the left, the pages on the right, the floating small picture and the tray icon.
#include "engine/StudioWindowInterface.h"

#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

class CapSetDlg;
class ContentWidget;
class LeftBottomWidget;
class LeftTopWidget;
class OutputStatusLine;
class RightWidget;
class StudioControl;
class TitleWidget;
class TrayMenu;
class VersionPrompter;
class little_widget;
class yinxiao_widget;

class MainWidget : public QWidget, public StudioWindowInterface {
    Q_OBJECT
public:
    static constexpr QSize kFullSize{1070, 670};
    static constexpr int kHalfWidth = 710;

    explicit MainWidget(StudioControl &session, QWidget *parent = nullptr);
    ~MainWidget() override;

    PictureSink *previewHost() override;
    PictureSink *subScreen() override;

    ContentWidget *content() const { return m_content; }
    TitleWidget *title() const { return m_title; }
    little_widget *subScreenWidget() const { return m_little; }
    LeftTopWidget *preview() const;
    LeftBottomWidget *toolBar() const;
    RightWidget *rightColumn() const;
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    TrayMenu *trayMenu() const { return m_trayMenu; }
    bool rightShown() const { return m_rightShown; }
    QString backgroundPath() const { return m_backgroundPath; }
    // Centred on the primary screen, as the guide opens; the constructor does this.
    void centreOnScreen();
    // Opens where the user left it (a position read from the settings); a position whose title
    // bar would lie on no screen any more (a monitor unplugged) centres it instead.
    void restorePosition(const QPoint &saved);
    // The title bar's close hides the studio into the tray. Where the desktop has no tray the
    // studio could not be reached again (minimised, many such desktops show it nowhere), so
    // close quits as the tray's quit does. Asked at each press: a panel may come or go.
    bool trayAvailable() const;
    // For tests: answer as if the desktop had a tray, or had none.
    void setTrayAvailable(bool available) { m_trayOverride = available ? 1 : 0; }

signals:
    void transferFinalsizeToSubscreenwidget(int width, int height);

public slots:
    void on_close();
    void on_mini();
    void ProcessRightWidget();
    void showApp();
    void quitApp();
    // The session ends (logout, SIGTERM): quits without asking anyone; a running recording is
    // stopped and kept in the video folder.
    void quitWithoutQuestions();
    // The camera and size dialog, raised when it is already open.
    void openCaptureSettings();
    void trayiconActivated(QSystemTrayIcon::ActivationReason reason);
    void manageCapscreensize(int x, int y, int width, int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTray();
    void connectSession();
    // Start buttons and small picture from what runs now.
    void updateSourceWidgets();
    void updateCameraIndicator();
    // A message in the studio's own box over the window (nothing while quitting).
    void showMessage(const QString &text);

    StudioControl &m_session;
    ContentWidget *m_content = nullptr;
    TitleWidget *m_title = nullptr;
    little_widget *m_little = nullptr;
    OutputStatusLine *m_status = nullptr;
    QString m_backgroundPath;
    bool m_pressed = false;
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_rightShown = true;

    QSystemTrayIcon *m_trayIcon = nullptr;
    TrayMenu *m_trayMenu = nullptr;
    VersionPrompter *m_versionPrompter = nullptr;
    // -1: ask the desktop.
    int m_trayOverride = -1;
    // The background scaled for the current size and pixel ratio.
    QPixmap m_background;
    QString m_backgroundKey;
    bool m_quitting = false;
    bool m_quitDone = false;
    // Windows the studio opens once and raises again.
    QPointer<CapSetDlg> m_captureSettings;
    QPointer<yinxiao_widget> m_soundBoard;
};
