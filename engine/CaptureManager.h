#pragma once
// The engine: owns the picture sources, their roles, the worker loops, the frame buffers, the
// effect state, the settings and the recording state. Created once, before any window.
//
// Windows never call this class: they talk to the StudioSession, which forwards typed commands
// here and turns the engine's reports (EngineListener) into Qt signals. The worker loops read
// the engine's state through per-frame snapshots and the accessors below.
#include "capture/CCodecMutex.h"
#include "capture/FrameBuffer.h"
#include "effects/PendantDefinitions.h"
#include "effects/SubtitleSettings.h"
#include "engine/CodecLibrary.h"
#include "engine/EngineListener.h"
#include "engine/FrameSettings.h"
#include "engine/Recorder.h"
#include "engine/SourceRoles.h"
#include "platform/ProfileIni.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CCaptureVideo;
class FrameFeed;
class QObject;
class StudioWindowInterface;
class VideoOutputIo;
struct GLFWwindow;

class CaptureManager {
public:
    // The capture object can be given (a replayed camera), and so can the devices the virtual
    // camera writes to (a replayed loopback device); by default both are the system's.
    // Check codecLibraryLoaded() afterwards: without the recorder library the program cannot run.
    explicit CaptureManager(std::shared_ptr<CCaptureVideo> captureObject = nullptr,
                            std::shared_ptr<VideoOutputIo> cameraOutputIo = nullptr);
    // Stops what still runs and joins every thread it owns.
    ~CaptureManager();
    CaptureManager(const CaptureManager &) = delete;
    CaptureManager &operator=(const CaptureManager &) = delete;

    void setListener(EngineListener *listener) { m_listener = listener; }
    void setStudioWindow(StudioWindowInterface *window) { m_window = window; }
    StudioWindowInterface *studioWindow() const { return m_window; }
    bool codecLibraryLoaded() const { return codecLibrary.isLoaded(); }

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
    QImage outputSnapshot() const;

    // Role changes made by the studio window (camera switch, screen-region tool).
    void cameraSwitchedOff();
    void screenCaptureClosed();
    void chooseScreenAsMain();
    void chooseScreenAsSmall();
    void setScreenDialogOpen(bool open) { screenDialogOpen = open; }
    void setScreenRunning(bool running) { screenRunning = running ? 1 : 0; }

    // --- effects ------------------------------------------------------------------------------
    void setBeautyParam(BeautyParamKind kind, ParamOp op, const std::string &name, float value);
    void setProp(int index) { propIndex = index; }
    int prop() const { return propIndex; }
    void setMirror(const MirrorFlags &flags);
    MirrorFlags mirror() const;
    // Copies of the effect state for one frame, taken under the engine lock.
    std::map<std::string, int> beautyLevelsSnapshot() const;
    std::vector<std::string> filterNamesSnapshot() const;
    SubtitleSettings &subtitleSettings() { return subtitle; }
    PendantDefinitions &pendantDefinitions() { return pendants; }
    CCaptureVideo &captureObject() { return *capture; }

    // --- cameras and sizes --------------------------------------------------------------------
    // Lists the cameras again and keeps the chosen one by name. The list.
    std::vector<std::string> relistCameras();
    int chosenCamera() const { return cameraIndex; }
    std::string chosenCameraName() const;
    void chooseCamera(int index);
    std::vector<std::pair<int, int>> sizesOfChosenCamera(int *index640);
    void chooseSize(int index, int width, int height);
    int chosenSize() const { return sizeIndex; }
    int chosenWidth() const { return outWidth; }
    int chosenHeight() const { return outHeight; }

    // --- recording ----------------------------------------------------------------------------
    // -1 while a recording runs or the previous one is still finishing its file.
    int startRecord();
    int stopRecord();
    std::string makeTimestampName();
    int snap();
    bool isRecording() const { return recording; }
    QDateTime recordStart() const;
    Recorder &recorderObject() { return *recorder; }

    // --- state --------------------------------------------------------------------------------
    bool isCameraRunning() const { return cameraRunning != 0 || !m_pendingCamera.empty(); }
    bool isScreenRunning() const { return screenRunning != 0; }
    bool isPictureMode() const { return pictureMode; }
    bool isScreenDialogOpen() const { return screenDialogOpen; }
    bool cameraLoopEnded() const { return cameraLoopDone == 1; }
    bool screenLoopEnded() const { return screenLoopActive == 0; }
    RoleSnapshot roles() const { return m_roles.snapshot(); }
    OutputGeometry output() const;
    FrameSettings frameSettings() const;
    bool firstRun() const { return isFirstRun != 0; }
    bool welcomeWanted() const { return showWelcome != 0; }
    int needUpdate() const { return NeedUpdate; }
    void setNeedUpdate(int value) { NeedUpdate = value; }
    bool glAvailable() const { return glReady; }
    FrameFeed &frameFeed() { return *feed; }

    // --- quitting -----------------------------------------------------------------------------
    // Stops both loops and the recording. Then poll allWorkersEnded() (from an event, never by
    // spinning the event loop) and call joinEndedWorkers() to collect them.
    void requestStopAll();
    bool allWorkersEnded() const;
    // Joins the threads that have ended; returns the names of those still running.
    std::vector<std::string> joinEndedWorkers();

    // --- settings -----------------------------------------------------------------------------
    void initConfig();
    void loadConfig();
    void writeDefaultConfig();
    void saveConfig();
    std::string readProfileString(const std::string &section, const std::string &key) const;
    void writeProfileString(const std::string &section, const std::string &key,
                            const std::string &text) const;
    void writeProfileNumber(const std::string &section, const std::string &key, float value) const;

private:
    friend class CameraLoop;
    friend class ScreenLoop;
    friend class LoopOutput;

    void chooseCameraSize(int wantedWidth, int wantedHeight);
    void loadSubtitleSettings();
    void appendSubtitleEntries(std::vector<platform::ProfileEntry> &entries) const;
    void adjustWidgetsForNewSource(ScreenRole roleWithNoSource, ScreenRole roleWithMainOnly,
                                   ScreenRole roleWithSubOnly);
    void launchCameraLoop(const std::string &device);
    // Runs on the GUI thread after a loop has ended: joins it and starts a queued camera.
    void onCameraLoopEnded();
    void onScreenLoopEnded();
    void postToGui(std::function<void()> call);
    void reportRoles();
    void warn(const std::string &text);

    std::atomic<EngineListener *> m_listener{nullptr};
    StudioWindowInterface *m_window = nullptr;
    std::unique_ptr<QObject> m_guiAnchor;

    std::thread m_cameraThread;
    std::thread m_screenThread;
    std::string m_pendingCamera;
    std::atomic<int> cameraLoopDone{1};
    int cameraIndex = 0;
    int sizeIndex = 0;
    int baseWidth = 640;
    int baseHeight = 480;
    std::atomic<int> cameraRunning{0};
    std::atomic<int> screenRunning{0};
    // 1 while a screen loop runs (set by the loop itself).
    std::atomic<int> screenLoopActive{0};
    std::atomic<qint64> m_recordStartMs{0};
    FrameBuffer screenFrame;
    CCodecMutex screenFrameLock;
    FrameBuffer lastFrame640;
    FrameBuffer lastFrame1280;
    // Which last-frame buffer holds the output last written (true: 1280 x 720).
    std::atomic<bool> m_lastOutputLarge{false};
    mutable std::mutex m_backgroundLock; // guards backgroundPath
    QString backgroundPath;
    SourceRoles m_roles;
    std::atomic<bool> pictureMode{false};
    std::atomic<bool> screenDialogOpen{false};
    std::shared_ptr<CCaptureVideo> capture;
    // The shared-memory picture feed, mapped once for the life of the engine.
    std::unique_ptr<FrameFeed> feed;
    // Subtitle settings with the text filter's parameter map, and the pendant definitions.
    SubtitleSettings subtitle;
    PendantDefinitions pendants;
    std::map<std::string, int> beautyLevels;
    std::vector<std::string> filterNames;
    MirrorFlags m_mirror;
    std::atomic<int> propIndex{0};
    std::atomic<int> propVariant{-1};
    std::atomic<bool> recording{false};
    CodecLibrary codecLibrary;
    std::unique_ptr<Recorder> recorder;
    std::atomic<int> NeedUpdate{0};

    // Settings (config.ini).
    std::string configFolder;
    std::string configFile;
    int isFirstRun = 0;
    int showWelcome = 0;
    std::string cameraName;
    std::atomic<int> outWidth{640};
    std::atomic<int> outHeight{480};

    // True once GLFW was initialised by Init and not terminated since.
    std::atomic<bool> glReady{false};

    // With no camera at start the stored size is written back unchanged at quit.
    bool m_keepStoredCapture = false;
    int storedCaptureWidth = 0;
    int storedCaptureHeight = 0;
    mutable std::mutex m_engineLock; // guards beautyLevels, filterNames and m_mirror
};
