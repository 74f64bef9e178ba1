#pragma once
// What the windows have of the studio: typed commands down, Qt signals up. A command goes
// straight to the part that owns what it changes, through that part's own interface
// (`session.effects().setSubtitleText(...)`); the studio itself answers only for what spans the
// parts. The studio session is the one real implementation; tests of pages and dialogs use a
// fake of it, so they run without cameras, feed or recorder. Nothing returned here refers to
// engine state: values are copies, and every change goes through a command.
#include "engine/EffectControl.h"
#include "engine/EngineListener.h"
#include "engine/OutputCounters.h"
#include "engine/OutputView.h"
#include "engine/RecordingControl.h"
#include "engine/RecordingStore.h"
#include "engine/SettingsControl.h"
#include "engine/SourceControl.h"

#include <QObject>
#include <QString>

class StudioWindowInterface;

Q_DECLARE_METATYPE(CameraStop)
Q_DECLARE_METATYPE(RecordingEnd)
Q_DECLARE_METATYPE(StoreOutcome)

class StudioControl : public QObject {
    Q_OBJECT
public:
    explicit StudioControl(QObject *parent = nullptr);
    ~StudioControl() override = default;

    // --- the parts, each with its own commands ------------------------------------------------
    virtual EffectControl &effects() = 0;
    virtual const EffectControl &effects() const = 0;
    virtual SourceControl &sources() = 0;
    virtual const SourceControl &sources() const = 0;
    virtual SettingsControl &settings() = 0;
    virtual const SettingsControl &settings() const = 0;
    virtual RecordingControl &recorder() = 0;
    virtual const RecordingControl &recorder() const = 0;
    virtual const OutputView &outputView() const = 0;

    // --- the studio as a whole ----------------------------------------------------------------
    // The window whose preview and small-picture widgets receive the pictures (may be null).
    virtual void attachWindow(StudioWindowInterface *window) = 0;
    // Starts the window library for the effects' drawing surfaces (once, by the studio window).
    virtual void initDrawing(int width, int height) = 0;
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
    // Stops every source and the recording, waits (from timer events) up to timeoutMs for the
    // workers to end, saves the settings, then emits shutdownFinished.
    virtual void shutdown(int timeoutMs = 3000) = 0;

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
