#pragma once
// The engine: owns the picture sources, their roles, the worker loops, the frame buffers, the
// effect state, the settings and the recording state. Created once, before any window.
#include "capture/CCodecMutex.h"
#include "capture/FrameBuffer.h"
#include "effects/PendantDefinitions.h"
#include "effects/SubtitleSettings.h"
#include "engine/CodecLibrary.h"
#include "engine/Recorder.h"
#include "engine/SourceKind.h"
#include "platform/ProfileIni.h"

#include <QDateTime>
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
class StudioWindowInterface;
struct GLFWwindow;

class CaptureManager {
public:
    // The capture object can be given (a replayed camera); by default it uses the system's.
    explicit CaptureManager(std::shared_ptr<CCaptureVideo> captureObject = nullptr);
    ~CaptureManager();
    CaptureManager(const CaptureManager &) = delete;
    CaptureManager &operator=(const CaptureManager &) = delete;

    // --- operations -------------------------------------------------------------------------
    void Init(int width, int height);
    int startPlay();
    int stopPlay();
    int startPlayScreen();
    void stopPlayScreen();
    void showBackground();
    void setBackgroundPicture(const QString &path);
    void enterPictureMode();
    void leavePictureMode();
    // kind 0/2: beauty level, kind 1: colour filter; op 0 set, 1 nothing, 2 erase.
    void setBeautyParam(int kind, int op, const std::string &name, float value);

    // Recording and photos: the recorder library records the feed on a thread of its own.
    int startRecord();
    int stopRecord();
    std::string makeTimestampName();
    int snap();

    // Waits, serving the GUI thread's queue, until no loop runs any more (at most timeoutMs).
    // The quit sequence calls it so no loop outlives the engine at exit.
    bool waitForLoopsToEnd(int timeoutMs);

    // Role changes made by the studio window (camera switch, screen-region tool).
    void cameraSwitchedOff();
    void screenCaptureClosed();
    void chooseScreenAsMain();
    void chooseScreenAsSmall();

    // --- settings ---------------------------------------------------------------------------
    void initConfig();
    void loadConfig();
    void writeDefaultConfig();
    void saveConfig();
    std::string readProfileString(const std::string &section, const std::string &key) const;
    void writeProfileString(const std::string &section, const std::string &key,
                            const std::string &text) const;
    void writeProfileNumber(const std::string &section, const std::string &key, float value) const;

    // Copies of the effect state for one frame, taken under the engine lock.
    std::map<std::string, int> beautyLevelsSnapshot() const;
    std::vector<std::string> filterNamesSnapshot() const;

    // --- members ----------------------------------------------------------------------------
    StudioWindowInterface *mainWidget = nullptr;
    std::thread playThread;
    std::atomic<int> cameraLoopDone{1};
    int cameraIndex = 0;
    int sizeIndex = 0;
    int baseWidth = 640;
    int baseHeight = 480;
    GLFWwindow *glWindowMain = nullptr;
    GLFWwindow *glWindowSub = nullptr;
    std::atomic<int> cameraRunning{0};
    std::atomic<int> screenRunning{0};
    // 1 while a screen loop runs (set by the loop itself).
    std::atomic<int> screenLoopActive{0};
    QDateTime recordStart;
    FrameBuffer screenFrame;
    CCodecMutex screenFrameLock;
    FrameBuffer lastFrame640;
    FrameBuffer lastFrame1280;
    QString backgroundPath;
    std::atomic<int> mainSource{SourceNone};
    std::atomic<int> subSource{SourceNone};
    std::atomic<int> screenRole{0};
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

private:
    void chooseCameraSize(int wantedWidth, int wantedHeight);
    void loadSubtitleSettings();
    void appendSubtitleEntries(std::vector<platform::ProfileEntry> &entries) const;
    // With no camera at start the stored size is written back unchanged at quit.
    bool m_keepStoredCapture = false;
    int storedCaptureWidth = 0;
    int storedCaptureHeight = 0;
    void adjustWidgetsForNewSource(int roleWithNoSource, int roleWithMainOnly, int roleWithSubOnly);
    mutable std::mutex m_engineLock; // guards beautyLevels and filterNames
};

// The one engine of the process, set by the program entry.
extern std::shared_ptr<CaptureManager> g_captureManager;
