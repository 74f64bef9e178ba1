/*
 * One object implements all six interfaces, so the accessors of StudioControl hand back the object
 * itself and a value set through one interface shows in the others. A test prepares answers by
 * writing the public fields, drives a window, then compares commands and fields. Writing a field
 * directly emits nothing, so a window that is already open learns of it only when it asks again or
 * a method emits a signal.
 */
#pragma once
// A studio without engine: it stands in for every part a window talks to (effects, sources,
// settings, recorder, output), keeps what the windows set, answers with it, and records the
// commands that would have gone to cameras, sources and recorder. Page and dialog tests drive
// windows against it; what a real engine does with the commands is the engine tests' business.
#include "engine/StudioControl.h"

#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

// StudioControl has to stay the first base: Qt's moc expects the QObject base first in a class
// with Q_OBJECT. The signals the methods emit are inherited, not declared here.
class FakeStudio : public StudioControl,
                   public EffectControl,
                   public SourceControl,
                   public SettingsControl,
                   public RecordingControl,
                   public OutputView {
    Q_OBJECT
public:
    FakeStudio();

    // Each accessor converts the same object to another base, so the references last exactly as
    // long as the fake itself.
    EffectControl &effects() override { return *this; }
    const EffectControl &effects() const override { return *this; }
    SourceControl &sources() override { return *this; }
    const SourceControl &sources() const override { return *this; }
    SettingsControl &settings() override { return *this; }
    const SettingsControl &settings() const override { return *this; }
    RecordingControl &recorder() override { return *this; }
    const RecordingControl &recorder() const override { return *this; }
    const OutputView &outputView() const override { return *this; }

    // Only remembers the pointer; the fake neither owns the window nor calls it.
    void attachWindow(StudioWindowInterface *window) override { attachedWindow = window; }
    void initDrawing(int, int) override { ++drawingStarts; }
    QString feedUnavailableReason() const override { return feedReason; }
    VirtualCameras virtualCameras() const override { return virtualCameraOutputs; }
    OutputCounters outputCounters() const override { return counters; }
    void shutdown(int timeoutMs = 3000) override;

    bool cameraRunning() const override { return cameraOn; }
    bool screenRunning() const override { return screenOn; }
    bool pictureMode() const override { return pictures; }
    RoleSnapshot roles() const override { return currentRoles; }
    // Worked out from size at each call, so it follows both chooseSize() and a test that writes
    // size directly.
    OutputGeometry output() const override {
        return OutputGeometry::forChosenSize(size.width(), size.height());
    }
    QSize chosenSize() const override { return size; }
    QString idlePicture() const override { return idle; }

    int startCamera() override;
    void stopCamera() override;
    // With the camera off this is a success that notes nothing. With it on, a second
    // "camera-start" appears without a "camera-stop" before it; if cameraStarts is false the
    // answer is -1 while cameraOn stays true.
    int restartCamera() override { return cameraOn ? startCamera() : 0; }
    QStringList relistCameras() override { return cameras; }
    int chosenCamera() const override { return cameraIndex; }
    // value() gives an empty string for an index outside the list, so an empty camera list or
    // index -1 is a valid setup.
    QString chosenCameraName() const override { return cameras.value(cameraIndex); }
    // Leaves no command and emits nothing; check cameraIndex to see the choice.
    void chooseCamera(int index) override { cameraIndex = index; }
    std::vector<QSize> cameraSizes(int *index640 = nullptr) override;
    int chosenSizeIndex() const override { return sizeIndex; }
    void chooseSize(int index, const QSize &chosen) override;

    void startScreenCapture() override;
    void stopScreenCapture() override;
    void setScreenDialogOpen(bool) override {}
    // Notes the request only. roles() keeps answering currentRoles, which a test has to change
    // itself if the window should see the new role.
    void chooseScreenAsMain() override { commands << "screen-main"; }
    void chooseScreenAsSmall() override { commands << "screen-small"; }
    // Counts frames without reading the pointer.
    void writeScreenFrame(const unsigned char *) override { ++screenFrames; }

    void enterPictureMode() override;
    void leavePictureMode() override;
    int publishStill(const QImage &picture) override;
    int setIdlePicture(const QString &path) override;
    void showIdlePicture() override { commands << "idle"; }

    void setBeautyLevel(BeautyLevel level, int value) override;
    int beautyLevel(BeautyLevel level) const override;
    void setFilter(const std::string &name) override;
    void removeFilter(const std::string &name) override;
    std::vector<std::string> filters() const override { return filterNames; }
    void setProp(int index) override;
    int prop() const override { return propIndex; }
    void setMirror(const MirrorFlags &flags) override;
    MirrorFlags mirror() const override { return mirrorFlags; }
    // Hands out a copy, so changing it has no effect on the fake; changes go through the setters.
    SubtitleSettings subtitle() const override { return subtitleValues; }
    bool subtitleOn() const override { return subtitleShown; }
    void setSubtitleOn(bool on) override;
    void setSubtitleFont(int index) override;
    void setSubtitleSize(int index) override;
    void setSubtitleMotion(int index) override;
    void setSubtitlePosition(int index) override;
    void setSubtitleAlpha(int index) override;
    void setSubtitleColour(const QColor &colour) override;
    void setSubtitleBackColour(const QColor &colour) override;
    void setSubtitleText(const std::string &text) override;
    // Also a copy. A move made with one value of high is read back by asking with that same value.
    PendantDefinitions::Definition pendantDefinition(int kind, bool high) const override {
        return pendants.definition(kind, high);
    }
    void showPendant(int kind, bool high) override;
    void hidePendant(int kind) override;
    void movePendant(int kind, bool high, int posX, int posY) override;
    // The set yields kinds in ascending order, not in the order shown: showing 5 and then 2
    // answers {2, 5}.
    std::vector<int> pendantsOnAir() const override {
        return std::vector<int>(shownPendants.begin(), shownPendants.end());
    }

    bool recording() const override { return recordingOn; }
    QDateTime recordStart() const override { return recordStartTime; }
    int startRecording() override;
    bool microphonePresent() override { return microphone; }
    void stopRecording() override;
    // Fixed rather than taken from the clock, so a test can compare the name exactly.
    QString proposedRecordingName() override { return QStringLiteral("20261216-120000.mp4"); }
    // Keeps the target only; no file is written or moved.
    void storeRecording(const QString &target) override { storedTo << target; }
    // Constant, so windows never meet a store still in progress here.
    bool storing() const override { return false; }
    QString recordingPath() const override { return QString(); }
    // The last picture accepted by publishStill(), a null image before the first one.
    QImage snapshot() const override { return lastStill; }

    bool firstRun() const override { return first; }
    bool welcomeWanted() const override { return welcome; }
    int needUpdate() const override { return update; }
    void setNeedUpdate(int value) override { update = value; }
    void saveSettings() override { ++saves; }
    QPoint windowPosition() const override { return windowAt; }
    void setWindowPosition(const QPoint &position) override { windowAt = position; }
    QStringList slidePictures() const override { return slides; }
    void setSlidePictures(const QStringList &paths) override { slides = paths; }
    int soundVolume() const override { return volume; }
    void setSoundVolume(int value) override { volume = value; }

    // What the windows did, in order ("camera-start", "filter slowlived", ...).
    QStringList commands;
    // Answers the windows get.
    QStringList cameras{QStringLiteral("Test camera")};
    // The first entry agrees with the starting size and sizeIndex below; a test that replaces the
    // list should keep the three in step.
    std::vector<QSize> sizes{QSize(640, 480), QSize(1280, 720)};
    QSize size{640, 480};
    int cameraIndex = 0;
    int sizeIndex = 0;
    bool cameraStarts = true; // false: startCamera answers -1 (no camera)
    bool first = false;
    bool welcome = false;
    int update = 0;
    QString idle;
    QString feedReason;
    VirtualCameras virtualCameraOutputs;
    // What outputCounters() answers; a test moves it on between the status line's readings.
    OutputCounters counters;
    // No method here changes it; it holds what the test puts in.
    RoleSnapshot currentRoles;
    // Invalid until the first startRecording(), and kept after the recording stops.
    QDateTime recordStartTime;

    // State as the windows left it.
    StudioWindowInterface *attachedWindow = nullptr;
    int drawingStarts = 0;
    // This flag, screenOn and recordingOn follow the start and stop calls, and shutdown() clears
    // all three.
    bool cameraOn = false;
    bool screenOn = false;
    bool recordingOn = false;
    bool pictures = false;
    int screenFrames = 0;
    // Counts saveSettings() and shutdown() together.
    int saves = 0;
    // A missing key means the level was never set, which beautyLevel() answers with -1.
    std::map<BeautyLevel, int> levels;
    std::vector<std::string> filterNames;
    int propIndex = 0;
    MirrorFlags mirrorFlags;
    SubtitleSettings subtitleValues;
    bool subtitleShown = false;
    PendantDefinitions pendants;
    std::set<int> shownPendants;
    // Only what microphonePresent() answers; startRecording() does not look at it.
    bool microphone = true;
    QImage lastStill;
    QPoint windowAt{-1, -1};
    QStringList slides;
    int volume = 500;
    QStringList storedTo;

private:
    void changeEffects(const QString &command);
};
