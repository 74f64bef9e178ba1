#pragma once
// The studio as the windows see it, over the engine: each command goes to the engine part that
// owns what it changes, and the engine's reports come back as the StudioControl signals. Signals
// about work on other threads (loops, recording, the save step) are emitted on those threads;
// connections to widgets are therefore queued, so windows only ever run on the GUI thread.
#include "engine/EngineListener.h"
#include "engine/StudioControl.h"

#include <QTimer>

#include <atomic>
#include <thread>

class CaptureManager;
class EffectState;

class StudioSession : public StudioControl, private EngineListener {
    Q_OBJECT
public:
    explicit StudioSession(CaptureManager &engine, QObject *parent = nullptr);
    ~StudioSession() override;

    void attachWindow(StudioWindowInterface *window) override;
    void initDrawing(int width, int height) override;

    bool cameraRunning() const override;
    bool screenRunning() const override;
    bool recording() const override;
    bool pictureMode() const override;
    RoleSnapshot roles() const override;
    OutputGeometry output() const override;
    QSize chosenSize() const override;
    bool firstRun() const override;
    bool welcomeWanted() const override;
    int needUpdate() const override;
    void setNeedUpdate(int value) override;
    QDateTime recordStart() const override;
    QString idlePicture() const override;
    QString feedUnavailableReason() const override;
    VirtualCameras virtualCameras() const override;
    OutputCounters outputCounters() const override;

    int startCamera() override;
    void stopCamera() override;
    int restartCamera() override;
    QStringList relistCameras() override;
    int chosenCamera() const override;
    QString chosenCameraName() const override;
    void chooseCamera(int index) override;
    std::vector<QSize> cameraSizes(int *index640 = nullptr) override;
    int chosenSizeIndex() const override;
    void chooseSize(int index, const QSize &size) override;

    void startScreenCapture() override;
    void stopScreenCapture() override;
    void setScreenDialogOpen(bool open) override;
    void chooseScreenAsMain() override;
    void chooseScreenAsSmall() override;
    void writeScreenFrame(const unsigned char *frame) override;

    void enterPictureMode() override;
    void leavePictureMode() override;
    int publishStill(const QImage &picture) override;
    int setIdlePicture(const QString &path) override;
    void showIdlePicture() override;

    void setBeautyLevel(BeautyLevel level, int value) override;
    int beautyLevel(BeautyLevel level) const override;
    void setFilter(const std::string &name) override;
    void removeFilter(const std::string &name) override;
    std::vector<std::string> filters() const override;
    void setProp(int index) override;
    int prop() const override;
    void setMirror(const MirrorFlags &flags) override;
    MirrorFlags mirror() const override;
    SubtitleSettings subtitle() const override;
    bool subtitleOn() const override;
    void setSubtitleOn(bool on) override;
    void setSubtitleFont(int index) override;
    void setSubtitleSize(int index) override;
    void setSubtitleMotion(int index) override;
    void setSubtitlePosition(int index) override;
    void setSubtitleAlpha(int index) override;
    void setSubtitleColour(const QColor &colour) override;
    void setSubtitleBackColour(const QColor &colour) override;
    void setSubtitleText(const QString &text) override;
    PendantDefinitions::Definition pendantDefinition(int kind, bool high) const override;
    void showPendant(int kind) override;
    void hidePendant(int kind) override;
    void movePendant(int kind, bool high, int posX, int posY) override;
    std::vector<int> pendantsOnAir() const override;

    int startRecording() override;
    bool microphonePresent() override;
    void stopRecording() override;
    QString proposedRecordingName() override;
    void storeRecording(const QString &target) override;
    bool storing() const override { return m_storing; }
    QString recordingPath() const override;
    QImage outputSnapshot() const override;

    void shutdown(int timeoutMs = 3000) override;
    void saveSettings() override;
    QPoint windowPosition() const override;
    void setWindowPosition(const QPoint &position) override;
    QStringList slidePictures() const override;
    void setSlidePictures(const QStringList &paths) override;
    int soundVolume() const override;
    void setSoundVolume(int volume) override;

private:
    // EngineListener: these run on whichever thread reports.
    void onCameraStarted() override { emit cameraStarted(); }
    void onCameraStopped(CameraStop why) override;
    void onScreenLoopEnded() override;
    void onRolesChanged(const RoleSnapshot &) override { emit rolesChanged(); }
    void onRecordingStarted() override { emit recordingStarted(); }
    void onRecordingEnded(RecordingEnd how, const std::string &reason) override;
    void onWarning(const std::string &text, const std::string &title) override;

    EffectState &effects() const;
    void pollShutdown();
    void joinStoreThread();

    CaptureManager &m_engine;
    std::thread m_storeThread;
    std::atomic<bool> m_storing{false};
    QTimer m_shutdownTimer;
    qint64 m_shutdownDeadline = 0;
    bool m_shuttingDown = false;
};
