#pragma once
// The engine: owns the picture sources and their loops, and the parts that each own one thing:
// the effect state, the output sink, the source roles, the recording and the stored settings.
// Created once, before any window.
//
// Windows never call this class: they talk to the StudioSession, which forwards typed commands
// here and turns the engine's reports (EngineListener) into Qt signals. The frame loops see the
// engine only as their LoopContext.
#include "capture/CCodecMutex.h"
#include "capture/FrameBuffer.h"
#include "engine/CodecLibrary.h"
#include "engine/EffectState.h"
#include "engine/EngineListener.h"
#include "engine/FrameSettings.h"
#include "engine/LoopContext.h"
#include "engine/OutputSink.h"
#include "engine/Recorder.h"
#include "engine/SettingsTable.h"
#include "engine/SourceRoles.h"

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCaptureVideo;
class QObject;
class StudioWindowInterface;
class VideoOutputIo;

class CaptureManager : private LoopContext {
public:
    // The capture object can be given (a replayed camera), and so can the devices the virtual
    // camera writes to (a replayed loopback device); by default both are the system's.
    // Check codecLibraryLoaded() afterwards: without the recorder library the program cannot run.
    explicit CaptureManager(std::shared_ptr<CCaptureVideo> captureObject = nullptr,
                            std::shared_ptr<VideoOutputIo> cameraOutputIo = nullptr);
    // Stops what still runs and joins every thread it owns.
    ~CaptureManager() override;
    CaptureManager(const CaptureManager &) = delete;
    CaptureManager &operator=(const CaptureManager &) = delete;

    void setListener(EngineListener *listener) { m_listener = listener; }
    // The window's two picture widgets (null: none). Returns once no loop uses the old ones.
    void setStudioWindow(StudioWindowInterface *window);
    bool codecLibraryLoaded() const { return m_codecLibrary.isLoaded(); }

    // --- sources ------------------------------------------------------------------------------
    void Init(int width, int height);
    // Starts the camera loop; -1 when there is no camera at the chosen index. When the previous
    // camera loop is still winding down the start is queued and happens when it has ended.
    int startPlay();
    // Asks the camera loop to stop; it ends by itself (cameraStopped reports it).
    int stopPlay();
    int startPlayScreen();
    void stopPlayScreen();
    void showBackground();
    // Makes a readable picture the idle picture; -1 (and the previous one kept) otherwise.
    int setBackgroundPicture(const QString &path);
    QString backgroundPicture() const;
    void enterPictureMode();
    void leavePictureMode();
    // The slideshow's output: a 640 x 480 upright RGB32 picture into the feed (flag "small"),
    // the last frame and the preview.
    int publishStill(const QImage &picture);
    // The region grabber's frame: 640 x 480, 4 bytes per pixel, bottom-up.
    void writeScreenFrame(const unsigned char *frame);
    // The output picture last written (either size), upright.
    QImage outputSnapshot() const { return m_sink->snapshot(); }
    // Empty while the feed is fully available; otherwise one sentence for the user.
    std::string feedUnavailableReason() const { return m_sink->feedUnavailableReason(); }
    FrameFeed::CameraOutputs cameraOutputs() const { return m_sink->cameraOutputs(); }
    quint64 framesPublished() const { return m_sink->framesPublished(); }

    // Role changes made by the studio window (camera switch, screen-region tool).
    void cameraSwitchedOff();
    void screenCaptureClosed();
    void chooseScreenAsMain();
    void chooseScreenAsSmall();
    void setScreenDialogOpen(bool open) { m_screenDialogOpen = open; }
    void setScreenRunning(bool running) { m_screenWanted = running; }

    // --- effects ------------------------------------------------------------------------------
    EffectState &effects() { return m_effects; }
    const EffectState &effects() const { return m_effects; }

    // --- cameras and sizes --------------------------------------------------------------------
    // Lists the cameras again and keeps the chosen one by name. The list.
    std::vector<std::string> relistCameras();
    int chosenCamera() const { return m_cameraIndex; }
    std::string chosenCameraName() const;
    void chooseCamera(int index);
    std::vector<std::pair<int, int>> sizesOfChosenCamera(int *index640);
    void chooseSize(int index, int width, int height);
    int chosenSize() const { return m_sizeIndex; }
    int chosenWidth() const { return m_outWidth; }
    int chosenHeight() const { return m_outHeight; }

    // --- recording ----------------------------------------------------------------------------
    // -1 while a recording runs or the previous one is still finishing its file.
    int startRecord();
    int stopRecord();
    bool isRecording() const { return m_recording; }
    QDateTime recordStart() const;
    // The sound input a recording would take, "" when there is none (asks the sound server).
    std::string microphoneName();
    Recorder &recorderObject() { return *m_recorder; }

    // --- state --------------------------------------------------------------------------------
    bool isCameraRunning() const { return m_cameraWanted || !m_pendingCamera.empty(); }
    bool isScreenRunning() const { return m_screenWanted; }
    bool isPictureMode() const { return m_pictureMode; }
    bool cameraLoopEnded() const { return m_cameraLoopDone; }
    bool screenLoopEnded() const { return m_screenLoopDone; }
    RoleSnapshot roles() const { return m_roles.snapshot(); }
    OutputGeometry output() const;
    FrameSettings frameSettings() const override;
    bool firstRun() const { return m_firstRun; }
    bool welcomeWanted() const { return m_welcomeWanted; }
    int needUpdate() const { return m_needUpdate; }
    void setNeedUpdate(int value) { m_needUpdate = value; }
    bool glAvailable() const { return m_glReady; }

    // --- quitting -----------------------------------------------------------------------------
    // Stops both loops and the recording. Then poll allWorkersEnded() (from an event, never by
    // spinning the event loop) and call joinEndedWorkers() to collect them.
    void requestStopAll();
    bool allWorkersEnded() const;
    // Joins the threads that have ended; returns the names of those still running.
    std::vector<std::string> joinEndedWorkers();

    // --- settings -----------------------------------------------------------------------------
    void saveConfig();
    // Where the user left the studio window; (-1, -1) when it should be centred.
    QPoint windowPosition() const;
    void setWindowPosition(const QPoint &position);
    // The slideshow's pictures and the sound board's volume, kept between runs.
    QStringList slidePictures() const;
    void setSlidePictures(const QStringList &paths);
    int soundVolume() const;
    void setSoundVolume(int volume);

private:
    // LoopContext: what the frame loops may use.
    bool cameraWanted() const override { return m_cameraWanted; }
    bool screenWanted() const override { return m_screenWanted; }
    SourceRoles &sourceRoles() override { return m_roles; }
    CCaptureVideo &camera() override { return *m_capture; }
    OutputSink &sink() override { return *m_sink; }
    void copyScreenFrame(unsigned char *target) override;
    std::atomic<bool> &drawingReady() override { return m_glReady; }
    QSize drawingSize() const override { return QSize(m_baseWidth, m_baseHeight); }
    void warn(const std::string &text) override;
    void rolesChanged() override;
    void cameraStarted() override;
    void cameraGaveUp() override { m_cameraWanted = false; }
    void showIdlePicture() override { showBackground(); }
    void cameraLoopFinished(CameraStop why) override;
    void screenLoopFinished() override;

    void initConfig();
    void applyStoredSettings(const StoredSettings &stored);
    StoredSettings currentSettings() const;
    void chooseCameraSize(int wantedWidth, int wantedHeight);
    void launchCameraLoop(const std::string &device);
    // Run on the GUI thread after a loop has ended: join it and start a queued camera.
    void onCameraLoopEnded();
    void onScreenLoopEnded();
    void postToGui(std::function<void()> call);

    std::atomic<EngineListener *> m_listener{nullptr};
    std::unique_ptr<QObject> m_guiAnchor;
    CodecLibrary m_codecLibrary;
    std::shared_ptr<CCaptureVideo> m_capture;
    std::unique_ptr<OutputSink> m_sink;
    EffectState m_effects;
    SourceRoles m_roles;
    std::unique_ptr<Recorder> m_recorder;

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
    std::atomic<bool> m_recording{false};
    std::atomic<qint64> m_recordStartMs{0};
    std::atomic<int> m_needUpdate{0};
    // True once GLFW was initialised by Init and not terminated since.
    std::atomic<bool> m_glReady{false};
    int m_baseWidth = 640;
    int m_baseHeight = 480;

    CCodecMutex m_screenFrameLock; // guards m_screenFrame
    FrameBuffer m_screenFrame;
    mutable std::mutex m_backgroundLock; // guards m_backgroundPath
    QString m_backgroundPath;

    // Camera choice (GUI thread) and the size every loop reads.
    int m_cameraIndex = 0;
    int m_sizeIndex = 0;
    std::string m_cameraName;
    std::atomic<int> m_outWidth{640};
    std::atomic<int> m_outHeight{480};

    // Settings (config.ini).
    std::string m_configFile;
    bool m_firstRun = false;
    bool m_welcomeWanted = false;
    // With no camera at start the stored size is written back unchanged at quit.
    bool m_keepStoredCapture = false;
    int m_storedCaptureWidth = 0;
    int m_storedCaptureHeight = 0;
    std::mutex m_microphoneLock;     // guards the capture object's microphone lookup and its name
    mutable std::mutex m_windowLock; // guards m_windowPosition, m_slidePictures, m_soundVolume
    QPoint m_windowPosition{-1, -1};
    QStringList m_slidePictures;
    int m_soundVolume = 500;
};
