#include "engine/StudioSession.h"

#include "engine/CaptureManager.h"
#include "engine/DeveloperScene.h"
#include "engine/EngineMessageText.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

#include <QDateTime>
#include <QMetaObject>

#include <ctime>

StudioSession::StudioSession(CaptureManager &engine, QObject *parent)
    : StudioControl(parent), m_engine(engine) {
    m_engine.setListener(this);
    m_engine.effects().setChangeHandler([this] { emit effectsChanged(); });
    m_shutdownTimer.setInterval(20);
    connect(&m_shutdownTimer, &QTimer::timeout, this, &StudioSession::pollShutdown);
}

StudioSession::~StudioSession() {
    m_engine.effects().setChangeHandler(nullptr);
    m_engine.setListener(nullptr);
    m_engine.setStudioWindow(nullptr);
    // A copy still running when quitting ran out of time is waited for: the recording is the
    // user's, and the copy thread uses this object.
    if (m_storeThread.joinable())
        m_storeThread.join();
}

void StudioSession::attachWindow(StudioWindowInterface *window) {
    m_engine.setStudioWindow(window);
}

void StudioSession::initDrawing(int width, int height) {
    m_engine.Init(width, height);
    DeveloperScene::applyFromEnvironment(*this);
}

bool StudioSession::cameraRunning() const {
    return m_engine.isCameraRunning();
}

bool StudioSession::screenRunning() const {
    return m_engine.isScreenRunning();
}

bool StudioSession::recording() const {
    return m_engine.isRecording();
}

bool StudioSession::pictureMode() const {
    return m_engine.isPictureMode();
}

RoleSnapshot StudioSession::roles() const {
    return m_engine.roles();
}

OutputGeometry StudioSession::output() const {
    return m_engine.output();
}

QSize StudioSession::chosenSize() const {
    return QSize(m_engine.chosenWidth(), m_engine.chosenHeight());
}

bool StudioSession::firstRun() const {
    return m_engine.firstRun();
}

bool StudioSession::welcomeWanted() const {
    return m_engine.welcomeWanted();
}

int StudioSession::needUpdate() const {
    return m_engine.needUpdate();
}

void StudioSession::setNeedUpdate(int value) {
    m_engine.setNeedUpdate(value);
}

QDateTime StudioSession::recordStart() const {
    return m_engine.recordStart();
}

QString StudioSession::idlePicture() const {
    return m_engine.backgroundPicture();
}

QString StudioSession::feedUnavailableReason() const {
    return EngineMessageText::translate(m_engine.feedUnavailableReason());
}

OutputCounters StudioSession::outputCounters() const {
    OutputCounters counters;
    counters.frames = m_engine.framesPublished();
    auto read = [](clockid_t clock) -> qint64 {
        timespec now{};
        if (clock_gettime(clock, &now) != 0)
            return 0;
        return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    counters.cpuNs = read(CLOCK_PROCESS_CPUTIME_ID);
    counters.wallNs = read(CLOCK_MONOTONIC);
    return counters;
}

StudioControl::VirtualCameras StudioSession::virtualCameras() const {
    const FrameFeed::CameraOutputs outputs = m_engine.cameraOutputs();
    VirtualCameras cameras;
    cameras.loopbackDevice = QString::fromStdString(outputs.loopbackDevice);
    cameras.pipeWireNode = QString::fromStdString(outputs.pipeWireNode);
    cameras.pipeWireNodeId = outputs.pipeWireNodeId;
    return cameras;
}

int StudioSession::startCamera() {
    const int result = m_engine.startPlay();
    emit sourcesChanged();
    return result;
}

void StudioSession::stopCamera() {
    m_engine.stopPlay();
    m_engine.cameraSwitchedOff();
    m_engine.showBackground();
    emit sourcesChanged();
}

int StudioSession::restartCamera() {
    if (!m_engine.isCameraRunning())
        return 0;
    m_engine.stopPlay();
    const int result = m_engine.startPlay();
    emit sourcesChanged();
    return result;
}

QStringList StudioSession::relistCameras() {
    QStringList names;
    for (const std::string &name : m_engine.relistCameras())
        names << QString::fromStdString(name);
    return names;
}

int StudioSession::chosenCamera() const {
    return m_engine.chosenCamera();
}

QString StudioSession::chosenCameraName() const {
    return QString::fromStdString(m_engine.chosenCameraName());
}

void StudioSession::chooseCamera(int index) {
    m_engine.chooseCamera(index);
}

std::vector<QSize> StudioSession::cameraSizes(int *index640) {
    std::vector<QSize> sizes;
    for (const auto &size : m_engine.sizesOfChosenCamera(index640))
        sizes.emplace_back(size.first, size.second);
    return sizes;
}

int StudioSession::chosenSizeIndex() const {
    return m_engine.chosenSize();
}

void StudioSession::chooseSize(int index, const QSize &size) {
    m_engine.chooseSize(index, size.width(), size.height());
}

void StudioSession::startScreenCapture() {
    m_engine.setScreenRunning(true);
    m_engine.setScreenDialogOpen(true);
    m_engine.startPlayScreen();
    emit sourcesChanged();
}

void StudioSession::stopScreenCapture() {
    m_engine.setScreenDialogOpen(false);
    m_engine.stopPlayScreen();
    m_engine.screenCaptureClosed();
    emit sourcesChanged();
}

void StudioSession::setScreenDialogOpen(bool open) {
    m_engine.setScreenDialogOpen(open);
}

void StudioSession::chooseScreenAsMain() {
    m_engine.chooseScreenAsMain();
}

void StudioSession::chooseScreenAsSmall() {
    m_engine.chooseScreenAsSmall();
}

void StudioSession::writeScreenFrame(const unsigned char *frame) {
    m_engine.writeScreenFrame(frame);
}

void StudioSession::enterPictureMode() {
    m_engine.enterPictureMode();
    emit sourcesChanged();
}

void StudioSession::leavePictureMode() {
    m_engine.leavePictureMode();
    emit sourcesChanged();
}

int StudioSession::publishStill(const QImage &picture) {
    return m_engine.publishStill(picture);
}

int StudioSession::setIdlePicture(const QString &path) {
    return m_engine.setBackgroundPicture(path);
}

void StudioSession::showIdlePicture() {
    m_engine.showBackground();
}

void StudioSession::setBeautyLevel(BeautyLevel level, int value) {
    m_engine.effects().setBeautyLevel(level, value);
}

int StudioSession::beautyLevel(BeautyLevel level) const {
    return m_engine.effects().beautyLevel(level);
}

void StudioSession::setFilter(const std::string &name) {
    m_engine.effects().setFilter(name);
}

void StudioSession::removeFilter(const std::string &name) {
    m_engine.effects().removeFilter(name);
}

std::vector<std::string> StudioSession::filters() const {
    if (!m_engine.effects().hasFilter())
        return {};
    return {m_engine.effects().filter()};
}

void StudioSession::setProp(int index) {
    m_engine.effects().setProp(index);
}

int StudioSession::prop() const {
    return m_engine.effects().prop();
}

void StudioSession::setMirror(const MirrorFlags &flags) {
    m_engine.effects().setMirror(flags);
}

MirrorFlags StudioSession::mirror() const {
    return m_engine.effects().mirror();
}

SubtitleSettings StudioSession::subtitle() const {
    return m_engine.effects().subtitle();
}

bool StudioSession::subtitleOn() const {
    return m_engine.effects().subtitleOn();
}

void StudioSession::setSubtitleOn(bool on) {
    m_engine.effects().setSubtitleOn(on);
}

void StudioSession::setSubtitleFont(int index) {
    m_engine.effects().setSubtitleFont(index);
}

void StudioSession::setSubtitleSize(int index) {
    m_engine.effects().setSubtitleSize(index);
}

void StudioSession::setSubtitleMotion(int index) {
    m_engine.effects().setSubtitleMotion(index);
}

void StudioSession::setSubtitlePosition(int index) {
    m_engine.effects().setSubtitlePosition(index);
}

void StudioSession::setSubtitleAlpha(int index) {
    m_engine.effects().setSubtitleAlpha(index);
}

void StudioSession::setSubtitleColour(const QColor &colour) {
    m_engine.effects().setSubtitleColour(colour);
}

void StudioSession::setSubtitleBackColour(const QColor &colour) {
    m_engine.effects().setSubtitleBackColour(colour);
}

void StudioSession::setSubtitleText(const QString &text) {
    m_engine.effects().setSubtitleText(text.toStdString());
}

PendantDefinitions::Definition StudioSession::pendantDefinition(int kind, bool high) const {
    return m_engine.effects().pendantDefinition(kind, high);
}

void StudioSession::showPendant(int kind) {
    m_engine.effects().showPendant(kind, m_engine.output().high());
}

void StudioSession::hidePendant(int kind) {
    m_engine.effects().hidePendant(kind);
}

void StudioSession::movePendant(int kind, bool high, int posX, int posY) {
    m_engine.effects().movePendant(kind, high, posX, posY);
}

std::vector<int> StudioSession::pendantsOnAir() const {
    return m_engine.effects().shownPendants();
}

int StudioSession::startRecording() {
    if (m_storing)
        return -1;
    writeLog("record work start:");
    return m_engine.startRecord();
}

bool StudioSession::microphonePresent() {
    return !m_engine.microphoneName().empty();
}

void StudioSession::stopRecording() {
    writeLog("record work  stop");
    m_engine.stopRecord();
}

QString StudioSession::proposedRecordingName() {
    return QString::fromStdString(m_engine.recorderObject().beginSave());
}

void StudioSession::storeRecording(const QString &target) {
    if (m_storing)
        return;
    joinStoreThread();
    m_storing = true;
    const std::string chosen = target.toStdString();
    m_storeThread = std::thread([this, chosen] {
        platform::nameThisThread("vh-store-record");
        const StoreResult result = m_engine.recorderObject().finishSave(
            chosen, [this](int percent) { emit storeProgress(percent); });
        m_storing = false;
        emit recordingStored(result.outcome, QString::fromStdString(result.location),
                             QString::fromStdString(result.reason));
        QMetaObject::invokeMethod(
            this, [this] { joinStoreThread(); }, Qt::QueuedConnection);
    });
}

QString StudioSession::recordingPath() const {
    return QString::fromStdString(m_engine.recorderObject().recordingPath());
}

QImage StudioSession::outputSnapshot() const {
    return m_engine.outputSnapshot();
}

void StudioSession::joinStoreThread() {
    if (!m_storing && m_storeThread.joinable())
        m_storeThread.join();
}

void StudioSession::onCameraStopped(CameraStop why) {
    emit cameraStopped(why);
    emit sourcesChanged();
}

void StudioSession::onScreenLoopEnded() {
    emit screenLoopEnded();
    emit sourcesChanged();
}

void StudioSession::onRecordingEnded(RecordingEnd how, const std::string &reason) {
    emit recordingEnded(how, QString::fromStdString(reason));
}

void StudioSession::onWarning(const std::string &text, const std::string &title) {
    emit warning(EngineMessageText::translate(text), QString::fromStdString(title));
}

QPoint StudioSession::windowPosition() const {
    return m_engine.windowPosition();
}

void StudioSession::setWindowPosition(const QPoint &position) {
    m_engine.setWindowPosition(position);
}

QStringList StudioSession::slidePictures() const {
    return m_engine.slidePictures();
}

void StudioSession::setSlidePictures(const QStringList &paths) {
    m_engine.setSlidePictures(paths);
}

int StudioSession::soundVolume() const {
    return m_engine.soundVolume();
}

void StudioSession::setSoundVolume(int volume) {
    m_engine.setSoundVolume(volume);
}

void StudioSession::saveSettings() {
    m_engine.saveConfig();
}

void StudioSession::shutdown(int timeoutMs) {
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    m_engine.requestStopAll();
    m_shutdownDeadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    // The first look comes from the event loop too, never from inside the caller: a window
    // that asks from its close event must be able to close itself when the answer comes.
    m_shutdownTimer.start();
    QMetaObject::invokeMethod(this, &StudioSession::pollShutdown, Qt::QueuedConnection);
}

void StudioSession::pollShutdown() {
    if (!m_shuttingDown)
        return;
    const bool ended = m_engine.allWorkersEnded() && !m_storing;
    if (!ended && QDateTime::currentMSecsSinceEpoch() < m_shutdownDeadline)
        return;
    m_shutdownTimer.stop();
    std::vector<std::string> running = m_engine.joinEndedWorkers();
    if (m_storing)
        running.push_back("recording save");
    else
        joinStoreThread();
    for (const std::string &name : running)
        writeLog("quit: the " + name + " did not end in time");
    m_engine.saveConfig();
    m_shuttingDown = false;
    emit shutdownFinished(running.empty());
}
