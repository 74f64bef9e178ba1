/*
 * Builds the studio's parts, wires them together and turns their callbacks into Qt signals for the
 * windows. Warnings, loop ends and recording results arrive through the listener methods and the
 * recorder's hooks. Quitting is spread over the event loop: shutdown asks the workers to stop, and
 * a timer polls until they have ended or the deadline passes. The last poll joins what has ended,
 * saves the settings and reports the result.
 */
#include "engine/StudioSession.h"

#include "EffectManager.h"
#include "capture/CCaptureVideo.h"
#include "capture/ProgramVideoIo.h"
#include "effects/CFaceBeauty.h"
#include "engine/DeveloperScene.h"
#include "engine/EngineMessageText.h"
#include "engine/StudioWindowInterface.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>

#include <ctime>

// Parts are made in the order they need each other: the capture takes the effect chain, the loops
// take the capture and the sink, and the settings take the effects and the loops.
StudioSession::StudioSession(StudioDevices devices, QObject *parent) : StudioControl(parent) {
    initLog();
    // A codec library that does not load is only logged; the rest of the studio is still built.
    if (m_codecLibrary.load() != 0)
        writeLog(std::string(CodecLibrary::kLoadFailedMessage) + " " + m_codecLibrary.errorText());
    m_effectChain = std::make_shared<EM::EffectManager>();
    m_capture = std::make_shared<CCaptureVideo>(
        devices.video ? std::move(devices.video) : makeProgramVideoIo(), m_effectChain);
    m_microphone = std::make_unique<MicrophoneLookup>(std::move(devices.audio));
    // Mirror, subtitle and pendants live in the capture path's chain; each change goes there as
    // a command, in the order it was made.
    m_effects.setSinks(
        [capture = m_capture](EffectCommand command) {
            // The captured shared pointer keeps the capture alive for as long as this callback
            // exists.
            return capture->applyEffect(std::move(command));
        },
        [capture = m_capture](OverlayCommand command) {
            return capture->applyOverlay(std::move(command));
        });
    m_effects.setChangeHandler([this] { emit effectsChanged(); });
    m_recorder = std::make_unique<Recorder>(m_codecLibrary, recorderHooks());
    // A missing effect file is told to the user like any other warning, once per file.
    CFaceBeauty::setWarningHandler([this](const std::string &text) {
        writeLog("Warn: " + text);
        onWarning(text, "Warn");
    });
    m_sink = std::make_unique<OutputSink>(std::move(devices.cameraOutput));
    m_capture->initGraph(640, 480);
    m_loops = std::make_unique<SourceLoops>(m_capture, *m_sink, m_roles, m_effects);
    m_loops->setListener(this);
    m_settings = std::make_unique<StudioSettings>(m_effects, *m_loops);
    m_settings->load();
    // Follows load(), because the output size and the idle picture read here come from the loops
    // the settings work on.
    m_sink->startPipeWireCamera(m_loops->output().width, m_loops->output().height);
    m_sink->publishStartupPicture(m_loops->idlePicture().toStdString());
    writeLog("capture manager 构造函数 successfully");

    m_shutdownTimer.setInterval(20);
    connect(&m_shutdownTimer, &QTimer::timeout, this, &StudioSession::pollShutdown);
}

// The closing flag goes up first, so late warnings and recording ends are dropped. The callbacks
// that hold this object are then detached before any part is destroyed.
StudioSession::~StudioSession() {
    m_closing = true;
    CFaceBeauty::setWarningHandler(nullptr);
    m_effects.setChangeHandler(nullptr);
    m_loops->setListener(nullptr);
    m_sink->attachPictureSinks(nullptr, nullptr);
    // The loops use the sink, the capture and the roles: they end first. The recorder then
    // ends its recording and waits for a copy still running: the recording is the user's.
    m_loops.reset();
    m_recorder.reset();
}

// The hooks look up the sink when they are called, not here; that lets the recorder be made before
// the sink exists.
Recorder::Hooks StudioSession::recorderHooks() {
    Recorder::Hooks hooks;
    hooks.micName = [this] { return m_microphone->microphoneName(); };
    hooks.snapToFile = [this](const std::string &path) { return m_sink->saveSnapshot(path); };
    hooks.started = [this] { emit recordingStarted(); };
    hooks.ended = [this](RecordingEnd how, const std::string &reason) {
        if (m_closing)
            return;
        emit recordingEnded(how, QString::fromStdString(reason));
        // The thread that started the recording joins it.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                this, [this] { m_recorder->waitForRecordingEnd(); }, Qt::QueuedConnection);
    };
    hooks.storeProgress = [this](int percent) { emit storeProgress(percent); };
    hooks.stored = [this](const StoreResult &result) {
        emit recordingStored(result.outcome, QString::fromStdString(result.location),
                             QString::fromStdString(result.reason));
        // While closing, the result is still emitted but no join is queued; destroying the
        // recorder does the waiting then.
        if (!m_closing)
            QMetaObject::invokeMethod(
                this, [this] { m_recorder->joinEndedStore(); }, Qt::QueuedConnection);
    };
    return hooks;
}

void StudioSession::attachWindow(StudioWindowInterface *window) {
    // A null window detaches both picture widgets.
    m_sink->attachPictureSinks(window ? window->previewHost() : nullptr,
                               window ? window->subScreen() : nullptr);
}

void StudioSession::initDrawing(int width, int height) {
    m_loops->initDrawing(width, height);
    DeveloperScene::applyFromEnvironment(*this);
}

QString StudioSession::feedUnavailableReason() const {
    return EngineMessageText::translate(m_sink->feedUnavailableReason());
}

// Totals only, so callers subtract two readings: 60 more frames over 2,000,000,000 ns of wall time
// are 30 frames per second, and 600,000,000 ns of CPU time over them are 10 ms per frame.
OutputCounters StudioSession::outputCounters() const {
    OutputCounters counters;
    counters.frames = m_sink->framesPublished();
    auto read = [](clockid_t clock) -> qint64 {
        timespec now{};
        if (clock_gettime(clock, &now) != 0)
            return 0;
        // Widened before the multiplication, so the product is computed in 64 bits: 2 s and 500 ns
        // give 2000000500.
        return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    counters.cpuNs = read(CLOCK_PROCESS_CPUTIME_ID);
    counters.wallNs = read(CLOCK_MONOTONIC);
    return counters;
}

StudioControl::VirtualCameras StudioSession::virtualCameras() const {
    const FrameFeed::CameraOutputs outputs = m_sink->cameraOutputs();
    VirtualCameras cameras;
    cameras.loopbackDevice = QString::fromStdString(outputs.loopbackDevice);
    cameras.pipeWireNode = QString::fromStdString(outputs.pipeWireNode);
    cameras.pipeWireNodeId = outputs.pipeWireNodeId;
    return cameras;
}

// The reason goes out before the general change signal, so directly connected slots learn why the
// camera stopped first.
void StudioSession::onCameraStopped(CameraStop why) {
    emit cameraStopped(why);
    emit sourcesChanged();
}

void StudioSession::onScreenLoopEnded() {
    emit screenLoopEnded();
    emit sourcesChanged();
}

void StudioSession::onWarning(const std::string &text, const std::string &title) {
    if (m_closing)
        return;
    emit warning(EngineMessageText::translate(text), QString::fromStdString(title));
}

// Leaves out a recording still being stored; pollShutdown tests that separately.
bool StudioSession::allWorkersEnded() const {
    return m_loops->loopsEnded() && !m_recorder->threadRunning();
}

// A call while a shutdown is under way is ignored, its timeout included.
void StudioSession::shutdown(int timeoutMs) {
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_loops->requestStop();
    m_recorder->stopRecord();
    m_shutdownDeadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    // The first look comes from the event loop too, never from inside the caller: a window
    // that asks from its close event must be able to close itself when the answer comes.
    m_shutdownTimer.start();
    // Brings the first look on the next turn of the event loop instead of after the 20 ms
    // interval.
    QMetaObject::invokeMethod(this, &StudioSession::pollShutdown, Qt::QueuedConnection);
}

// Called by both the timer and the queued first look; whichever comes after the finish finds the
// flag cleared and returns.
void StudioSession::pollShutdown() {
    if (!m_shuttingDown)
        return;
    const bool ended = allWorkersEnded() && !m_recorder->storing();
    if (!ended && QDateTime::currentMSecsSinceEpoch() < m_shutdownDeadline)
        return;
    m_shutdownTimer.stop();
    std::vector<std::string> running = m_loops->joinEndedLoops();
    // The states are read again, since a worker may have ended after the test above. Only ended
    // workers are waited for, so a stuck one is named in the list and does not block the GUI
    // thread.
    if (!m_recorder->threadRunning())
        m_recorder->waitForRecordingEnd();
    else
        running.push_back("recording");
    if (m_recorder->storing())
        running.push_back("recording save");
    else
        m_recorder->joinEndedStore();
    for (const std::string &name : running)
        writeLog("quit: the " + name + " did not end in time");
    m_settings->saveSettings();
    // Cleared before the signal, so a slot may ask for another shutdown.
    m_shuttingDown = false;
    emit shutdownFinished(running.empty());
}
