#include "engine/CaptureManager.h"

#include "capture/CCaptureVideo.h"
#include "engine/FrameFeed.h"
#include "engine/FrameLoops.h"
#include "engine/Log.h"
#include "engine/PreviewPicture.h"
#include "engine/StudioWindowInterface.h"

#include <GLFW/glfw3.h>
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cmath>

std::shared_ptr<CaptureManager> g_captureManager;

CaptureManager::CaptureManager(std::shared_ptr<CCaptureVideo> captureObject) {
    initLog();
    codecLibrary.loadOrExit();
    capture = captureObject ? std::move(captureObject) : std::make_shared<CCaptureVideo>();
    Recorder::Hooks hooks;
    hooks.micName = [this] {
        return capture->findAudioInputName() == 0 ? std::string(capture->micName) : std::string();
    };
    hooks.snapToFile = [this](const std::string &path) { return capture->snapToFile(path); };
    recorder = std::make_unique<Recorder>(codecLibrary, recording, std::move(hooks));
    cameraLoopDone = 1;
    screenFrame = makeFrameBuffer(kFrame640Bytes);
    lastFrame640 = makeFrameBuffer(kFrame640Bytes);
    lastFrame1280 = makeFrameBuffer(kFrame1280Bytes);
    backgroundPath = QStringLiteral(".//guajian//left_bg.png");
    feed = std::make_unique<FrameFeed>();
    capture->initGraph(640, 480);
    initConfig();
    subtitle.applySubtitleSettings();
    feed->publishStartupPicture(backgroundPath.toStdString());
    writeLog("capture manager 构造函数 successfully");
}

CaptureManager::~CaptureManager() = default;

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
    return recorder->startRecord();
}

int CaptureManager::stopRecord() {
    return recorder->stopRecord();
}

std::string CaptureManager::makeTimestampName() {
    return recorder->makeTimestampName();
}

int CaptureManager::snap() {
    return recorder->snap();
}

void CaptureManager::adjustWidgetsForNewSource(int roleWithNoSource, int roleWithMainOnly,
                                               int roleWithSubOnly) {
    const int main = mainSource;
    const int sub = subSource;
    if (main == SourceNone && sub == SourceNone) {
        if (mainWidget) {
            mainWidget->setSubScreenVisible(false);
            mainWidget->setPreviewButtonsVisible(false);
        }
        screenRole = roleWithNoSource;
    } else if (main != SourceNone && sub == SourceNone) {
        if (mainWidget)
            mainWidget->setSubScreenVisible(true);
        screenRole = roleWithMainOnly;
    } else if (main == SourceNone && sub != SourceNone) {
        if (mainWidget)
            mainWidget->setPreviewButtonsVisible(false);
        screenRole = roleWithSubOnly;
    }
}

int CaptureManager::startPlay() {
    const std::string device = capture ? capture->deviceNameAt(cameraIndex) : std::string();
    if (device.empty())
        return -1;
    adjustWidgetsForNewSource(1, 2, 1);
    // The previous loop must see its cleared run flag before the flag is raised again, or it
    // would carry on and this start would wait for it for ever. The previous loop may also
    // still need the GUI thread (its GL window is made there), so the wait keeps serving
    // queued calls instead of blocking the thread outright.
    while (cameraLoopDone != 1) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    cameraRunning = 1;
    writeLog("start play thread");
    // Marked busy before the thread exists, so a quick second start waits for this loop.
    cameraLoopDone = 0;
    playThread = std::thread(cameraLoop, this, device);
    playThread.detach();
    return 0;
}

bool CaptureManager::waitForLoopsToEnd(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (cameraLoopDone != 1 || screenLoopActive != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int CaptureManager::stopPlay() {
    if (cameraRunning == 0)
        return 0;
    cameraRunning = 0;
    if (capture)
        capture->stop(true);
    if (mainWidget) {
        const int sub = subSource;
        const int main = mainSource;
        if (sub == SourceNone || sub == SourceCamera)
            mainWidget->setSubScreenVisible(false);
        if (main == SourceNone || main == SourceCamera)
            mainWidget->setPreviewButtonsVisible(true);
    }
    return 0;
}

int CaptureManager::startPlayScreen() {
    adjustWidgetsForNewSource(2, 1, 2);
    writeLog("start play screen thread");
    screenLoopActive = 1;
    playThread = std::thread(screenLoop, this);
    playThread.detach();
    return 0;
}

void CaptureManager::stopPlayScreen() {
    screenRunning = 0;
    if (!mainWidget)
        return;
    const int sub = subSource;
    const int main = mainSource;
    if (sub == SourceNone || sub == SourceScreen)
        mainWidget->setSubScreenVisible(false);
    if (main == SourceNone || main == SourceScreen)
        mainWidget->setPreviewButtonsVisible(true);
}

void CaptureManager::showBackground() {
    const bool large = outWidth == 1280 && outHeight == 720;
    PictureSink *preview = mainWidget ? mainWidget->previewHost() : nullptr;
    {
        // A stopping loop may still be in its last iteration: write under the preview lock.
        std::unique_lock<CCodecMutex> guard;
        if (preview)
            guard = std::unique_lock<CCodecMutex>(preview->pictureLock());
        if (feed->showIdlePicture(backgroundPath.toStdString(), large, lastFrame640.get()) != 0)
            return;
        if (preview)
            preview->setPicture(uprightPicture(lastFrame640.get(), 640, 480));
    }
    if (preview)
        preview->requestRepaint();
}

void CaptureManager::setBackgroundPicture(const QString &path) {
    backgroundPath = path;
    if (cameraRunning || screenRunning)
        return;
    feed->replaceIdlePicture(backgroundPath.toStdString(), lastFrame640.get());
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

void CaptureManager::setBeautyParam(int kind, int op, const std::string &name, float value) {
    std::lock_guard<std::mutex> guard(m_engineLock);
    if (kind == 0 || kind == 2) {
        if (op == 0)
            beautyLevels[name] = static_cast<int>(value);
        else if (op == 2)
            beautyLevels.erase(name);
    } else if (kind == 1) {
        if (op == 0) {
            filterNames.clear();
            filterNames.push_back(name);
        } else if (op == 2) {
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

void CaptureManager::cameraSwitchedOff() {
    if (screenRole == 1 && screenRunning && subSource == SourceScreen) {
        subSource = SourceNone;
        mainSource = SourceScreen;
        screenRole = 2;
    }
}

void CaptureManager::screenCaptureClosed() {
    if (screenRole == 2 && cameraRunning && subSource == SourceCamera) {
        subSource = SourceNone;
        mainSource = SourceCamera;
        screenRole = 1;
    }
}

void CaptureManager::chooseScreenAsMain() {
    screenRole = 2;
    if (mainSource == SourceNone) {
        subSource = SourceNone;
        mainSource = SourceScreen;
    } else if (mainSource == SourceCamera) {
        subSource = SourceCamera;
        mainSource = SourceScreen;
    }
}

void CaptureManager::chooseScreenAsSmall() {
    screenRole = 1;
    if (subSource == SourceNone) {
        mainSource = SourceNone;
        showBackground();
        subSource = SourceScreen;
    } else if (subSource == SourceCamera) {
        mainSource = SourceCamera;
        subSource = SourceScreen;
    }
}
