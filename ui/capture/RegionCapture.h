#pragma once
// One desktop region capture from opening to closing: the frame, its grab thread and its tool
// bar, wired together. The studio window creates one per press of its screen button and
// listens to the signals below; it never reaches into the frame or the tool bar.
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenDialog.h"

class PipeWireScreenStream;
class PortalScreenCast;
class StudioControl;
class WindowPlaceProbe;

class RegionCapture : public QObject {
    Q_OBJECT
public:
    static constexpr QRect kStartFrame{300, 300, 400, 300};
    // Where config.ini keeps the ScreenCast portal's restore token, so that the next run on a
    // Wayland desktop gets the same screen without the desktop's dialog.
    static constexpr const char *kRestoreTokenSection = "ScreenCast";
    static constexpr const char *kRestoreTokenKey = "RestoreToken";

    explicit RegionCapture(StudioControl &session, QObject *parent = nullptr);
    ~RegionCapture() override;

    // Shows the frame and the tool bar and starts the desktop source. False (and `unavailable`
    // emitted) when this desktop does not let programs read the screen. On Wayland the
    // desktop's ScreenCast dialog asks which screen or window to share; the frame's inside is
    // then cut from that picture, and a refused or cancelled dialog emits `unavailable` and
    // closes the capture.
    bool open();
    bool isOpen() const { return m_open; }

    CaptureScreenDialog *frame() const { return m_frame; }
    CapScreenToolWidget *toolBar() const { return m_toolBar; }

signals:
    // The capture ended (quit button or close()); the screen button returns to normal.
    void closed();
    // While the desktop is the small picture: the frame's new geometry (screen pixels), from
    // which the sub-picture window takes its size.
    void smallPictureFrameChanged(int x, int y, int width, int height);
    // The desktop became the main picture: the sub-picture window returns to its start place.
    void restoreSubPicture();
    void unavailable(const QString &why);

public slots:
    // Ends the capture as the tool bar's quit button does.
    void close();

private:
    void forwardFrame(int x, int y, int width, int height);
    void onToolBarEnded();
    void startPortal();
    void onPortalStarted(const QString &restoreToken);
    void onPortalFailed(const QString &why);
    void endPortal();
    void scheduleArrange();
    void arrange();

    StudioControl &m_session;
    QPointer<CaptureScreenDialog> m_frame;
    QPointer<CapScreenToolWidget> m_toolBar;
    bool m_open = false;
    // Window managers that place windows themselves may put the frame and its tool bar
    // anywhere and ignore where we move them: the bar is asked back below the frame a few
    // times after each landing, then left where it is, kept reachable above the frame.
    bool m_arrangePending = false;
    int m_placementRequests = 0;
    std::unique_ptr<WindowPlaceProbe> m_places;
    PortalScreenCast *m_portal = nullptr;
    std::shared_ptr<PipeWireScreenStream> m_portalStream;
};
