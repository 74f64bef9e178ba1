/*
 * Owns the studio's engine state and its worker threads: it starts, stops and joins the camera and
 * screen loops, drives the recorder, and hands the loops a snapshot of roles, output size and
 * effects. A loop reports its end through a finished call, which sets a done flag and posts the
 * join to the GUI thread. The constructor wires effects, recorder and output before the stored
 * settings are applied, since applying them already uses the effects and the output sink. Settings
 * travel both ways, from the file into live state at start and back when saved.
 */
#include "engine/CaptureManager.h"

#include "PictureReader.h"
#include "capture/CCaptureVideo.h"
#include "capture/ProgramVideoIo.h"
#include "effects/CFaceBeauty.h"
#include "engine/CameraLoop.h"
#include "engine/ScreenLoop.h"
#include "engine/StudioWindowInterface.h"
#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <GLFW/glfw3.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

const char kIdlePicture[] = ".//guajian//left_bg.png";
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;
constexpr int kMaxSoundVolume = 1000;

} // namespace

CaptureManager::CaptureManager(std::shared_ptr<CCaptureVideo> captureObject,
                               std::shared_ptr<VideoOutputIo> cameraOutputIo)
    : m_guiAnchor(std::make_unique<QObject>()) {
    initLog();
    if (m_codecLibrary.load() != 0)
        writeLog(std::string(CodecLibrary::kLoadFailedMessage) + " " + m_codecLibrary.errorText());
    // The machine's cameras, and the developer's file camera when one is named.
    m_capture = captureObject ? std::move(captureObject)
                              : std::make_shared<CCaptureVideo>(makeProgramVideoIo());
    // The sinks hold their own shared pointer to the capture object, so it stays alive for as long
    // as the effects can still send to it.
    m_effects.setSinks(
        [capture = m_capture](EffectCommand command) {
            return capture->applyEffect(std::move(command));
        },
        [capture = m_capture](OverlayCommand command) {
            return capture->applyOverlay(std::move(command));
        });
    Recorder::Hooks hooks;
    hooks.micName = [this] { return microphoneName(); };
    hooks.snapToFile = [this](const std::string &path) { return m_capture->snapToFile(path); };
    hooks.ended = [this](RecordingEnd how, const std::string &reason) {
        if (EngineListener *listener = m_listener.load())
            listener->onRecordingEnded(how, reason);
        postToGui([this] { m_recorder->waitForRecordingEnd(); });
    };
    m_recorder = std::make_unique<Recorder>(m_codecLibrary, m_recording, std::move(hooks));
    // A missing effect file is told to the user like any other warning, once per file.
    CFaceBeauty::setWarningHandler([this](const std::string &text) { warn(text); });
    m_screenFrame = makeFrameBuffer(kFrame640Bytes);
    // The built-in path is set and the sink created before initConfig, which may replace the path
    // with a stored one and pass that to the sink.
    m_backgroundPath = QString::fromUtf8(kIdlePicture);
    m_sink = std::make_unique<OutputSink>(std::move(cameraOutputIo));
    m_capture->initGraph(640, 480);
    // Has to come before the output is opened below: the chosen camera size decides output(), and
    // the stored idle picture decides what is published first.
    initConfig();
    m_sink->startPipeWireCamera(output().width, output().height);
    m_sink->publishStartupPicture(backgroundPicture().toStdString());
    writeLog("capture manager 构造函数 successfully");
}

// The warning handler and the listener go first, so that end reports raised from here on find no
// listener. Then the loops are joined while the members they use still exist, and the recorder is
// destroyed after them, in the body, because its hooks capture this.
CaptureManager::~CaptureManager() {
    CFaceBeauty::setWarningHandler(nullptr);
    m_listener = nullptr;
    requestStopAll();
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    if (m_screenThread.joinable())
        m_screenThread.join();
    m_recorder.reset();
}

void CaptureManager::setStudioWindow(StudioWindowInterface *window) {
    m_sink->attachPictureSinks(window ? window->previewHost() : nullptr,
                               window ? window->subScreen() : nullptr);
}

// Queues the call on the thread m_guiAnchor lives in, the one that built this object. Qt drops
// queued calls whose receiver has been destroyed, so calls still waiting when the anchor dies are
// not run. Without an application there is no event loop to deliver them, and the call runs at
// once on the calling thread.
void CaptureManager::postToGui(std::function<void()> call) {
    if (!QCoreApplication::instance()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(m_guiAnchor.get(), std::move(call), Qt::QueuedConnection);
}

void CaptureManager::warn(const std::string &text) {
    writeLog("Warn: " + text);
    // Loaded once into a local, so the null test and the call see the same pointer even if another
    // thread clears the listener in between.
    if (EngineListener *listener = m_listener.load())
        listener->onWarning(text, "Warn");
}

void CaptureManager::rolesChanged() {
    if (EngineListener *listener = m_listener.load())
        listener->onRolesChanged(m_roles.snapshot());
}

void CaptureManager::cameraStarted() {
    if (EngineListener *listener = m_listener.load())
        listener->onCameraStarted();
}

void CaptureManager::cameraLoopFinished(CameraStop why) {
    if (EngineListener *listener = m_listener.load())
        listener->onCameraStopped(why);
    rolesChanged();
    // Set before the post, since onCameraLoopEnded does nothing while this is false. From here on
    // the GUI thread may join this one, so the loop's remaining work must not wait for the GUI
    // thread.
    m_cameraLoopDone = true;
    postToGui([this] { onCameraLoopEnded(); });
}

void CaptureManager::screenLoopFinished() {
    rolesChanged();
    if (EngineListener *listener = m_listener.load())
        listener->onScreenLoopEnded();
    m_screenLoopDone = true;
    postToGui([this] { onScreenLoopEnded(); });
}

// The base size is stored on every call, while GLFW is initialised once. After a failure m_glReady
// stays false and the next call tries again. GLFW requires glfwInit to run on the main thread.
void CaptureManager::Init(int width, int height) {
    m_baseWidth = width;
    m_baseHeight = height;
    if (m_glReady)
        return;
    if (glfwInit() == GLFW_TRUE) {
        m_glReady = true;
        writeLog("capture manager Init func successfully!");
    }
}

int CaptureManager::startRecord() {
    if (m_recorder->threadRunning())
        return -1;
    const int result = m_recorder->startRecord();
    if (result == 0) {
        m_recordStartMs = QDateTime::currentMSecsSinceEpoch();
        if (EngineListener *listener = m_listener.load())
            listener->onRecordingStarted();
    }
    return result;
}

int CaptureManager::stopRecord() {
    return m_recorder->stopRecord();
}

QDateTime CaptureManager::recordStart() const {
    return QDateTime::fromMSecsSinceEpoch(m_recordStartMs);
}

// A source that starts while nothing runs takes the role the desktop was meant to leave it;
// the roles themselves are claimed by the loop.
int CaptureManager::startPlay() {
    const std::string device = m_capture->deviceNameAt(m_cameraIndex);
    if (device.empty())
        return -1;
    const RoleSnapshot now = m_roles.snapshot();
    if (now.main == SourceNone)
        m_roles.setScreenRole(ScreenRole::Small);
    else if (now.sub == SourceNone)
        m_roles.setScreenRole(ScreenRole::Main);
    if (!m_cameraLoopDone) {
        // The previous loop must see its cleared run flag before the flag is raised again, or
        // it would carry on. It still needs the GUI thread to end (its surface is destroyed
        // there), so the start waits for its end event instead of blocking this thread.
        m_pendingCamera = device;
        // Zero here means the start is accepted, not that the camera runs: onCameraLoopEnded
        // launches it. A further start before then replaces the waiting device.
        return 0;
    }
    launchCameraLoop(device);
    return 0;
}

void CaptureManager::launchCameraLoop(const std::string &device) {
    // Collects the finished thread of the previous loop; assigning to a std::thread that is still
    // joinable would end the program. Callers come here with m_cameraLoopDone set, so the join
    // does not wait for a running loop.
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    // Raised before the thread exists, because the loop tests it before opening the camera and
    // would end at once on a cleared flag.
    m_cameraWanted = true;
    writeLog("start play thread");
    // Marked running before the thread exists, so a quick second start waits for this loop.
    m_cameraLoopDone = false;
    m_cameraThread = std::thread([this, device] { CameraLoop::run(*this, device); });
}

void CaptureManager::onCameraLoopEnded() {
    // An end event can arrive late: if startPlay launched a new loop after the old one finished
    // but before this ran, the flag is false again and joining would block on the new loop.
    if (!m_cameraLoopDone)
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
    if (m_screenLoopDone && m_screenThread.joinable())
        m_screenThread.join();
}

int CaptureManager::stopPlay() {
    // Comes before the early return: while a start is waiting, m_cameraWanted may already be false
    // from the previous stop, and the return would otherwise leave that start alive.
    m_pendingCamera.clear();
    if (!m_cameraWanted)
        return 0;
    m_cameraWanted = false;
    m_capture->stop(true);
    return 0;
}

int CaptureManager::startPlayScreen() {
    const RoleSnapshot now = m_roles.snapshot();
    if (now.main == SourceNone)
        m_roles.setScreenRole(ScreenRole::Main);
    else if (now.sub == SourceNone)
        m_roles.setScreenRole(ScreenRole::Small);
    if (!m_screenLoopDone)
        return 0;
    if (m_screenThread.joinable())
        m_screenThread.join();
    writeLog("start play screen thread");
    m_screenLoopDone = false;
    m_screenThread = std::thread([this] { ScreenLoop::run(*this); });
    return 0;
}

void CaptureManager::stopPlayScreen() {
    m_screenWanted = false;
}

void CaptureManager::showBackground() {
    m_sink->showIdlePicture(backgroundPicture().toStdString(), output().high());
}

QString CaptureManager::backgroundPicture() const {
    std::lock_guard<std::mutex> guard(m_backgroundLock);
    return m_backgroundPath;
}

int CaptureManager::setBackgroundPicture(const QString &path) {
    if (path.isEmpty())
        return -1;
    // The same checks every picture entering the program gets: a regular file, a picture the
    // decoder can read within its memory bound.
    int divisor = 1;
    std::string reason;
    if (!EM::CheckPicture(path.toStdString(), divisor, reason)) {
        writeLog("idle picture " + path.toStdString() + " refused: " + reason);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(m_backgroundLock);
        m_backgroundPath = path;
    }
    // While a source is wanted, the path is stored and nothing is drawn, so a running picture is
    // not covered; showBackground reads the new path later.
    if (m_cameraWanted || m_screenWanted)
        return 0;
    m_sink->replaceIdlePicture(path.toStdString());
    return 0;
}

void CaptureManager::enterPictureMode() {
    if (m_screenWanted)
        stopPlayScreen();
    if (m_cameraWanted)
        stopPlay();
    m_pictureMode = true;
}

void CaptureManager::leavePictureMode() {
    m_pictureMode = false;
    if (!m_cameraWanted && !m_screenWanted)
        showBackground();
}

int CaptureManager::publishStill(const QImage &picture) {
    return m_sink->publishStill(picture);
}

// The caller must supply at least kFrame640Bytes. The lock shared with copyScreenFrame keeps a
// reader from getting half of one frame and half of the next.
void CaptureManager::writeScreenFrame(const unsigned char *frame) {
    std::lock_guard<CCodecMutex> guard(m_screenFrameLock);
    std::memcpy(m_screenFrame.get(), frame, kFrame640Bytes);
}

void CaptureManager::copyScreenFrame(unsigned char *target) {
    std::lock_guard<CCodecMutex> guard(m_screenFrameLock);
    std::memcpy(target, m_screenFrame.get(), kFrame640Bytes);
}

OutputGeometry CaptureManager::output() const {
    return OutputGeometry::forChosenSize(m_outWidth, m_outHeight);
}

// CameraLoop asks for this with each frame it takes, so changed roles and effects take hold with
// the next one. It reads the output geometry once at its start, so a new output size waits for the
// next start of the loop.
FrameSettings CaptureManager::frameSettings() const {
    FrameSettings settings;
    settings.roles = m_roles.snapshot();
    settings.output = output();
    settings.chosenSize = QSize(m_outWidth, m_outHeight);
    settings.cameraRunning = m_cameraWanted;
    settings.screenDialogOpen = m_screenDialogOpen;
    settings.effects = m_effects.snapshot();
    return settings;
}

std::vector<std::string> CaptureManager::relistCameras() {
    // Taken before the list is rebuilt, because cameras are matched by name: one that moves from
    // index 1 to index 0 is still found, while the old index would point to another.
    const std::string chosen = chosenCameraName();
    const int count = m_capture->enumDevices();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(m_capture->deviceNameAt(i));
    for (int i = 0; i < count; ++i) {
        if (!chosen.empty() && names[i] == chosen) {
            m_cameraIndex = i;
            return names;
        }
    }
    // The chosen camera is gone: the first one stands in, as at a start without it.
    m_cameraIndex = 0;
    if (!names.empty())
        m_cameraName = names.front();
    return names;
}

std::string CaptureManager::chosenCameraName() const {
    return m_cameraName;
}

void CaptureManager::chooseCamera(int index) {
    if (index < 0 || index >= m_capture->deviceCount())
        return;
    m_cameraIndex = index;
    m_cameraName = m_capture->deviceNameAt(index);
}

std::vector<std::pair<int, int>> CaptureManager::sizesOfChosenCamera(int *index640) {
    int defaultIndex = 0;
    const int count = m_capture->enumSizes(m_cameraName, &defaultIndex);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < count; ++i) {
        const CaptureSize size = m_capture->sizeAt(i);
        sizes.emplace_back(size.width, size.height);
    }
    if (index640)
        *index640 = defaultIndex;
    return sizes;
}

void CaptureManager::chooseSize(int index, int width, int height) {
    if (index < 0 || width <= 0 || height <= 0)
        return;
    m_sizeIndex = index;
    m_outWidth = width;
    m_outHeight = height;
    // A size picked by the user ends the keeping of the stored one, so currentSettings saves the
    // new size from now on.
    m_keepStoredCapture = false;
    m_capture->setFrameSize(width, height);
}

void CaptureManager::cameraSwitchedOff() {
    if (m_roles.promoteScreenAfterCameraOff(m_screenWanted))
        rolesChanged();
}

void CaptureManager::screenCaptureClosed() {
    if (m_roles.promoteCameraAfterScreenClosed(m_cameraWanted))
        rolesChanged();
}

void CaptureManager::chooseScreenAsMain() {
    m_roles.chooseScreenAsMain();
    rolesChanged();
}

void CaptureManager::chooseScreenAsSmall() {
    if (m_roles.chooseScreenAsSmall())
        showBackground();
    rolesChanged();
}

// Requests the stops without waiting for the loops to end; allWorkersEnded tells when they have,
// and joinEndedWorkers collects the threads.
void CaptureManager::requestStopAll() {
    stopPlay();
    stopPlayScreen();
    stopRecord();
}

bool CaptureManager::allWorkersEnded() const {
    return m_cameraLoopDone && m_screenLoopDone && !m_recorder->threadRunning();
}

// Joins the workers that have reported their end and names the others, so it can be called
// repeatedly without blocking on a running loop. After the done flag, a join waits at most for the
// thread's last statements. An empty result means no worker is left running.
std::vector<std::string> CaptureManager::joinEndedWorkers() {
    std::vector<std::string> running;
    if (m_cameraLoopDone) {
        if (m_cameraThread.joinable())
            m_cameraThread.join();
    } else {
        running.push_back("camera loop");
    }
    if (m_screenLoopDone) {
        if (m_screenThread.joinable())
            m_screenThread.join();
    } else {
        running.push_back("screen loop");
    }
    if (!m_recorder->threadRunning())
        m_recorder->waitForRecordingEnd();
    else
        running.push_back("recording");
    return running;
}

// --- settings ---------------------------------------------------------------------------------

void CaptureManager::initConfig() {
    const std::string folder = platform::settingsFolder();
    platform::makeDirectoryChain(folder);
    m_configFile = folder + "config.ini";
    // Left by saves that were cut short; no save of this run has begun yet.
    platform::removeStaleProfileTemporaries(m_configFile);
    std::string reason;
    switch (platform::profileAccess(m_configFile, reason)) {
    case platform::ProfileAccess::Readable: {
        m_firstRun = false;
        const StoredSettings stored = SettingsTable::load(m_configFile);
        m_welcomeWanted = stored.version != SettingsTable::kVersion;
        // Written after the load, so the welcome is judged on the version the file carried when
        // the program started.
        platform::writeProfileString(m_configFile, "Version", "version",
                                     platform::formatProfileNumber(SettingsTable::kVersionStored));
        applyStoredSettings(stored);
        break;
    }
    case platform::ProfileAccess::Missing:
        m_firstRun = true;
        m_welcomeWanted = true;
        applyStoredSettings(SettingsTable::freshValues());
        // Saved from the live state rather than from the fresh values, so the new file already
        // names the camera and size found on this machine.
        SettingsTable::save(m_configFile, currentSettings());
        break;
    case platform::ProfileAccess::Unreadable:
        // The user's settings are in there: run on the defaults and leave the file alone for
        // the whole run (platform::profileReadOnlyReason tells why). Not a first start.
        platform::protectProfile(m_configFile, reason);
        m_firstRun = false;
        m_welcomeWanted = false;
        applyStoredSettings(SettingsTable::freshValues());
        break;
    }
}

// Works in dependency order: camera name, then its size, then the effects, window and sound
// values, and the pendants last because showing them needs the output size.
void CaptureManager::applyStoredSettings(const StoredSettings &stored) {
    const int devices = m_capture->enumDevices();
    m_cameraIndex = 0;
    if (devices > 0) {
        m_cameraName = m_capture->deviceNameAt(0);
        for (int i = 0; i < devices; ++i) {
            if (m_capture->deviceNameAt(i) == stored.cameraName) {
                m_cameraIndex = i;
                m_cameraName = stored.cameraName;
                break;
            }
        }
        chooseCameraSize(stored.captureWidth, stored.captureHeight);
    } else {
        m_cameraName = stored.cameraName;
        // No listed size is -1 x -1, so this falls through to the default size, or to 640 x 480
        // when nothing is listed.
        chooseCameraSize(-1, -1);
        m_keepStoredCapture = true;
        // The size in use and the size to be saved part ways here: with 1280 x 720 stored and no
        // camera sizes to list, the program runs at 640 x 480 and still saves 1280 x 720. A
        // negative stored value is replaced by the size in use.
        m_storedCaptureWidth = stored.captureWidth < 0 ? m_outWidth.load() : stored.captureWidth;
        m_storedCaptureHeight =
            stored.captureHeight < 0 ? m_outHeight.load() : stored.captureHeight;
    }
    for (const BeautyLevelKey &key : beautylevels::kKeys)
        m_effects.setBeautyLevel(key.level, stored.beautyLevels[static_cast<int>(key.level)]);
    m_effects.setFilter(stored.filter);
    m_effects.setProp(stored.propIndex);
    m_effects.restoreSubtitle(stored.subtitle, stored.subtitleOn != 0);
    MirrorFlags mirror;
    mirror.dside = stored.mirrorBoth != 0;
    mirror.hflip = stored.mirrorLeftRight != 0;
    mirror.vflip = stored.mirrorUpDown != 0;
    m_effects.setMirror(mirror);
    // A picture gone since the last run leaves the built-in one.
    if (!stored.idlePicture.empty() &&
        setBackgroundPicture(QString::fromStdString(stored.idlePicture)) != 0)
        writeLog("settings: the idle picture " + stored.idlePicture + " cannot be read any more");
    setWindowPosition(QPoint(stored.windowX, stored.windowY));
    // The text is split before it is decoded: a "|" inside a path is stored as %7C and so does not
    // cut the path in two.
    QStringList slides;
    for (const QString &encoded :
         QString::fromStdString(stored.slidePictures).split('|', Qt::SkipEmptyParts))
        slides << QUrl::fromPercentEncoding(encoded.toUtf8());
    setSlidePictures(slides);
    setSoundVolume(stored.soundVolume);
    // Places first, so that each pendant comes back on air where the user left it.
    for (const PendantDefinitions::Place &place :
         PendantDefinitions::parsePlaces(stored.pendantPlaces))
        m_effects.movePendant(place.kind, place.high, place.posX, place.posY);
    const bool high = output().high();
    for (const int kind :
         PendantDefinitions::parseKinds(stored.pendants, PendantDefinitions::kShownLimit))
        m_effects.showPendant(kind, high);
}

QStringList CaptureManager::slidePictures() const {
    std::lock_guard<std::mutex> guard(m_windowLock);
    return m_slidePictures;
}

void CaptureManager::setSlidePictures(const QStringList &paths) {
    std::lock_guard<std::mutex> guard(m_windowLock);
    m_slidePictures = paths;
}

int CaptureManager::soundVolume() const {
    std::lock_guard<std::mutex> guard(m_windowLock);
    return m_soundVolume;
}

void CaptureManager::setSoundVolume(int volume) {
    std::lock_guard<std::mutex> guard(m_windowLock);
    m_soundVolume = std::clamp(volume, 0, kMaxSoundVolume);
}

QPoint CaptureManager::windowPosition() const {
    std::lock_guard<std::mutex> guard(m_windowLock);
    return m_windowPosition;
}

void CaptureManager::setWindowPosition(const QPoint &position) {
    std::lock_guard<std::mutex> guard(m_windowLock);
    m_windowPosition = position;
}

std::string CaptureManager::microphoneName() {
    // The lookup leaves its result in the capture object's micName, so the lock is held until that
    // has been copied into the returned string. A failed lookup gives an empty name.
    std::lock_guard<std::mutex> guard(m_microphoneLock);
    return m_capture->findAudioInputName() == 0 ? std::string(m_capture->micName) : std::string();
}

// The counterpart of applyStoredSettings: a value added to one has to be added to the other, or it
// is lost between runs.
StoredSettings CaptureManager::currentSettings() const {
    StoredSettings values;
    values.cameraName = m_cameraName;
    // Without a camera this run, the stored size stays as the user last chose it.
    values.captureWidth = m_keepStoredCapture ? m_storedCaptureWidth : m_outWidth.load();
    values.captureHeight = m_keepStoredCapture ? m_storedCaptureHeight : m_outHeight.load();
    for (const BeautyLevelKey &key : beautylevels::kKeys)
        values.beautyLevels[static_cast<int>(key.level)] =
            std::max(0, m_effects.beautyLevel(key.level));
    values.filter = m_effects.filter();
    values.propIndex = m_effects.prop();
    values.subtitle = m_effects.subtitle();
    values.subtitleOn = m_effects.subtitleOn() ? 1 : 0;
    const MirrorFlags mirror = m_effects.mirror();
    values.mirrorBoth = mirror.dside ? 1 : 0;
    values.mirrorLeftRight = mirror.hflip ? 1 : 0;
    values.mirrorUpDown = mirror.vflip ? 1 : 0;
    const QString idle = backgroundPicture();
    if (idle != QString::fromUtf8(kIdlePicture))
        values.idlePicture = idle.toStdString();
    const QPoint window = windowPosition();
    values.windowX = window.x();
    values.windowY = window.y();
    // A "|" or "%" in a path cannot break the list: every path is percent-encoded.
    QStringList encoded;
    for (const QString &path : slidePictures())
        encoded << QString::fromUtf8(QUrl::toPercentEncoding(path));
    values.slidePictures = encoded.join('|').toStdString();
    values.soundVolume = soundVolume();
    values.pendants = PendantDefinitions::formatKinds(m_effects.shownPendants());
    values.pendantPlaces = m_effects.movedPendantPlaces();
    return values;
}

// Needs m_cameraName to be set, since the sizes listed are that camera's. An exact match of width
// and height wins; otherwise the index enumSizes reported is used, so asking for 800 x 600 from a
// camera that lacks it gives the default size.
void CaptureManager::chooseCameraSize(int wantedWidth, int wantedHeight) {
    int defaultIndex = 0;
    const int count = m_capture->enumSizes(m_cameraName, &defaultIndex);
    if (count <= 0) {
        // No camera (or one that lists nothing): process as the base size and keep the stored
        // choice untouched so the next run with the camera plugged in finds it again.
        m_sizeIndex = 0;
        m_outWidth = kFallbackWidth;
        m_outHeight = kFallbackHeight;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const CaptureSize size = m_capture->sizeAt(i);
        if (size.width == wantedWidth && size.height == wantedHeight) {
            m_sizeIndex = i;
            m_outWidth = wantedWidth;
            m_outHeight = wantedHeight;
            return;
        }
    }
    m_sizeIndex = defaultIndex;
    const CaptureSize size = m_capture->sizeAt(defaultIndex);
    m_outWidth = size.width;
    m_outHeight = size.height;
}

// Takes the live state at this moment. With no camera this run and no size chosen since,
// currentSettings supplies the stored size, so saving does not turn it into the 640 x 480
// fallback.
void CaptureManager::saveConfig() {
    SettingsTable::save(m_configFile, currentSettings());
}
