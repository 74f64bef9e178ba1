/*
 * Lists cameras, streams one of them into the sample callback and edits the effect chain run over
 * its frames. initGraph has to come first, because start refuses while the graph state is still 0;
 * start then looks up the name, opens the device and hands this object to m_stream as the
 * receiver. start and stop take turns on m_controlLock, while chain edits take m_frameLock, the
 * lock under which the base class filters frames. A failure during streaming sets a flag and then
 * calls the handler.
 */
#include "capture/CCaptureVideo.h"

#include "capture/SystemVideoIo.h"
#include "capture/VideoIo.h"
#include "platform/Log.h"

#include <vector>

namespace {

const char *const kSubtitleInstance = "TestText";
const char *const kSubtitleType = "TextFilter";
const char *const kMirrorInstance = "TestMirror";
const char *const kMirrorType = "MirrorFilter";
const char *const kOverlayType = "OverlayFilter";

} // namespace

CCaptureVideo::CCaptureVideo(std::shared_ptr<VideoIo> videoIo,
                             std::shared_ptr<EM::EffectManager> chain)
    : CSampleGrabberCB(std::move(chain)),
      m_videoIo(videoIo ? std::move(videoIo) : std::make_shared<SystemVideoIo>()) {}

CCaptureVideo::~CCaptureVideo() {
    // The stream calls back into this object; it has to end while the object is whole.
    m_stream.close();
}

int CCaptureVideo::initGraph(int width, int height) {
    // The output frames always have their fixed sizes, whatever size is asked for here.
    allocateFrames();
    setExpectedSize(width, height);
    // Leaving state 0 is what lets start go ahead; stop never brings the state back to 0.
    m_graphState = kStateStopped;
    writeLog("camera initial successfully!");
    return 0;
}

int CCaptureVideo::enumDevices() {
    const std::vector<VideoDeviceEntry> devices =
        VideoDeviceCatalog::listDevices(*m_videoIo, kMaxDevices);
    m_deviceCount = 0;
    // Nothing here checks the array bound: the loop relies on listDevices keeping to the
    // kMaxDevices it was given.
    for (const VideoDeviceEntry &device : devices)
        m_deviceNames[m_deviceCount++] = device.name;
    // Names left from a longer earlier list are cleared, for instance entries 2 and up when only
    // two cameras remain.
    for (int i = m_deviceCount; i < kMaxDevices; ++i)
        m_deviceNames[i].clear();
    return m_deviceCount;
}

std::string CCaptureVideo::deviceNameAt(int index) const {
    if (index < 0 || index >= m_deviceCount)
        return {};
    return m_deviceNames[index];
}

int CCaptureVideo::enumSizes(const std::string &deviceName, int *index640) {
    // The results are reset before anything can fail, so an unknown name or a device that does not
    // open leaves an empty list, not that of the previous camera. An index640 of 0 is ambiguous:
    // it means either the first entry or no 640 x 480 entry at all.
    m_sizeCount = 0;
    m_sizeIndex640 = 0;
    if (index640 != nullptr)
        *index640 = 0;
    const std::string path = VideoDeviceCatalog::findDevice(*m_videoIo, deviceName, kMaxDevices);
    if (path.empty())
        return 0;
    const int fd = m_videoIo->open(path);
    if (fd < 0)
        return 0;
    int found640 = 0;
    m_sizeCount =
        VideoDeviceCatalog::listSizes(*m_videoIo, fd, m_sizes.data(), kMaxSizes, &found640);
    m_videoIo->close(fd);
    m_sizeIndex640 = found640;
    if (index640 != nullptr)
        *index640 = found640;
    return m_sizeCount;
}

CaptureSize CCaptureVideo::sizeAt(int index) const {
    if (index < 0 || index >= m_sizeCount)
        return {0, 0};
    return m_sizes[index];
}

void CCaptureVideo::setFrameSize(int width, int height) {
    setExpectedSize(width, height);
}

int CCaptureVideo::start(const std::string &deviceName, void *, bool, int width, int height) {
    // Tested before the lock is taken, so the stream's own thread neither waits for m_controlLock
    // nor closes the stream it is running in.
    if (m_stream.isStreamThread())
        return -1;
    std::lock_guard<std::mutex> control(m_controlLock);
    // The running camera is closed before the new name is looked up, so a failed start also ends
    // the earlier stream.
    m_stream.close();
    if (m_graphState == 0) {
        writeLog("camera: start before the capture was initialised");
        return -1;
    }
    const std::string path = VideoDeviceCatalog::findDevice(*m_videoIo, deviceName, kMaxDevices);
    if (path.empty()) {
        writeLog("camera: no device named " + deviceName);
        m_graphState = kStateStopped;
        return -1;
    }
    m_streamFailed = false;
    // With the old stream closed and the new one not yet open, clearing the fresh flags here keeps
    // takeFrame from handing out the previous camera's last picture.
    discardFrames();
    // The requested size goes to the stream only. The size BufferCB checks against is not set
    // here; it stays as initGraph or setFrameSize left it.
    if (m_stream.open(*m_videoIo, path, width, height) != 0 ||
        m_stream.start(this, [this] { onStreamFailure(); }) != 0) {
        m_stream.close();
        m_graphState = kStateStopped;
        writeLog("camera: " + deviceName + " could not be started");
        return -1;
    }
    m_graphState = kStateRunning;
    writeLog("camera: " + deviceName + " streams " + std::to_string(m_stream.width()) + "x" +
             std::to_string(m_stream.height()));
    return 0;
}

void CCaptureVideo::stop(bool) {
    if (m_stream.isStreamThread())
        return;
    std::lock_guard<std::mutex> control(m_controlLock);
    m_stream.close();
    // A capture that was never initialised stays at 0, so that start keeps refusing it.
    if (m_graphState != 0)
        m_graphState = kStateStopped;
}

void CCaptureVideo::setStreamFailureHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> control(m_controlLock);
    m_failureHandler = std::move(handler);
}

void CCaptureVideo::onStreamFailure() {
    // Set before the handler runs, so the handler and any thread it wakes already see
    // streamFailed() as true. The handler is read without m_controlLock, which is why it has to be
    // set while the camera is stopped.
    m_streamFailed = true;
    if (m_failureHandler)
        m_failureHandler();
}

int CCaptureVideo::applyEffect(EffectCommand command) {
    std::lock_guard<CCodecMutex> hold(m_frameLock);
    // Cleared before the kind is examined, so a command of another kind still returns 0 but leaves
    // filterParams() empty.
    m_filterParams.clear();
    const char *instance = nullptr;
    const char *type = nullptr;
    if (command.kind == EffectKind::Subtitle) {
        m_filterParams = command.params;
        instance = kSubtitleInstance;
        type = kSubtitleType;
    } else if (command.kind == EffectKind::Mirror) {
        // The mirror filter gets exactly these three keys; a missing one becomes an empty string
        // and others are dropped. Params of only hflip = 1 give dside empty, hflip 1 and vflip
        // empty.
        for (const char *key : {"dside", "hflip", "vflip"}) {
            const auto found = command.params.find(key);
            m_filterParams[key] = found != command.params.end() ? found->second : std::string();
        }
        instance = kMirrorInstance;
        type = kMirrorType;
    } else {
        return 0;
    }
    EM::EffectManager *chain = m_chain.get();
    if (command.op == EffectOp::Add) {
        chain->AddFilter(instance, type, m_filterParams);
    } else if (command.op == EffectOp::Update) {
        // An update changes the existing filter in place and does nothing when Ref finds no such
        // instance.
        if (EM::IFilter *filter = chain->Ref(instance))
            filter->SetParam(m_filterParams);
    } else if (command.op == EffectOp::Remove) {
        chain->DelFilter(instance);
    }
    return 0;
}

int CCaptureVideo::applyOverlay(OverlayCommand command) {
    std::lock_guard<CCodecMutex> hold(m_frameLock);
    m_filterParams.clear();
    if (command.kind != EffectKind::Overlay)
        return 0;
    m_filterParams = command.params;
    EM::EffectManager *chain = m_chain.get();
    if (command.op == EffectOp::Add) {
        // The command's own name is the instance name, so overlays are told apart by name, unlike
        // the subtitle and mirror with their fixed instances.
        chain->AddFilter(command.name, kOverlayType, m_filterParams);
    } else if (command.op == EffectOp::Update) {
        // An overlay update replaces the filter by a new one built from the new parameters, where
        // applyEffect calls SetParam on the old one.
        chain->DelFilter(command.name);
        chain->AddFilter(command.name, kOverlayType, m_filterParams);
    } else if (command.op == EffectOp::Remove) {
        chain->DelFilter(command.name);
    }
    return 0;
}
