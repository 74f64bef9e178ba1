#pragma once
// The picture sources and their loops: the camera loop and the desktop loop on threads of their
// own (started, stopped and joined here), the slideshow's picture mode, the idle picture, and
// the camera and size chosen. Windows give it their commands through SourceControl; the loops
// see it only as their LoopContext. Reports (roles, a loop's end, warnings) go to the listener.
#include "capture/CCodecMutex.h"
#include "capture/FrameBuffer.h"
#include "engine/EngineListener.h"
#include "engine/FrameSettings.h"
#include "engine/LoopContext.h"
#include "engine/SourceControl.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCaptureVideo;
class EffectState;
class OutputSink;
class QObject;
class SourceRoles;

class SourceLoops : public SourceControl, private LoopContext {
public:
    // The idle picture the program brings, relative to its data folder.
    static constexpr const char *kBuiltInIdlePicture = ".//guajian//left_bg.png";

    SourceLoops(std::shared_ptr<CCaptureVideo> capture, OutputSink &sink, SourceRoles &roles,
                const EffectState &effects);
    // Stops both loops and joins their threads.
    ~SourceLoops() override;
    SourceLoops(const SourceLoops &) = delete;
    SourceLoops &operator=(const SourceLoops &) = delete;

    // Null: nobody listens (while the owner goes away).
    void setListener(EngineListener *listener) { m_listener = listener; }
    // Starts the window library for the effects' drawing surfaces, at the studio's size.
    void initDrawing(int width, int height);
    bool glAvailable() const { return m_glReady; }

    // --- SourceControl ------------------------------------------------------------------------
    bool cameraRunning() const override { return m_cameraWanted || !m_pendingCamera.empty(); }
    bool screenRunning() const override { return m_screenWanted; }
    bool pictureMode() const override { return m_pictureMode; }
    RoleSnapshot roles() const override;
    OutputGeometry output() const override;
    QSize chosenSize() const override { return QSize(m_outWidth, m_outHeight); }
    int startCamera() override;
    void stopCamera() override;
    int restartCamera() override;
    QStringList relistCameras() override;
    int chosenCamera() const override { return m_cameraIndex; }
    QString chosenCameraName() const override;
    void chooseCamera(int index) override;
    std::vector<QSize> cameraSizes(int *index640 = nullptr) override;
    int chosenSizeIndex() const override { return m_sizeIndex; }
    void chooseSize(int index, const QSize &size) override;
    void startScreenCapture() override;
    void stopScreenCapture() override;
    void setScreenDialogOpen(bool open) override { m_screenDialogOpen = open; }
    void chooseScreenAsMain() override;
    void chooseScreenAsSmall() override;
    void writeScreenFrame(const unsigned char *frame) override;
    void enterPictureMode() override;
    void leavePictureMode() override;
    int publishStill(const QImage &picture) override;
    int setIdlePicture(const QString &path) override;
    QString idlePicture() const override;
    // Also the loops' report that no source fills the output any more.
    void showIdlePicture() override;

    // --- as the settings table stores them ----------------------------------------------------
    std::string storedCameraName() const { return m_cameraName; }
    void setStoredCameraName(const std::string &name) { m_cameraName = name; }
    // The size to store: the chosen one, or without a camera this run the stored one unchanged.
    QSize storedCaptureSize() const;
    void setStoredCaptureWidth(int width) { m_storedCaptureWidth = width; }
    void setStoredCaptureHeight(int height) { m_storedCaptureHeight = height; }
    // Makes the stored camera and size the chosen ones among the cameras present: another
    // camera (the first) when it is gone, the camera's own 640 x 480 entry when the size is.
    void settleStoredCamera();
    // "" while the built-in idle picture is used.
    std::string storedIdlePicture() const;
    // A picture gone since the last run leaves the built-in one.
    void restoreIdlePicture(const std::string &path);

    // --- quitting -----------------------------------------------------------------------------
    // Asks both loops to stop. Then poll loopsEnded() (from an event, never by spinning the
    // event loop) and call joinEndedLoops() to collect them.
    void requestStop();
    bool loopsEnded() const { return m_cameraLoopDone && m_screenLoopDone; }
    bool cameraLoopEnded() const { return m_cameraLoopDone; }
    bool screenLoopEnded() const { return m_screenLoopDone; }
    // Joins the loops that have ended; returns the names of those still running.
    std::vector<std::string> joinEndedLoops();

private:
    // LoopContext: what the frame loops may use.
    FrameSettings frameSettings() const override;
    bool cameraWanted() const override { return m_cameraWanted; }
    bool screenWanted() const override { return m_screenWanted; }
    SourceRoles &sourceRoles() override { return m_roles; }
    CCaptureVideo &camera() override { return *m_capture; }
    OutputSink &sink() override { return m_sink; }
    void copyScreenFrame(unsigned char *target) override;
    std::atomic<bool> &drawingReady() override { return m_glReady; }
    QSize drawingSize() const override { return QSize(m_baseWidth, m_baseHeight); }
    void warn(const std::string &text) override;
    void rolesChanged() override;
    void cameraStarted() override;
    void cameraGaveUp() override { m_cameraWanted = false; }
    void cameraLoopFinished(CameraStop why) override;
    void screenLoopFinished() override;

    int startCameraLoop();
    void stopCameraLoop();
    void startScreenLoop();
    void launchCameraLoop(const std::string &device);
    // Run on the GUI thread after a loop has ended: join it and start a queued camera.
    void onCameraLoopEnded();
    void onScreenLoopEnded();
    void chooseCameraSize(int wantedWidth, int wantedHeight);
    void sourcesChanged();
    void postToGui(std::function<void()> call);

    std::atomic<EngineListener *> m_listener{nullptr};
    std::unique_ptr<QObject> m_guiAnchor;
    std::shared_ptr<CCaptureVideo> m_capture;
    OutputSink &m_sink;
    SourceRoles &m_roles;
    const EffectState &m_effects;

    std::thread m_cameraThread;
    std::thread m_screenThread;
    // A camera start asked for while the previous loop winds down (GUI thread only).
    std::string m_pendingCamera;
    std::atomic<bool> m_cameraWanted{false};
    std::atomic<bool> m_screenWanted{false};
    // False from a loop's launch until its last act; then its thread is ready to be joined.
    std::atomic<bool> m_cameraLoopDone{true};
    std::atomic<bool> m_screenLoopDone{true};
    std::atomic<bool> m_pictureMode{false};
    std::atomic<bool> m_screenDialogOpen{false};
    // True once GLFW was initialised by initDrawing and not terminated since.
    std::atomic<bool> m_glReady{false};
    std::atomic<int> m_baseWidth{640};
    std::atomic<int> m_baseHeight{480};

    CCodecMutex m_screenFrameLock; // guards m_screenFrame
    FrameBuffer m_screenFrame;
    mutable std::mutex m_idleLock; // guards m_idlePicture
    QString m_idlePicture;

    // Camera choice (GUI thread) and the size every loop reads.
    int m_cameraIndex = 0;
    int m_sizeIndex = 0;
    std::string m_cameraName;
    std::atomic<int> m_outWidth{640};
    std::atomic<int> m_outHeight{480};
    // The size the settings file holds; with no camera at start it is written back unchanged.
    int m_storedCaptureWidth = -1;
    int m_storedCaptureHeight = -1;
    bool m_keepStoredCapture = false;
};
