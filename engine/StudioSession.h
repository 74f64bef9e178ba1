#pragma once
// The studio: the root of the engine. It holds the parts, each owning one thing behind its own
// lock, and hands the windows each part's own commands:
// - EffectState: what is drawn (beauty, filter, prop, mirror, subtitle, pendants);
// - SourceLoops: the sources and their loop threads, the camera and size, the idle picture;
// - OutputSink: the feed, the virtual camera, the last picture and the picture widgets;
// - SourceRoles: which source fills the main picture and which the small one;
// - Recorder: the recording, its flag and start time, and the save step;
// - StudioSettings: the settings file and the window's own kept values.
// It also holds the run's effect chain (handed to the capture path) and turns the parts'
// reports into the StudioControl signals. Signals about work on other threads (loops,
// recording, the save step) are emitted on those threads; connections to widgets are therefore
// queued, so windows only ever run on the GUI thread.
#include "capture/MicrophoneLookup.h"
#include "engine/CodecLibrary.h"
#include "engine/EffectState.h"
#include "engine/EngineListener.h"
#include "engine/OutputSink.h"
#include "engine/Recorder.h"
#include "engine/SourceLoops.h"
#include "engine/SourceRoles.h"
#include "engine/StudioControl.h"
#include "engine/StudioSettings.h"

#include <QTimer>

#include <atomic>
#include <memory>

class AudioSources;
class CCaptureVideo;
class VideoIo;
class VideoOutputIo;
namespace EM {
class EffectManager;
}

// The devices a session runs on; null members are the machine's own (its cameras with the
// developer's file camera, its sound inputs, its loopback devices). Tests hand replayed ones.
struct StudioDevices {
    std::shared_ptr<VideoIo> video;
    std::shared_ptr<AudioSources> audio;
    std::shared_ptr<VideoOutputIo> cameraOutput;
};

class StudioSession : public StudioControl, private EngineListener {
    Q_OBJECT
public:
    // Check codecLibraryLoaded() afterwards: without the recorder library the program cannot run.
    explicit StudioSession(StudioDevices devices = StudioDevices(), QObject *parent = nullptr);
    // Stops what still runs and joins every thread the parts own.
    ~StudioSession() override;
    StudioSession(const StudioSession &) = delete;
    StudioSession &operator=(const StudioSession &) = delete;

    bool codecLibraryLoaded() const { return m_codecLibrary.isLoaded(); }

    EffectControl &effects() override { return m_effects; }
    const EffectControl &effects() const override { return m_effects; }
    SourceControl &sources() override { return *m_loops; }
    const SourceControl &sources() const override { return *m_loops; }
    SettingsControl &settings() override { return *m_settings; }
    const SettingsControl &settings() const override { return *m_settings; }
    RecordingControl &recorder() override { return *m_recorder; }
    const RecordingControl &recorder() const override { return *m_recorder; }
    const OutputView &outputView() const override { return *m_sink; }

    void attachWindow(StudioWindowInterface *window) override;
    void initDrawing(int width, int height) override;
    QString feedUnavailableReason() const override;
    VirtualCameras virtualCameras() const override;
    OutputCounters outputCounters() const override;
    void shutdown(int timeoutMs = 3000) override;

    // The parts themselves, beyond what the windows are given (the engine's tests look inside).
    EffectState &effectState() { return m_effects; }
    SourceLoops &sourceLoops() { return *m_loops; }
    StudioSettings &studioSettings() { return *m_settings; }
    // No loop and no recording thread runs.
    bool allWorkersEnded() const;

private:
    // EngineListener: these run on whichever thread reports.
    void onCameraStarted() override { emit cameraStarted(); }
    void onCameraStopped(CameraStop why) override;
    void onScreenLoopEnded() override;
    void onRolesChanged(const RoleSnapshot &) override { emit rolesChanged(); }
    void onSourcesChanged() override { emit sourcesChanged(); }
    void onWarning(const std::string &text, const std::string &title) override;

    Recorder::Hooks recorderHooks();
    void pollShutdown();

    // Set first in the destructor: the parts' last reports then go nowhere.
    std::atomic<bool> m_closing{false};
    CodecLibrary m_codecLibrary;
    // The run's one effect chain, drawn into camera frames on the capture thread.
    std::shared_ptr<EM::EffectManager> m_effectChain;
    std::shared_ptr<CCaptureVideo> m_capture;
    std::unique_ptr<MicrophoneLookup> m_microphone;
    EffectState m_effects;
    SourceRoles m_roles;
    std::unique_ptr<OutputSink> m_sink;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<SourceLoops> m_loops;
    std::unique_ptr<StudioSettings> m_settings;

    QTimer m_shutdownTimer;
    qint64 m_shutdownDeadline = 0;
    bool m_shuttingDown = false;
};
