#pragma once
// The one surface the windows have on the engine: typed commands down, Qt signals up. Signals
// about work on other threads (loops, recording, the save step) are emitted on those threads;
// connections to widgets are therefore queued, so windows only ever run on the GUI thread.
#include "capture/EffectCommands.h"
#include "engine/EngineListener.h"
#include "engine/FrameSettings.h"
#include "engine/RecordingStore.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

class CaptureManager;
class PendantDefinitions;
class StudioWindowInterface;
class SubtitleSettings;

Q_DECLARE_METATYPE(CameraStop)
Q_DECLARE_METATYPE(RecordingEnd)
Q_DECLARE_METATYPE(StoreOutcome)

class StudioSession : public QObject, private EngineListener {
    Q_OBJECT
public:
    explicit StudioSession(CaptureManager &engine, QObject *parent = nullptr);
    ~StudioSession() override;

    // The window whose preview and small-picture widgets receive the pictures (may be null).
    void attachWindow(StudioWindowInterface *window);
    // Starts the window library for the effects' drawing surfaces (once, by the studio window).
    void initDrawing(int width, int height);

    // --- state --------------------------------------------------------------------------------
    bool cameraRunning() const;
    bool screenRunning() const;
    bool recording() const;
    bool pictureMode() const;
    RoleSnapshot roles() const;
    OutputGeometry output() const;
    QSize chosenSize() const;
    bool firstRun() const;
    bool welcomeWanted() const;
    int needUpdate() const;
    void setNeedUpdate(int value);
    QDateTime recordStart() const;
    QString idlePicture() const;

    // --- camera -------------------------------------------------------------------------------
    // 0, or -1 when there is no camera at the chosen index (nothing changes then).
    int startCamera();
    // The user switched the camera off: the loop winds down (cameraStopped follows), the
    // desktop is promoted when it was the small picture, and the idle picture returns.
    void stopCamera();
    // Restarts a running camera so a new camera or size takes effect.
    int restartCamera();
    QStringList relistCameras();
    int chosenCamera() const;
    QString chosenCameraName() const;
    void chooseCamera(int index);
    // Sizes of the chosen camera; `index640` gets the list index of its 640 x 480 entry.
    std::vector<QSize> cameraSizes(int *index640 = nullptr);
    int chosenSizeIndex() const;
    void chooseSize(int index, const QSize &size);

    // --- desktop region -----------------------------------------------------------------------
    void startScreenCapture();
    void stopScreenCapture();
    void setScreenDialogOpen(bool open);
    void chooseScreenAsMain();
    void chooseScreenAsSmall();
    // 640 x 480, 4 bytes per pixel, bottom-up.
    void writeScreenFrame(const unsigned char *frame);

    // --- slideshow and idle picture -----------------------------------------------------------
    void enterPictureMode();
    void leavePictureMode();
    int publishStill(const QImage &picture);
    // 0, or -1 (previous idle picture kept) when the file is missing or unreadable.
    int setIdlePicture(const QString &path);
    void showIdlePicture();

    // --- effects ------------------------------------------------------------------------------
    void setBeautyLevel(const std::string &name, float value);
    void eraseBeautyLevel(const std::string &name);
    int beautyLevel(const std::string &name, int fallback = 0) const;
    void setFilter(const std::string &name);
    void removeFilter(const std::string &name);
    std::vector<std::string> filters() const;
    void setProp(int index);
    int prop() const;
    void setMirror(const MirrorFlags &flags);
    MirrorFlags mirror() const;
    SubtitleSettings &subtitle();
    // Sends the subtitle's parameters to the filter chain.
    void applySubtitle(EffectOp op);
    PendantDefinitions &pendants();
    void applyOverlay(const OverlayCommand &command);

    // --- recording and photos -----------------------------------------------------------------
    // 0, or -1 while a recording runs or the previous one is still finishing its file.
    int startRecording();
    void stopRecording();
    // The file name to propose for the finished recording ("<time stamp>.mp4").
    QString proposedRecordingName();
    // Copies the finished recording to the target on a worker (an empty target discards it);
    // recordingStored reports the outcome, storeProgress the way there.
    void storeRecording(const QString &target);
    bool storing() const { return m_storing; }
    QString recordingPath() const;
    // The output picture last written, upright, at the size it was written.
    QImage outputSnapshot() const;

    // --- quitting -----------------------------------------------------------------------------
    // Stops every source and the recording, waits (from timer events) up to timeoutMs for the
    // workers to end, saves the settings, then emits shutdownFinished.
    void shutdown(int timeoutMs = 3000);
    void saveSettings();

signals:
    void cameraStarted();
    void cameraStopped(CameraStop why);
    void screenLoopEnded();
    void rolesChanged();
    void startButtonsVisibilityChanged(bool visible);
    void subScreenVisibilityChanged(bool visible);
    void recordingStarted();
    void recordingEnded(RecordingEnd how, const QString &reason);
    void storeProgress(int percent);
    void recordingStored(StoreOutcome outcome, const QString &location, const QString &reason);
    void warning(const QString &text, const QString &title);
    // Every worker has ended (clean) or the time ran out (not clean; the log names the rest).
    void shutdownFinished(bool clean);

private:
    // EngineListener: these run on whichever thread reports.
    void onCameraStarted() override { emit cameraStarted(); }
    void onCameraStopped(CameraStop why) override { emit cameraStopped(why); }
    void onScreenLoopEnded() override { emit screenLoopEnded(); }
    void onRolesChanged(const RoleSnapshot &) override { emit rolesChanged(); }
    void onStartButtonsVisibilityChanged(bool visible) override;
    void onSubScreenVisibilityChanged(bool visible) override;
    void onRecordingStarted() override { emit recordingStarted(); }
    void onRecordingEnded(RecordingEnd how, const std::string &reason) override;
    void onWarning(const std::string &text, const std::string &title) override;

    void pollShutdown();
    void joinStoreThread();

    CaptureManager &m_engine;
    std::thread m_storeThread;
    std::atomic<bool> m_storing{false};
    QTimer m_shutdownTimer;
    qint64 m_shutdownDeadline = 0;
    bool m_shuttingDown = false;
};
