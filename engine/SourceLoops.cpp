/*
 * Owns the camera and desktop threads and the choices they work from. Commands set a "wanted" flag
 * and the roles; the loops call back for their settings and frames and end by themselves once the
 * flag is down. Each loop reports its end from its own thread, which raises a "done" flag and
 * posts a call to join the thread. The two flags are separate because a stop does not wait: a
 * source can be unwanted while its thread is still winding down. A camera start in that gap is
 * held back until the old loop has ended.
 */
#include "engine/SourceLoops.h"

#include "PictureReader.h"
#include "capture/CCaptureVideo.h"
#include "engine/CameraLoop.h"
#include "engine/EffectState.h"
#include "engine/OutputSink.h"
#include "engine/ScreenLoop.h"
#include "engine/SourceRoles.h"
#include "platform/Log.h"

#include <GLFW/glfw3.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <cstring>

namespace {

constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;

} // namespace

// The sink, roles and effects are held by reference and must outlive this object. The anchor
// belongs to the constructing thread, which is therefore where posted calls run.
SourceLoops::SourceLoops(std::shared_ptr<CCaptureVideo> capture, OutputSink &sink,
                         SourceRoles &roles, const EffectState &effects)
    : m_guiAnchor(std::make_unique<QObject>()), m_capture(std::move(capture)), m_sink(sink),
      m_roles(roles), m_effects(effects), m_idlePicture(QString::fromUtf8(kBuiltInIdlePicture)) {
    m_screenFrame = makeFrameBuffer(kFrame640Bytes);
}

SourceLoops::~SourceLoops() {
    // The listener goes first, so reports made while the loops wind down find none. Both flags
    // then drop before either join, and the joins must happen because destroying a joinable
    // std::thread terminates the program.
    m_listener = nullptr;
    requestStop();
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    if (m_screenThread.joinable())
        m_screenThread.join();
}

void SourceLoops::postToGui(std::function<void()> call) {
    if (!QCoreApplication::instance()) {
        call();
        return;
    }
    // Queued even when the caller is already on the anchor's thread, so the call runs later from
    // the event loop. Qt drops calls still pending when the anchor is destroyed.
    QMetaObject::invokeMethod(m_guiAnchor.get(), std::move(call), Qt::QueuedConnection);
}

void SourceLoops::initDrawing(int width, int height) {
    m_baseWidth = width;
    m_baseHeight = height;
    // The base size is taken on every call, but GLFW is set up once. After a failed glfwInit the
    // flag stays down, so the next call tries again.
    if (m_glReady)
        return;
    if (glfwInit() == GLFW_TRUE) {
        m_glReady = true;
        writeLog("capture manager Init func successfully!");
    }
}

// --- reports ----------------------------------------------------------------------------------

void SourceLoops::warn(const std::string &text) {
    writeLog("Warn: " + text);
    // The pointer is loaded once for both the test and the call, so clearing it in between cannot
    // lead to a call through null. The other reports do the same.
    if (EngineListener *listener = m_listener.load())
        listener->onWarning(text, "Warn");
}

void SourceLoops::rolesChanged() {
    if (EngineListener *listener = m_listener.load())
        listener->onRolesChanged(m_roles.snapshot());
}

void SourceLoops::sourcesChanged() {
    if (EngineListener *listener = m_listener.load())
        listener->onSourcesChanged();
}

void SourceLoops::cameraStarted() {
    if (EngineListener *listener = m_listener.load())
        listener->onCameraStarted();
}

void SourceLoops::cameraLoopFinished(CameraStop why) {
    if (EngineListener *listener = m_listener.load())
        listener->onCameraStopped(why);
    rolesChanged();
    // Raised before the call is posted, because onCameraLoopEnded returns without joining while it
    // is down.
    m_cameraLoopDone = true;
    postToGui([this] { onCameraLoopEnded(); });
}

void SourceLoops::screenLoopFinished() {
    rolesChanged();
    if (EngineListener *listener = m_listener.load())
        listener->onScreenLoopEnded();
    m_screenLoopDone = true;
    postToGui([this] { onScreenLoopEnded(); });
}

// --- camera -----------------------------------------------------------------------------------

int SourceLoops::startCamera() {
    const int result = startCameraLoop();
    sourcesChanged();
    return result;
}

void SourceLoops::stopCamera() {
    stopCameraLoop();
    // Roles are announced here only when the promotion reports a change; the camera loop announces
    // them again when it ends.
    if (m_roles.promoteScreenAfterCameraOff(m_screenWanted))
        rolesChanged();
    showIdlePicture();
    sourcesChanged();
}

int SourceLoops::restartCamera() {
    if (!cameraRunning())
        return 0;
    // The old loop is usually still winding down here, so the start below is normally queued and 0
    // means accepted, not yet running. With -1 the camera stays stopped.
    stopCameraLoop();
    const int result = startCameraLoop();
    sourcesChanged();
    return result;
}

// A source that starts while nothing runs takes the role the desktop was meant to leave it;
// the roles themselves are claimed by the loop.
int SourceLoops::startCameraLoop() {
    // Looked up before anything changes, so a missing device leaves the roles and flags as they
    // were.
    const std::string device = m_capture->deviceNameAt(m_cameraIndex);
    if (device.empty())
        return -1;
    // With the desktop alone on the main output, main is taken and sub is free, so the desktop is
    // set to stay main and the small box is left to the camera. When both slots are taken the
    // choice stays as it is.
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
        return 0;
    }
    launchCameraLoop(device);
    return 0;
}

void SourceLoops::launchCameraLoop(const std::string &device) {
    // Assigning to a std::thread that is still joinable terminates the program, so the ended one
    // is joined first. The wanted flag is raised before the new thread exists, so the loop cannot
    // find it down at its first test.
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    m_cameraWanted = true;
    writeLog("start play thread");
    // Marked running before the thread exists, so a quick second start waits for this loop.
    m_cameraLoopDone = false;
    m_cameraThread = std::thread([this, device] { CameraLoop::run(*this, device); });
}

void SourceLoops::onCameraLoopEnded() {
    // The posted call can arrive late: loop A ends, a new start launches B before the event runs,
    // and the flag is down again. Joining then would block this thread on B.
    if (!m_cameraLoopDone)
        return;
    if (m_cameraThread.joinable())
        m_cameraThread.join();
    if (!m_pendingCamera.empty()) {
        // Copied before the member is cleared, since launchCameraLoop takes the name by reference.
        const std::string device = m_pendingCamera;
        m_pendingCamera.clear();
        launchCameraLoop(device);
    }
}

void SourceLoops::stopCameraLoop() {
    // Cleared even when the flag is already down; otherwise a start queued behind the ending loop
    // would switch the camera back on after the user stopped it.
    m_pendingCamera.clear();
    if (!m_cameraWanted)
        return;
    m_cameraWanted = false;
    m_capture->stop(true);
}

QStringList SourceLoops::relistCameras() {
    const std::string chosen = m_cameraName;
    const int count = m_capture->enumDevices();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromStdString(m_capture->deviceNameAt(i));
    for (int i = 0; i < count; ++i) {
        // Matched by name because indexes shift: when the camera at 0 is unplugged, the chosen one
        // at 1 moves to 0.
        if (!chosen.empty() && m_capture->deviceNameAt(i) == chosen) {
            m_cameraIndex = i;
            return names;
        }
    }
    // The chosen camera is gone: the first one stands in, as at a start without it.
    m_cameraIndex = 0;
    // With no camera at all the old name is kept, so a later relist can still find it.
    if (count > 0)
        m_cameraName = m_capture->deviceNameAt(0);
    return names;
}

QString SourceLoops::chosenCameraName() const {
    return QString::fromStdString(m_cameraName);
}

void SourceLoops::chooseCamera(int index) {
    // An index outside the current list changes nothing. A valid one does not touch a running
    // camera, which needs restartCamera to switch.
    if (index < 0 || index >= m_capture->deviceCount())
        return;
    m_cameraIndex = index;
    m_cameraName = m_capture->deviceNameAt(index);
}

std::vector<QSize> SourceLoops::cameraSizes(int *index640) {
    int defaultIndex = 0;
    const int count = m_capture->enumSizes(m_cameraName, &defaultIndex);
    std::vector<QSize> sizes;
    for (int i = 0; i < count; ++i) {
        const CaptureSize size = m_capture->sizeAt(i);
        sizes.emplace_back(size.width, size.height);
    }
    if (index640)
        *index640 = defaultIndex;
    return sizes;
}

void SourceLoops::chooseSize(int index, const QSize &size) {
    if (index < 0 || size.width() <= 0 || size.height() <= 0)
        return;
    m_sizeIndex = index;
    m_outWidth = size.width();
    m_outHeight = size.height();
    // From here on the user's own choice is what gets saved, no longer the size held over from the
    // settings file.
    m_keepStoredCapture = false;
    m_capture->setFrameSize(size.width(), size.height());
}

void SourceLoops::chooseCameraSize(int wantedWidth, int wantedHeight) {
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
    // No exact match for both width and height, so the entry the capture names as its default is
    // used.
    m_sizeIndex = defaultIndex;
    const CaptureSize size = m_capture->sizeAt(defaultIndex);
    m_outWidth = size.width;
    m_outHeight = size.height;
}

// Expects the stored name, width and height to be set already, since it picks among the cameras
// present by all three. A stored name that is not found is replaced by the first camera's, and the
// stored size is then looked for in that camera's list.
void SourceLoops::settleStoredCamera() {
    const std::string wanted = m_cameraName;
    const int devices = m_capture->enumDevices();
    m_cameraIndex = 0;
    if (devices > 0) {
        m_cameraName = m_capture->deviceNameAt(0);
        for (int i = 0; i < devices; ++i) {
            if (m_capture->deviceNameAt(i) == wanted) {
                m_cameraIndex = i;
                m_cameraName = wanted;
                break;
            }
        }
        chooseCameraSize(m_storedCaptureWidth, m_storedCaptureHeight);
        m_keepStoredCapture = false;
        return;
    }
    chooseCameraSize(-1, -1);
    m_keepStoredCapture = true;
    // A size the file lacked takes the working one, so a save does not write -1: with nothing
    // listed, -1 x -1 becomes 640 x 480.
    if (m_storedCaptureWidth < 0)
        m_storedCaptureWidth = m_outWidth;
    if (m_storedCaptureHeight < 0)
        m_storedCaptureHeight = m_outHeight;
}

QSize SourceLoops::storedCaptureSize() const {
    // With 1280 x 720 in the file and no camera plugged in, the loops work at 640 x 480 while a
    // save still writes 1280 x 720.
    if (m_keepStoredCapture)
        return QSize(m_storedCaptureWidth, m_storedCaptureHeight);
    return QSize(m_outWidth, m_outHeight);
}

// --- desktop region ---------------------------------------------------------------------------

void SourceLoops::startScreenCapture() {
    // Raised before the loop starts, because the loop tests it ahead of its first pass and would
    // otherwise end at once.
    m_screenWanted = true;
    m_screenDialogOpen = true;
    startScreenLoop();
    sourcesChanged();
}

void SourceLoops::startScreenLoop() {
    // The mirror image of the camera's start: the desktop becomes main when main is free, or small
    // when only the small slot is.
    const RoleSnapshot now = m_roles.snapshot();
    if (now.main == SourceNone)
        m_roles.setScreenRole(ScreenRole::Main);
    else if (now.sub == SourceNone)
        m_roles.setScreenRole(ScreenRole::Small);
    // No second thread starts beside a live one. A loop that has yet to test its flag finds it
    // raised again and carries on.
    if (!m_screenLoopDone)
        return;
    if (m_screenThread.joinable())
        m_screenThread.join();
    writeLog("start play screen thread");
    m_screenLoopDone = false;
    m_screenThread = std::thread([this] { ScreenLoop::run(*this); });
}

void SourceLoops::onScreenLoopEnded() {
    if (m_screenLoopDone && m_screenThread.joinable())
        m_screenThread.join();
}

void SourceLoops::stopScreenCapture() {
    m_screenDialogOpen = false;
    // Nothing is joined here: the loop sees the flag at its next test, gives back its slot and
    // reports its end, and the join follows from that.
    m_screenWanted = false;
    if (m_roles.promoteCameraAfterScreenClosed(m_cameraWanted))
        rolesChanged();
    sourcesChanged();
}

void SourceLoops::chooseScreenAsMain() {
    m_roles.chooseScreenAsMain();
    rolesChanged();
}

void SourceLoops::chooseScreenAsSmall() {
    if (m_roles.chooseScreenAsSmall())
        showIdlePicture();
    rolesChanged();
}

void SourceLoops::writeScreenFrame(const unsigned char *frame) {
    // Shared with copyScreenFrame, so the loop cannot read a half-written frame. Each side holds
    // the lock for just one copy, and both buffers must hold kFrame640Bytes.
    std::lock_guard<CCodecMutex> guard(m_screenFrameLock);
    std::memcpy(m_screenFrame.get(), frame, kFrame640Bytes);
}

void SourceLoops::copyScreenFrame(unsigned char *target) {
    std::lock_guard<CCodecMutex> guard(m_screenFrameLock);
    std::memcpy(target, m_screenFrame.get(), kFrame640Bytes);
}

// --- slideshow and idle picture ---------------------------------------------------------------

void SourceLoops::enterPictureMode() {
    m_screenWanted = false;
    stopCameraLoop();
    m_pictureMode = true;
    sourcesChanged();
}

void SourceLoops::leavePictureMode() {
    m_pictureMode = false;
    // The idle picture is shown only when neither source is wanted, so it does not cover one that
    // is delivering pictures.
    if (!m_cameraWanted && !m_screenWanted)
        showIdlePicture();
    sourcesChanged();
}

int SourceLoops::publishStill(const QImage &picture) {
    return m_sink.publishStill(picture);
}

void SourceLoops::showIdlePicture() {
    m_sink.showIdlePicture(idlePicture().toStdString(), output().high());
}

QString SourceLoops::idlePicture() const {
    // Returns a copy taken under the lock, because the desktop loop reads the path from its own
    // thread while a command may be replacing it.
    std::lock_guard<std::mutex> guard(m_idleLock);
    return m_idlePicture;
}

int SourceLoops::setIdlePicture(const QString &path) {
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
        // The lock covers just the assignment and is released before the sink is called.
        std::lock_guard<std::mutex> guard(m_idleLock);
        m_idlePicture = path;
    }
    // While a source is wanted the path is only remembered; the next showIdlePicture uses it.
    if (m_cameraWanted || m_screenWanted)
        return 0;
    m_sink.replaceIdlePicture(path.toStdString());
    return 0;
}

std::string SourceLoops::storedIdlePicture() const {
    const QString idle = idlePicture();
    // The built-in picture is stored as an empty text, which restoreIdlePicture takes as leaving
    // the current picture alone.
    return idle == QString::fromUtf8(kBuiltInIdlePicture) ? std::string() : idle.toStdString();
}

void SourceLoops::restoreIdlePicture(const std::string &path) {
    if (!path.empty() && setIdlePicture(QString::fromStdString(path)) != 0)
        writeLog("settings: the idle picture " + path + " cannot be read any more");
}

// --- state ------------------------------------------------------------------------------------

RoleSnapshot SourceLoops::roles() const {
    return m_roles.snapshot();
}

OutputGeometry SourceLoops::output() const {
    return OutputGeometry::forChosenSize(m_outWidth, m_outHeight);
}

FrameSettings SourceLoops::frameSettings() const {
    FrameSettings settings;
    settings.roles = m_roles.snapshot();
    settings.output = output();
    settings.chosenSize = QSize(m_outWidth, m_outHeight);
    // This is the wanted flag, not the thread's state, so it reads false as soon as a stop is
    // asked for, even while the camera loop is still winding down.
    settings.cameraRunning = m_cameraWanted;
    settings.screenDialogOpen = m_screenDialogOpen;
    settings.effects = m_effects.snapshot();
    return settings;
}

void SourceLoops::requestStop() {
    stopCameraLoop();
    m_screenWanted = false;
}

// Joins only loops that have reported their end and returns the names of the others, so a caller
// can ask again until the list is empty. Call requestStop first, or a loop still wanted stays in
// the list.
std::vector<std::string> SourceLoops::joinEndedLoops() {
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
    return running;
}
