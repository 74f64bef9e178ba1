#pragma once
// One desktop region capture from opening to closing: the frame, its grab thread and its tool
// bar, wired together. The studio window creates one per press of its screen button and
// listens to the signals below; it never reaches into the frame or the tool bar.
#include <QObject>
#include <QPointer>
#include <QRect>

class CapScreenToolWidget;
class CaptureScreenDialog;
class StudioControl;

class RegionCapture : public QObject {
    Q_OBJECT
public:
    static constexpr QRect kStartFrame{300, 300, 400, 300};

    explicit RegionCapture(StudioControl &session, QObject *parent = nullptr);
    ~RegionCapture() override;

    // Shows the frame and the tool bar and starts the desktop source. False (and `unavailable`
    // emitted) when this desktop does not let programs read the screen.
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

    StudioControl &m_session;
    QPointer<CaptureScreenDialog> m_frame;
    QPointer<CapScreenToolWidget> m_toolBar;
    bool m_open = false;
};
