/*
 * Writes the picture to a loopback device from a worker thread, so callers of publish and lend do
 * not wait for the device. They leave a frame in m_handOff; run() picks it up, writeNewFrame
 * converts it to YUYV, and m_yuyv is sent again when no new frame comes in time. m_running tells
 * callers whether frames are accepted, and m_lock guards the device path. When the device fails,
 * the worker ends itself through giveUp and is joined by the next stop() or start().
 */
#include "capture/VirtualCameraOutput.h"

#include "capture/LoopbackDeviceFinder.h"
#include "capture/SystemVideoOutputIo.h"
#include "platform/ThreadName.h"

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

VirtualCameraOutput::VirtualCameraOutput(std::shared_ptr<VideoOutputIo> io, LogHook log)
    : m_io(io ? std::move(io) : std::make_shared<SystemVideoOutputIo>()), m_log(std::move(log)),
      m_writer(m_io) {}

VirtualCameraOutput::~VirtualCameraOutput() {
    stop();
}

void VirtualCameraOutput::log(const std::string &line) const {
    if (m_log)
        m_log("virtual camera: " + line);
}

// Returns a copy, because start() and stop() change the path while the worker may log it. Takes
// m_lock itself, so it must not be called with that lock held.
std::string VirtualCameraOutput::devicePath() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_path;
}

// Returns 0 at once when already running. A failure before the thread starts leaves m_running
// false, so publish and lend keep answering -1.
int VirtualCameraOutput::start() {
    if (m_running.load())
        return 0;
    stop(); // a worker that ended because its device went away is joined here
    LoopbackDevice device;
    if (LoopbackDeviceFinder::choose(LoopbackDeviceFinder::list(*m_io), kPreferredCard, &device) !=
        0) {
        log("no free v4l2loopback device; the picture goes to the shared-memory feed only");
        return -1;
    }
    if (m_writer.open(device.path) != 0) {
        log("cannot open " + device.path + " (" + std::strerror(errno) + ")");
        return -1;
    }
    // The feed's largest frame, so the first frames need no allocation.
    constexpr std::size_t kLargeFrame = 1280u * 720u * 3u;
    m_working.reserve(kLargeFrame);
    m_yuyv.reserve(1280u * 720u * 2u);
    // Stands for no size negotiated yet, so the first frame after a start makes writeNewFrame ask
    // the device.
    m_sourceWidth = m_sourceHeight = 0;
    m_handOff.open(kLargeFrame);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_path = device.path;
    }
    log("writing to " + device.path + " \"" + device.card + "\"");
    // Set before the thread exists; set afterwards, it could overwrite the false that giveUp
    // stores when the device fails at once.
    m_running = true;
    m_worker = std::thread(&VirtualCameraOutput::run, this);
    return 0;
}

// Closing the hand-off wakes the worker and ends its loop. Only after the join may the writer be
// closed, since the worker writes through it. m_lock is taken last: the worker locks it in
// devicePath(), so joining while holding it could deadlock.
void VirtualCameraOutput::stop() {
    m_handOff.close();
    if (m_worker.joinable())
        m_worker.join();
    m_running = false;
    m_writer.close();
    std::lock_guard<std::mutex> hold(m_lock);
    m_path.clear();
}

int VirtualCameraOutput::publish(const unsigned char *bgrBottomUp, int width, int height) {
    if (!m_running.load())
        return -1;
    return m_handOff.put(bgrBottomUp, width, height);
}

// Leaves the pixels with the caller. The worker locks guard while it converts them, so whoever
// changes them must hold it too.
int VirtualCameraOutput::lend(const unsigned char *bgrBottomUp, int width, int height,
                              std::mutex &guard) {
    if (!m_running.load())
        return -1;
    return m_handOff.lend(bgrBottomUp, width, height, guard);
}

void VirtualCameraOutput::run() {
    platform::nameThisThread("vh-virtual-cam");
    bool haveFrame = false;
    Clock::time_point lastWrite = Clock::now();
    for (;;) {
        // Until a frame has been written there is nothing to repeat, so the wait has no deadline.
        const LatestFrameHandOff::Wait woken =
            haveFrame ? m_handOff.waitFor(lastWrite + m_repeat) : m_handOff.waitFor();
        if (woken == LatestFrameHandOff::Wait::Closed)
            break;
        int width = 0, height = 0;
        const unsigned char *lent = nullptr;
        std::mutex *guard = nullptr;
        const bool fresh = m_handOff.takeLent(lent, width, height, guard) ||
                           m_handOff.take(m_working, width, height);
        // Woken early without a frame: the repeat is not due yet.
        if (!fresh && Clock::now() < lastWrite + m_repeat)
            continue;
        const unsigned char *frame = lent != nullptr ? lent : m_working.data();
        // A repeat sends m_yuyv as it stands, with no new conversion.
        const int result =
            fresh ? writeNewFrame(frame, width, height, guard) : m_writer.writeFrame(m_yuyv.data());
        // A failed negotiation has already gone through giveUp, which closes the writer; the
        // isOpen() test avoids a second report.
        if (result != 0 && m_writer.isOpen())
            giveUp(errno == ENODEV || errno == EIO
                       ? std::string("went away; no more frames go to it")
                       : std::string("refused a frame (") + std::strerror(errno) +
                             "); no more frames go to it");
        if (result != 0)
            break;
        haveFrame = true;
        lastWrite = Clock::now();
    }
}

// Negotiates only when the source size changes. Returns -1 when the device failed, which ends the
// worker, and 0 for a frame written or dropped.
int VirtualCameraOutput::writeNewFrame(const unsigned char *frame, int width, int height,
                                       std::mutex *guard) {
    if (width != m_sourceWidth || height != m_sourceHeight) {
        if (m_writer.negotiate(width, height) != 0) {
            giveUp("takes no " + sizeText(width, height) + " YUYV frames (" + std::strerror(errno) +
                   ")");
            return -1;
        }
        m_sourceWidth = width;
        m_sourceHeight = height;
        // Sized for the device's frame, which can differ from the source: a device held at 1280 x
        // 720 needs that much even for 640 x 480 input.
        m_yuyv.resize(m_writer.frameBytes());
        const std::string deviceSize = sizeText(m_writer.width(), m_writer.height());
        if (m_writer.width() == width && m_writer.height() == height)
            log(devicePath() + " runs at " + deviceSize + " YUYV");
        else
            log(devicePath() + " keeps " + deviceSize + " while a reader holds it; " +
                sizeText(width, height) + " frames are scaled to it");
    }
    int converted = 0;
    {
        // Held for the conversion alone, so the owner of lent pixels does not wait for the device
        // write. Frames copied into m_working come without a guard.
        std::unique_lock<std::mutex> reading;
        if (guard != nullptr)
            reading = std::unique_lock<std::mutex>(*guard);
        converted = m_converter.convert(frame, width, height, m_yuyv.data(), m_writer.width(),
                                        m_writer.height(), m_writer.bytesPerLine());
    }
    if (converted != 0) {
        // The sizes were checked on the way in; a refusal here is the scaler's, not the
        // device's, so the frame is only dropped.
        return 0;
    }
    return m_writer.writeFrame(m_yuyv.data());
}

// Runs on the worker, which cannot join itself, so the thread stays joinable until stop(). errno
// is saved because logging and closing may change it.
void VirtualCameraOutput::giveUp(const std::string &why) {
    const int error = errno;
    log(devicePath() + " " + why);
    m_running = false;
    m_writer.close();
    errno = error;
}
