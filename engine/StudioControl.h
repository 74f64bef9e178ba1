#pragma once
// What the windows have of the studio: typed commands down, Qt signals up. The studio session
// is the one real implementation; tests of pages and dialogs use a fake of it, so they run
// without cameras, feed or recorder. Nothing returned here refers to engine state: values are
// copies, and every change goes through a command.
#include "effects/BeautyLevels.h"
#include "effects/PendantDefinitions.h"
#include "effects/SubtitleSettings.h"
#include "engine/EngineListener.h"
#include "engine/FrameSettings.h"
#include "engine/OutputCounters.h"
#include "engine/RecordingStore.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class StudioWindowInterface;

Q_DECLARE_METATYPE(CameraStop)
Q_DECLARE_METATYPE(RecordingEnd)
Q_DECLARE_METATYPE(StoreOutcome)

class StudioControl : public QObject {
    Q_OBJECT
public:
    explicit StudioControl(QObject *parent = nullptr);
    ~StudioControl() override = default;

    // The window whose preview and small-picture widgets receive the pictures (may be null).
    virtual void attachWindow(StudioWindowInterface *window) = 0;
    // Starts the window library for the effects' drawing surfaces (once, by the studio window).
    virtual void initDrawing(int width, int height) = 0;

    // --- state --------------------------------------------------------------------------------
    virtual bool cameraRunning() const = 0;
    virtual bool screenRunning() const = 0;
    virtual bool recording() const = 0;
    virtual bool pictureMode() const = 0;
    virtual RoleSnapshot roles() const = 0;
    virtual OutputGeometry output() const = 0;
    virtual QSize chosenSize() const = 0;
    virtual bool firstRun() const = 0;
    virtual bool welcomeWanted() const = 0;
    virtual int needUpdate() const = 0;
    virtual void setNeedUpdate(int value) = 0;
    virtual QDateTime recordStart() const = 0;
    virtual QString idlePicture() const = 0;
    // Empty while the shared-memory feed is fully available; otherwise why not, in the user's
    // language.
    virtual QString feedUnavailableReason() const = 0;
    // Where other programs find the picture as a camera now; empty fields do not run.
    struct VirtualCameras {
        QString loopbackDevice;
        QString pipeWireNode;
        quint32 pipeWireNodeId = 0;
    };
    virtual VirtualCameras virtualCameras() const = 0;
    // The engine's totals now (output frames, process CPU time, steady clock); two readings
    // give the frame rate and the CPU per frame.
    virtual OutputCounters outputCounters() const = 0;

    // --- camera -------------------------------------------------------------------------------
    // 0, or -1 when there is no camera at the chosen index (nothing changes then).
    virtual int startCamera() = 0;
    // The user switched the camera off: the loop winds down (cameraStopped follows), the
    // desktop is promoted when it was the small picture, and the idle picture returns.
    virtual void stopCamera() = 0;
    // Restarts a running camera so a new camera or size takes effect.
    virtual int restartCamera() = 0;
    virtual QStringList relistCameras() = 0;
    virtual int chosenCamera() const = 0;
    virtual QString chosenCameraName() const = 0;
    virtual void chooseCamera(int index) = 0;
    // Sizes of the chosen camera; `index640` gets the list index of its 640 x 480 entry.
    virtual std::vector<QSize> cameraSizes(int *index640 = nullptr) = 0;
    virtual int chosenSizeIndex() const = 0;
    virtual void chooseSize(int index, const QSize &size) = 0;

    // --- desktop region -----------------------------------------------------------------------
    virtual void startScreenCapture() = 0;
    virtual void stopScreenCapture() = 0;
    virtual void setScreenDialogOpen(bool open) = 0;
    virtual void chooseScreenAsMain() = 0;
    virtual void chooseScreenAsSmall() = 0;
    // 640 x 480, 4 bytes per pixel, bottom-up.
    virtual void writeScreenFrame(const unsigned char *frame) = 0;

    // --- slideshow and idle picture -----------------------------------------------------------
    virtual void enterPictureMode() = 0;
    virtual void leavePictureMode() = 0;
    virtual int publishStill(const QImage &picture) = 0;
    // 0, or -1 (previous idle picture kept) when the file is missing or unreadable.
    virtual int setIdlePicture(const QString &path) = 0;
    virtual void showIdlePicture() = 0;

    // --- effects ------------------------------------------------------------------------------
    virtual void setBeautyLevel(BeautyLevel level, int value) = 0;
    // -1 when the level is not set.
    virtual int beautyLevel(BeautyLevel level) const = 0;
    virtual void setFilter(const std::string &name) = 0;
    virtual void removeFilter(const std::string &name) = 0;
    // Empty: no filter chosen; otherwise the chosen one.
    virtual std::vector<std::string> filters() const = 0;
    virtual void setProp(int index) = 0;
    virtual int prop() const = 0;
    virtual void setMirror(const MirrorFlags &flags) = 0;
    virtual MirrorFlags mirror() const = 0;

    virtual SubtitleSettings subtitle() const = 0;
    virtual bool subtitleOn() const = 0;
    virtual void setSubtitleOn(bool on) = 0;
    virtual void setSubtitleFont(int index) = 0;
    virtual void setSubtitleSize(int index) = 0;
    virtual void setSubtitleMotion(int index) = 0;
    virtual void setSubtitlePosition(int index) = 0;
    virtual void setSubtitleAlpha(int index) = 0;
    virtual void setSubtitleColour(const QColor &colour) = 0;
    virtual void setSubtitleBackColour(const QColor &colour) = 0;
    virtual void setSubtitleText(const QString &text) = 0;

    // A pendant's definition for one output size (positions in thousandths of the output).
    virtual PendantDefinitions::Definition pendantDefinition(int kind, bool high) const = 0;
    // Shows or hides a pendant on the output, at its place for the output's size.
    virtual void showPendant(int kind) = 0;
    virtual void hidePendant(int kind) = 0;
    // Moves a pendant within the definition of one output size.
    virtual void movePendant(int kind, bool high, int posX, int posY) = 0;
    // The pendants on air (the last run's come back at start), in the order they were shown.
    virtual std::vector<int> pendantsOnAir() const = 0;

    // --- recording and photos -----------------------------------------------------------------
    // 0, or -1 while a recording runs or the previous one is still finishing its file.
    virtual int startRecording() = 0;
    // False when there is no sound input: a recording started now would be silent.
    virtual bool microphonePresent() = 0;
    virtual void stopRecording() = 0;
    // The file name to propose for the finished recording ("<time stamp>.mp4").
    virtual QString proposedRecordingName() = 0;
    // Copies the finished recording to the target on a worker (an empty target discards it);
    // recordingStored reports the outcome, storeProgress the way there.
    virtual void storeRecording(const QString &target) = 0;
    virtual bool storing() const = 0;
    virtual QString recordingPath() const = 0;
    // The output picture last written, upright, at the size it was written.
    virtual QImage outputSnapshot() const = 0;

    // --- quitting -----------------------------------------------------------------------------
    // Stops every source and the recording, waits (from timer events) up to timeoutMs for the
    // workers to end, saves the settings, then emits shutdownFinished.
    virtual void shutdown(int timeoutMs = 3000) = 0;
    virtual void saveSettings() = 0;
    // Where the user left the studio window, kept between runs; (-1, -1): centred.
    virtual QPoint windowPosition() const = 0;
    virtual void setWindowPosition(const QPoint &position) = 0;
    // The slideshow's pictures and the sound board's volume (0..1000), kept between runs.
    virtual QStringList slidePictures() const = 0;
    virtual void setSlidePictures(const QStringList &paths) = 0;
    virtual int soundVolume() const = 0;
    virtual void setSoundVolume(int volume) = 0;

signals:
    void cameraStarted();
    void cameraStopped(CameraStop why);
    void screenLoopEnded();
    void rolesChanged();
    // A source was asked to start or stop, or a loop ended: cameraRunning(), screenRunning()
    // and pictureMode() may say something new.
    void sourcesChanged();
    // Any effect setting changed (from a page, the settings or the developer scene).
    void effectsChanged();
    void recordingStarted();
    void recordingEnded(RecordingEnd how, const QString &reason);
    void storeProgress(int percent);
    void recordingStored(StoreOutcome outcome, const QString &location, const QString &reason);
    // A warning of the engine in the user's language (the log keeps its own words); the
    // reason of recordingEnded is the engine's own (EngineMessageText translates it).
    void warning(const QString &text, const QString &title);
    // Every worker has ended (clean) or the time ran out (not clean; the log names the rest).
    void shutdownFinished(bool clean);
};
