#include "engine/CaptureManager.h"

#include "capture/CCaptureVideo.h"
#include "capture/ProgramVideoIo.h"
#include "effects/CFaceBeauty.h"
#include "engine/CameraLoop.h"
#include "engine/FrameFeed.h"
#include "engine/FramePixels.h"
#include "engine/PreviewPicture.h"
#include "engine/ScreenLoop.h"
#include "engine/StudioWindowInterface.h"
#include "platform/Log.h"

#include <GLFW/glfw3.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QObject>

#include <cstring>

namespace {

const char kIdlePicture[] = ".//guajian//left_bg.png";

const char *flagText(bool on) {
    return on ? "true" : "false";
}

} // namespace

CaptureManager::CaptureManager(std::shared_ptr<CCaptureVideo> captureObject,
                               std::shared_ptr<VideoOutputIo> cameraOutputIo)
    : m_guiAnchor(std::make_unique<QObject>()) {
    initLog();
    if (codecLibrary.load() != 0)
        writeLog(std::string(CodecLibrary::kLoadFailedMessage) + " " + codecLibrary.errorText());
    // The machine's cameras, and the developer's file camera when one is named.
    capture = captureObject ? std::move(captureObject)
                            : std::make_shared<CCaptureVideo>(makeProgramVideoIo());
    Recorder::Hooks hooks;
    hooks.micName = [this] {
        return capture->findAudioInputName() == 0 ? std::string(capture->micName) : std::string();
    };
    hooks.snapToFile = [this](const std::string &path) { return capture->snapToFile(path); };
    hooks.ended = [this](RecordingEnd how, const std::string &reason) {
        if (m_listener)
            m_listener.load()->onRecordingEnded(how, reason);
        postToGui([this] { recorder->waitForRecordingEnd(); });
    };
    recorder = std::make_unique<Recorder>(codecLibrary, recording, std::move(hooks));
    // A missing effect file is told to the user like any other warning, once per file.
    CFaceBeauty::setWarningHandler([this](const std::string &text) { warn(text); });
    cameraLoopDone = 1;
    screenFrame = makeFrameBuffer(kFrame640Bytes);
    lastFrame640 = makeFrameBuffer(kFrame640Bytes);
    lastFrame1280 = makeFrameBuffer(kFrame1280Bytes);
    backgroundPath = QString::fromUtf8(kIdlePicture);
    feed = std::make_unique<FrameFeed>();
    feed->startCameraOutput(std::move(cameraOutputIo));
    capture->initGraph(640, 480);
    initConfig();
    subtitle.applySubtitleSettings();
    feed->publishStartupPicture(kIdlePicture);
    writeLog("capture manager 构造函数 successfully");
}

CaptureManager::~CaptureManager() {
    CFaceBeauty::setWarningHandler(nullptr);
    m_listener = nullptr;
    requestStopAll();
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    if (m_screenThread.joinable())
        m_screenThread.join();
    recorder.reset();
}

void CaptureManager::postToGui(std::function<void()> call) {
    if (!QCoreApplication::instance()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(m_guiAnchor.get(), std::move(call), Qt::QueuedConnection);
}

void CaptureManager::warn(const std::string &text) {
    writeLog("Warn: " + text);
    if (m_listener)
        m_listener.load()->onWarning(text, "Warn");
}

void CaptureManager::reportRoles() {
    if (m_listener)
        m_listener.load()->onRolesChanged(m_roles.snapshot());
}

void CaptureManager::Init(int width, int height) {
    baseWidth = width;
    baseHeight = height;
    if (glReady)
        return;
    if (glfwInit() == GLFW_TRUE) {
        glReady = true;
        writeLog("capture manager Init func successfully!");
    }
}

int CaptureManager::startRecord() {
    if (recorder->threadRunning())
        return -1;
    const int result = recorder->startRecord();
    if (result == 0) {
        m_recordStartMs = QDateTime::currentMSecsSinceEpoch();
        if (m_listener)
            m_listener.load()->onRecordingStarted();
    }
    return result;
}

int CaptureManager::stopRecord() {
    return recorder->stopRecord();
}

QDateTime CaptureManager::recordStart() const {
    return QDateTime::fromMSecsSinceEpoch(m_recordStartMs);
}

std::string CaptureManager::makeTimestampName() {
    return recorder->makeTimestampName();
}

int CaptureManager::snap() {
    return recorder->snap();
}

void CaptureManager::adjustWidgetsForNewSource(ScreenRole roleWithNoSource,
                                               ScreenRole roleWithMainOnly,
                                               ScreenRole roleWithSubOnly) {
    const RoleSnapshot now = m_roles.snapshot();
    if (now.main == SourceNone && now.sub == SourceNone) {
        if (m_listener) {
            m_listener.load()->onSubScreenVisibilityChanged(false);
            m_listener.load()->onStartButtonsVisibilityChanged(false);
        }
        m_roles.setScreenRole(roleWithNoSource);
    } else if (now.main != SourceNone && now.sub == SourceNone) {
        if (m_listener)
            m_listener.load()->onSubScreenVisibilityChanged(true);
        m_roles.setScreenRole(roleWithMainOnly);
    } else if (now.main == SourceNone && now.sub != SourceNone) {
        if (m_listener)
            m_listener.load()->onStartButtonsVisibilityChanged(false);
        m_roles.setScreenRole(roleWithSubOnly);
    }
}

int CaptureManager::startPlay() {
    const std::string device = capture ? capture->deviceNameAt(cameraIndex) : std::string();
    if (device.empty())
        return -1;
    adjustWidgetsForNewSource(ScreenRole::Small, ScreenRole::Main, ScreenRole::Small);
    if (cameraLoopDone != 1) {
        // The previous loop must see its cleared run flag before the flag is raised again, or
        // it would carry on. It still needs the GUI thread to end (its surface is destroyed
        // there), so the start waits for its end event instead of blocking this thread.
        m_pendingCamera = device;
        return 0;
    }
    launchCameraLoop(device);
    return 0;
}

void CaptureManager::launchCameraLoop(const std::string &device) {
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    cameraRunning = 1;
    writeLog("start play thread");
    // Marked busy before the thread exists, so a quick second start waits for this loop.
    cameraLoopDone = 0;
    m_cameraThread = std::thread([this, device] { CameraLoop::run(*this, device); });
}

void CaptureManager::onCameraLoopEnded() {
    if (cameraLoopDone != 1)
        return;
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    if (!m_pendingCamera.empty()) {
        const std::string device = m_pendingCamera;
        m_pendingCamera.clear();
        launchCameraLoop(device);
    }
}

void CaptureManager::onScreenLoopEnded() {
    if (screenLoopActive == 0 && m_screenThread.joinable())
        m_screenThread.join();
}

int CaptureManager::stopPlay() {
    m_pendingCamera.clear();
    if (cameraRunning == 0)
        return 0;
    cameraRunning = 0;
    if (capture)
        capture->stop(true);
    const RoleSnapshot now = m_roles.snapshot();
    if (m_listener) {
        if (now.sub == SourceNone || now.sub == SourceCamera)
            m_listener.load()->onSubScreenVisibilityChanged(false);
        if (now.main == SourceNone || now.main == SourceCamera)
            m_listener.load()->onStartButtonsVisibilityChanged(true);
    }
    return 0;
}

int CaptureManager::startPlayScreen() {
    adjustWidgetsForNewSource(ScreenRole::Main, ScreenRole::Small, ScreenRole::Main);
    if (screenLoopActive != 0)
        return 0;
    if (m_screenThread.joinable())
        m_screenThread.join();
    writeLog("start play screen thread");
    screenLoopActive = 1;
    m_screenThread = std::thread([this] { ScreenLoop::run(*this); });
    return 0;
}

void CaptureManager::stopPlayScreen() {
    screenRunning = 0;
    const RoleSnapshot now = m_roles.snapshot();
    if (!m_listener)
        return;
    if (now.sub == SourceNone || now.sub == SourceScreen)
        m_listener.load()->onSubScreenVisibilityChanged(false);
    if (now.main == SourceNone || now.main == SourceScreen)
        m_listener.load()->onStartButtonsVisibilityChanged(true);
}

void CaptureManager::showBackground() {
    const bool large = output().high();
    PictureSink *preview = m_window ? m_window->previewHost() : nullptr;
    const std::string path = backgroundPicture().toStdString();
    {
        // A stopping loop may still be in its last iteration: write under the preview lock.
        std::unique_lock<CCodecMutex> guard;
        if (preview)
            guard = std::unique_lock<CCodecMutex>(preview->pictureLock());
        if (feed->showIdlePicture(path, large, lastFrame640.get()) != 0)
            return;
        m_lastOutputLarge = false;
        if (preview)
            preview->setPicture(uprightPicture(lastFrame640.get(), 640, 480));
    }
    if (preview)
        preview->requestRepaint();
}

QString CaptureManager::backgroundPicture() const {
    std::lock_guard<std::mutex> guard(m_backgroundLock);
    return backgroundPath;
}

int CaptureManager::setBackgroundPicture(const QString &path) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return -1;
    QImageReader reader(path);
    if (!reader.canRead())
        return -1;
    {
        std::lock_guard<std::mutex> guard(m_backgroundLock);
        backgroundPath = path;
    }
    if (cameraRunning || screenRunning)
        return 0;
    feed->replaceIdlePicture(path.toStdString(), lastFrame640.get());
    m_lastOutputLarge = false;
    return 0;
}

void CaptureManager::enterPictureMode() {
    if (screenRunning)
        stopPlayScreen();
    if (cameraRunning)
        stopPlay();
    pictureMode = true;
}

void CaptureManager::leavePictureMode() {
    pictureMode = false;
    if (!cameraRunning && !screenRunning)
        showBackground();
}

int CaptureManager::publishStill(const QImage &picture) {
    if (picture.isNull())
        return -1;
    QImage fitted = picture.convertToFormat(QImage::Format_RGB32);
    if (fitted.width() != 640 || fitted.height() != 480)
        fitted = fitted.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage bottomUp = fitted.mirrored(false, true);
    PictureSink *preview = m_window ? m_window->previewHost() : nullptr;
    {
        std::unique_lock<CCodecMutex> guard;
        if (preview)
            guard = std::unique_lock<CCodecMutex>(preview->pictureLock());
        feed->setFlag(FrameFeed::kFlagSmall);
        feed->publishFrame(bottomUp.constBits(), 640, 480);
        for (int row = 0; row < 480; ++row)
            std::memcpy(lastFrame640.get() + static_cast<std::size_t>(row) * 640 * 4,
                        bottomUp.constScanLine(row), 640 * 4);
        setOpaque(lastFrame640.get(), 640u * 480u);
        m_lastOutputLarge = false;
        if (preview)
            preview->setPicture(fitted);
    }
    if (preview)
        preview->requestRepaint();
    return 0;
}

void CaptureManager::writeScreenFrame(const unsigned char *frame) {
    std::lock_guard<CCodecMutex> guard(screenFrameLock);
    std::memcpy(screenFrame.get(), frame, kFrame640Bytes);
}

QImage CaptureManager::outputSnapshot() const {
    PictureSink *preview = m_window ? m_window->previewHost() : nullptr;
    std::unique_lock<CCodecMutex> guard;
    if (preview)
        guard = std::unique_lock<CCodecMutex>(preview->pictureLock());
    const OutputGeometry written = m_lastOutputLarge ? OutputGeometry::large() : OutputGeometry();
    return uprightPicture(m_lastOutputLarge ? lastFrame1280.get() : lastFrame640.get(),
                          written.width, written.height);
}

void CaptureManager::setBeautyParam(BeautyParamKind kind, ParamOp op, const std::string &name,
                                    float value) {
    std::lock_guard<std::mutex> guard(m_engineLock);
    if (kind == BeautyParamKind::Level || kind == BeautyParamKind::ShapeLevel) {
        if (op == ParamOp::Set)
            beautyLevels[name] = static_cast<int>(value);
        else if (op == ParamOp::Erase)
            beautyLevels.erase(name);
    } else if (kind == BeautyParamKind::Filter) {
        if (op == ParamOp::Set) {
            filterNames.clear();
            filterNames.push_back(name);
        } else if (op == ParamOp::Erase) {
            for (auto it = filterNames.begin(); it != filterNames.end(); ++it) {
                if (*it == name) {
                    filterNames.erase(it);
                    break;
                }
            }
        }
    }
}

std::map<std::string, int> CaptureManager::beautyLevelsSnapshot() const {
    std::lock_guard<std::mutex> guard(m_engineLock);
    return beautyLevels;
}

std::vector<std::string> CaptureManager::filterNamesSnapshot() const {
    std::lock_guard<std::mutex> guard(m_engineLock);
    return filterNames;
}

void CaptureManager::setMirror(const MirrorFlags &flags) {
    MirrorFlags before;
    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        before = m_mirror;
        m_mirror = flags;
    }
    if (before == flags)
        return;
    EffectCommand command;
    command.kind = EffectKind::Mirror;
    command.params = {{"dside", flagText(flags.dside)},
                      {"hflip", flagText(flags.hflip)},
                      {"vflip", flagText(flags.vflip)}};
    if (!flags.any())
        command.op = EffectOp::Remove;
    else if (!before.any())
        command.op = EffectOp::Add;
    else
        command.op = EffectOp::Update;
    capture->applyEffect(command);
}

MirrorFlags CaptureManager::mirror() const {
    std::lock_guard<std::mutex> guard(m_engineLock);
    return m_mirror;
}

OutputGeometry CaptureManager::output() const {
    return OutputGeometry::forChosenSize(outWidth, outHeight);
}

FrameSettings CaptureManager::frameSettings() const {
    FrameSettings settings;
    settings.roles = m_roles.snapshot();
    settings.output = output();
    settings.cameraRunning = cameraRunning != 0;
    settings.screenDialogOpen = screenDialogOpen;
    settings.recording = recording;
    if (settings.recording)
        settings.recordStart = recordStart();
    {
        std::lock_guard<std::mutex> guard(m_engineLock);
        settings.beautyLevels = beautyLevels;
        settings.filterNames = filterNames;
    }
    settings.propIndex = propIndex;
    settings.propVariant = propVariant;
    return settings;
}

std::vector<std::string> CaptureManager::relistCameras() {
    const std::string chosen = chosenCameraName();
    const int count = capture->enumDevices();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(capture->deviceNameAt(i));
    for (int i = 0; i < count; ++i) {
        if (!chosen.empty() && names[i] == chosen) {
            cameraIndex = i;
            return names;
        }
    }
    // The chosen camera is gone: the first one stands in, as at a start without it.
    cameraIndex = 0;
    if (!names.empty())
        cameraName = names.front();
    return names;
}

std::string CaptureManager::chosenCameraName() const {
    return cameraName;
}

void CaptureManager::chooseCamera(int index) {
    if (index < 0 || index >= capture->deviceCount())
        return;
    cameraIndex = index;
    cameraName = capture->deviceNameAt(index);
}

std::vector<std::pair<int, int>> CaptureManager::sizesOfChosenCamera(int *index640) {
    int defaultIndex = 0;
    const int count = capture->enumSizes(cameraName, &defaultIndex);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < count; ++i) {
        const CaptureSize size = capture->sizeAt(i);
        sizes.emplace_back(size.width, size.height);
    }
    if (index640)
        *index640 = defaultIndex;
    return sizes;
}

void CaptureManager::chooseSize(int index, int width, int height) {
    if (index < 0 || width <= 0 || height <= 0)
        return;
    sizeIndex = index;
    outWidth = width;
    outHeight = height;
    m_keepStoredCapture = false;
    capture->setFrameSize(width, height);
}

void CaptureManager::cameraSwitchedOff() {
    if (m_roles.promoteScreenAfterCameraOff(screenRunning != 0))
        reportRoles();
}

void CaptureManager::screenCaptureClosed() {
    if (m_roles.promoteCameraAfterScreenClosed(cameraRunning != 0))
        reportRoles();
}

void CaptureManager::chooseScreenAsMain() {
    m_roles.chooseScreenAsMain();
    reportRoles();
}

void CaptureManager::chooseScreenAsSmall() {
    if (m_roles.chooseScreenAsSmall())
        showBackground();
    reportRoles();
}

void CaptureManager::requestStopAll() {
    stopPlay();
    stopPlayScreen();
    stopRecord();
}

bool CaptureManager::allWorkersEnded() const {
    return cameraLoopDone == 1 && screenLoopActive == 0 && !recorder->threadRunning();
}

std::vector<std::string> CaptureManager::joinEndedWorkers() {
    std::vector<std::string> running;
    if (cameraLoopDone == 1) {
        if (m_cameraThread.joinable())
            m_cameraThread.join();
    } else {
        running.push_back("camera loop");
    }
    if (screenLoopActive == 0) {
        if (m_screenThread.joinable())
            m_screenThread.join();
    } else {
        running.push_back("screen loop");
    }
    if (!recorder->threadRunning())
        recorder->waitForRecordingEnd();
    else
        running.push_back("recording");
    return running;
}
