/*
 * Puts emulated cameras beside the devices of an inner VideoIo: calls on a path or handle of an
 * emulated camera are answered here, the others go to the inner object. A program sets a format,
 * requests and maps buffers, queues them and starts the stream; a thread per streaming camera then
 * moves buffers from the queued list to the done list, where waitFrame and dequeue find them.
 * m_lock guards the camera data and m_changed announces changes to it. m_controlLock serialises
 * ioctl, close and destruction, and is taken before m_lock, never while holding it.
 */
#include "capture/EmulatedCameraVideoIo.h"

#include "capture/EmulatedCameraFormats.h"
#include "capture/EmulatedNodeAnswers.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <linux/videodev2.h>

using namespace EmulatedCameraFormats;
using EmulatedNodeAnswers::copyField;
using EmulatedNodeAnswers::failWith;

namespace {

using Clock = std::chrono::steady_clock;

// The offset only names a buffer: describeBuffer shifts the index up and mmap shifts it back, so
// it has no bearing on where the bytes lie.
constexpr std::uint32_t kOffsetShift = 24; // buffer i is mapped at offset i << 24
constexpr std::uint32_t kMinBuffers = 2;
constexpr std::uint32_t kMaxBuffers = 8;

double seconds(const CameraInterval &interval) {
    return interval.denominator == 0 ? 0.0
                                     : static_cast<double>(interval.numerator) /
                                           static_cast<double>(interval.denominator);
}

// Whole microseconds, rounded down: 1/30 gives 33333. The LL constant makes the product 64-bit
// before the division, so a large numerator does not overflow 32 bits.
std::chrono::microseconds durationOf(const CameraInterval &interval) {
    if (interval.denominator == 0)
        return std::chrono::milliseconds(33);
    return std::chrono::microseconds(1000000LL * interval.numerator / interval.denominator);
}

} // namespace

// inner may be null; then the emulated cameras are the only ones, and calls on other paths or
// handles fail.
EmulatedCameraVideoIo::EmulatedCameraVideoIo(std::shared_ptr<VideoIo> inner)
    : m_inner(std::move(inner)) {}

// Producers use this object's lock and cameras, so they are joined before the members go. m_lock
// is not held here because stopProducer takes it itself.
EmulatedCameraVideoIo::~EmulatedCameraVideoIo() {
    std::lock_guard<std::mutex> control(m_controlLock);
    for (const auto &camera : m_cameras.all())
        stopProducer(*camera);
}

void EmulatedCameraVideoIo::addCamera(EmulatedCamera description,
                                      std::shared_ptr<CameraPictureSource> pictures) {
    auto camera = std::make_unique<Camera>();
    State &state = camera->state;
    state.pixelFormat = description.currentFormat;
    state.width = description.currentWidth;
    state.height = description.currentHeight;
    // Has to come before the move below, which empties the description it reads.
    state.interval = firstInterval(description, state.pixelFormat, state.width, state.height);
    camera->description = std::move(description);
    camera->pictures = std::move(pictures);
    // The camera is complete before the lock is taken, so other threads never see it half set up.
    std::lock_guard<std::mutex> hold(m_lock);
    m_cameras.add(std::move(camera));
}

std::vector<std::string> EmulatedCameraVideoIo::listNodes() {
    std::vector<std::string> nodes;
    if (m_inner)
        nodes = m_inner->listNodes();
    // After the real cameras, so that they keep their places.
    std::lock_guard<std::mutex> hold(m_lock);
    const std::vector<std::string> cameras = m_cameras.paths();
    nodes.insert(nodes.end(), cameras.begin(), cameras.end());
    return nodes;
}

int EmulatedCameraVideoIo::open(const std::string &path) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Emulated cameras are looked up first, so one with the same path as a real device hides
        // that device.
        if (Camera *camera = m_cameras.at(path))
            return m_cameras.open(*camera);
    }
    return m_inner ? m_inner->open(path) : failWith(ENOENT);
}

// Closing the owning handle also ends the stream and gives up the buffers; closing another handle
// leaves both alone. The work is split into several short holds of m_lock because the producer
// needs that lock to finish while it is being joined.
int EmulatedCameraVideoIo::close(int fd) {
    Camera *camera;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        camera = m_cameras.of(fd);
    }
    if (camera == nullptr)
        return m_inner ? m_inner->close(fd) : failWith(EBADF);
    // Taken only after m_lock was released above, which keeps the order of the two locks.
    std::lock_guard<std::mutex> control(m_controlLock);
    bool owner;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Another thread may have closed the same handle while this one waited for m_controlLock,
        // so the handle is looked up again.
        if (m_cameras.of(fd) == nullptr)
            return failWith(EBADF);
        owner = camera->owner == fd;
    }
    if (owner)
        stopProducer(*camera);
    std::lock_guard<std::mutex> hold(m_lock);
    if (owner) {
        camera->owner = -1;
        camera->state.streaming = false;
        camera->queued.clear();
        camera->done.clear();
        // Addresses handed out by mmap point straight into these buffers, so freeing them while
        // one is mapped would leave the program with a dangling pointer. munmap frees them later,
        // once it sees that the camera has no owner.
        const bool mapped = std::any_of(camera->buffers.begin(), camera->buffers.end(),
                                        [](const Buffer &b) { return b.mapped; });
        if (!mapped)
            camera->buffers.clear(); // otherwise they go with their last mapping
    }
    m_cameras.close(fd);
    // A waitFrame blocked on this handle wakes, no longer finds it and returns -1.
    m_changed.notify_all();
    return 0;
}

// Start and stop are handled apart from the other requests: they join or start the producer thread
// and so must run with m_lock free, while dispatch runs with it held throughout.
int EmulatedCameraVideoIo::ioctl(int fd, unsigned long request, void *arg) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_cameras.of(fd) == nullptr)
            return m_inner ? m_inner->ioctl(fd, request, arg) : failWith(EBADF);
    }
    if (arg == nullptr)
        return failWith(EFAULT); // every request a camera answers takes an argument
    std::lock_guard<std::mutex> control(m_controlLock);
    if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF) {
        // For these two requests the argument is a pointer to the buffer type, not a structure.
        if (*static_cast<const int *>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return failWith(EINVAL);
        return request == VIDIOC_STREAMON ? startStreaming(fd) : stopStreaming(fd);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    Camera *camera = m_cameras.plugged(fd);
    if (camera == nullptr)
        return -1;
    return dispatch(fd, *camera, request, arg);
}

// Runs with both locks held, so a request sees and changes the camera in one step as far as the
// producer is concerned. Nothing in here may wait for a frame.
int EmulatedCameraVideoIo::dispatch(int fd, Camera &camera, unsigned long request, void *arg) {
    const EmulatedCamera &description = camera.description;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        EmulatedNodeAnswers::describeIdentity(description, *static_cast<v4l2_capability *>(arg));
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto *desc = static_cast<v4l2_fmtdesc *>(arg);
        // Callers count the index up from 0 until they get EINVAL, so the error past the last
        // entry is the normal end of a listing. The size and interval requests below end the same
        // way.
        if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= description.formats.size())
            return failWith(EINVAL);
        const CameraFormat &format = description.formats[desc->index];
        desc->flags = format.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
        desc->pixelformat = format.pixelFormat;
        copyField(desc->description, sizeof(desc->description), format.description);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *entry = static_cast<v4l2_frmsizeenum *>(arg);
        const CameraFormat *format = findFormat(description, entry->pixel_format);
        if (format == nullptr)
            return failWith(EINVAL);
        if (format->stepwise) {
            // A range is a single entry, so index 1 already ends the listing.
            if (entry->index != 0)
                return failWith(EINVAL);
            entry->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            // The values are assigned by position: minimum, maximum and step of the width, then
            // the same for the height.
            entry->stepwise = {format->minWidth,  format->maxWidth,  format->stepWidth,
                               format->minHeight, format->maxHeight, format->stepHeight};
            return 0;
        }
        if (entry->index >= format->sizes.size())
            return failWith(EINVAL);
        entry->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        entry->discrete.width = format->sizes[entry->index].width;
        entry->discrete.height = format->sizes[entry->index].height;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *entry = static_cast<v4l2_frmivalenum *>(arg);
        // A size that is not offered yields an empty list, so index 0 already fails for it.
        const auto intervals =
            intervalsOf(description, entry->pixel_format, entry->width, entry->height);
        if (entry->index >= intervals.size())
            return failWith(EINVAL);
        entry->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        entry->discrete.numerator = intervals[entry->index].numerator;
        entry->discrete.denominator = intervals[entry->index].denominator;
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.formats.empty())
            return failWith(EINVAL);
        describeFormat(*format, camera.state.pixelFormat, camera.state.width, camera.state.height);
        return 0;
    }
    case VIDIOC_TRY_FMT:
        // Gives the same answer as VIDIOC_S_FMT but changes nothing on the camera, so it also
        // works while another handle owns it.
        return setFormat(fd, camera, arg, false);
    case VIDIOC_S_FMT:
        return setFormat(fd, camera, arg, true);
    case VIDIOC_G_PARM:
        // With -1 in place of the handle, setRate skips the change and only reports the current
        // interval.
        return setRate(-1, camera, arg);
    case VIDIOC_S_PARM:
        return setRate(fd, camera, arg);
    case VIDIOC_REQBUFS:
        return requestBuffers(fd, camera, arg);
    case VIDIOC_QUERYBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->index >= camera.buffers.size())
            return failWith(EINVAL);
        describeBuffer(camera, buffer->index, arg);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        const std::uint32_t index = buffer->index;
        const auto waiting = [&](const std::deque<std::uint32_t> &list) {
            return std::find(list.begin(), list.end(), index) != list.end();
        };
        // A handle becomes the owner through VIDIOC_S_FMT or VIDIOC_REQBUFS.
        if (camera.owner != fd)
            return failWith(EBUSY);
        // A buffer is either queued, done or in the program's hands. Accepting an index that is
        // already in a list would let the producer overwrite a picture not yet taken, or fill one
        // buffer twice.
        if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP ||
            index >= camera.buffers.size() || waiting(camera.queued) || waiting(camera.done))
            return failWith(EINVAL);
        camera.queued.push_back(index);
        // Described after it was queued, so that the answer carries the QUEUED flag.
        describeBuffer(camera, index, arg);
        m_changed.notify_all();
        return 0;
    }
    case VIDIOC_DQBUF:
        if (camera.owner != fd)
            return failWith(EBUSY);
        return dequeue(camera, arg);
    case VIDIOC_ENUMINPUT: {
        auto *input = static_cast<v4l2_input *>(arg);
        if (input->index != 0)
            return failWith(EINVAL);
        std::memset(input, 0, sizeof(*input));
        copyField(input->name, sizeof(input->name), "Camera 1");
        input->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int *>(arg) = 0;
        return 0;
    case VIDIOC_S_INPUT:
        return *static_cast<const int *>(arg) == 0 ? 0 : failWith(EINVAL);
    case VIDIOC_QUERYCTRL:
    case VIDIOC_QUERY_EXT_CTRL:
    case VIDIOC_QUERYMENU:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
        return failWith(EINVAL); // a camera without controls
    default:
        return failWith(ENOTTY);
    }
}

// Answers with the nearest format the camera can deliver instead of refusing, so callers have to
// read back what they got. With apply set, the handle also becomes the owner and stays so until it
// closes or requests 0 buffers.
int EmulatedCameraVideoIo::setFormat(int fd, Camera &camera, void *arg, bool apply) {
    auto *request = static_cast<v4l2_format *>(arg);
    const EmulatedCamera &description = camera.description;
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.formats.empty())
        return failWith(EINVAL);
    // Existing buffers were sized for the old format, so the format stays fixed until they are
    // released.
    if (apply && (description.busy || camera.state.streaming || !camera.buffers.empty() ||
                  (camera.owner != -1 && camera.owner != fd)))
        return failWith(EBUSY);
    const CameraFormat *format = findFormat(description, request->fmt.pix.pixelformat);
    if (format == nullptr)
        format = &description.formats.front(); // other formats are answered with the first
    // Copied out first, because describeFormat overwrites the request they come from.
    std::uint32_t width = request->fmt.pix.width;
    std::uint32_t height = request->fmt.pix.height;
    nearestSize(*format, width, height);
    describeFormat(*request, format->pixelFormat, width, height);
    if (apply) {
        camera.owner = fd;
        camera.state.pixelFormat = format->pixelFormat;
        camera.state.width = width;
        camera.state.height = height;
        // A new format resets the rate to the first one listed for its size, so a rate has to be
        // set after the format.
        camera.state.interval = firstInterval(description, format->pixelFormat, width, height);
    }
    return 0;
}

// fd is the asking handle for VIDIOC_S_PARM, -1 for VIDIOC_G_PARM.
int EmulatedCameraVideoIo::setRate(int fd, Camera &camera, void *arg) {
    auto *parm = static_cast<v4l2_streamparm *>(arg);
    const EmulatedCamera &description = camera.description;
    if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description.formats.empty())
        return failWith(EINVAL);
    State &state = camera.state;
    if (fd != -1) {
        if (description.busy || (camera.owner != -1 && camera.owner != fd) || state.streaming)
            return failWith(EBUSY);
        const v4l2_fract asked = parm->parm.capture.timeperframe;
        // A fraction with a zero in it leaves the rate as it is; the call then only reports it.
        if (asked.numerator != 0 && asked.denominator != 0) {
            const double wanted = seconds({asked.numerator, asked.denominator});
            double bestGap = 1e9;
            for (const CameraInterval &interval :
                 intervalsOf(description, state.pixelFormat, state.width, state.height)) {
                // Compared as seconds per frame, not as frames per second: for 1/25 the gaps are
                // about 0.007 to 1/30 and 0.027 to 1/15, so 1/30 is taken. On equal gaps the
                // earlier entry stays.
                const double gap = std::abs(seconds(interval) - wanted);
                if (gap < bestGap) {
                    bestGap = gap;
                    state.interval = interval;
                }
            }
        }
    }
    // The request was copied above, so the structure can be cleared and filled with the interval
    // actually in force.
    std::memset(&parm->parm, 0, sizeof(parm->parm));
    parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parm->parm.capture.timeperframe.numerator = state.interval.numerator;
    parm->parm.capture.timeperframe.denominator = state.interval.denominator;
    return 0;
}

// Replaces the whole set of buffers. A count of 0 frees them and gives up ownership, after which
// another handle may set up the camera.
int EmulatedCameraVideoIo::requestBuffers(int fd, Camera &camera, void *arg) {
    auto *request = static_cast<v4l2_requestbuffers *>(arg);
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request->memory != V4L2_MEMORY_MMAP)
        return failWith(EINVAL);
    if ((camera.owner != -1 && camera.owner != fd) || camera.state.streaming)
        return failWith(EBUSY);
    if (std::any_of(camera.buffers.begin(), camera.buffers.end(),
                    [](const Buffer &b) { return b.mapped; }))
        return failWith(EBUSY); // the driver keeps buffers while anyone maps them
    // Both lists hold indexes into buffers, so they have to be emptied together with it.
    camera.buffers.clear();
    camera.queued.clear();
    camera.done.clear();
    request->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    if (request->count == 0) {
        camera.owner = -1;
        return 0;
    }
    if (camera.description.busy)
        return failWith(EBUSY);
    camera.owner = fd;
    // The count is written back and may differ from the request: 1 becomes 2, 4 stays 4 and 32
    // becomes 8.
    request->count = std::min(std::max(request->count, kMinBuffers), kMaxBuffers);
    camera.buffers.resize(request->count);
    const State &state = camera.state;
    // Sized once for the current format. The format cannot change while buffers exist, so the
    // storage is not reallocated under a mapping.
    for (Buffer &buffer : camera.buffers)
        buffer.data.assign(frameBytes(state.pixelFormat, state.width, state.height), 0);
    return 0;
}

void EmulatedCameraVideoIo::describeBuffer(const Camera &camera, std::uint32_t index,
                                           void *arg) const {
    auto *buffer = static_cast<v4l2_buffer *>(arg);
    const Buffer &own = camera.buffers[index];
    const auto waiting = [&](const std::deque<std::uint32_t> &list) {
        return std::find(list.begin(), list.end(), index) != list.end();
    };
    // Counted from the epoch of the steady clock, not from the start of the stream. A value of
    // 12345678 microseconds is split below into 12 seconds and 345678 microseconds.
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::microseconds>(own.filled.time_since_epoch());
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->index = index;
    buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer->memory = V4L2_MEMORY_MMAP;
    buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (own.mapped)
        buffer->flags |= V4L2_BUF_FLAG_MAPPED;
    if (waiting(camera.queued))
        buffer->flags |= V4L2_BUF_FLAG_QUEUED;
    if (waiting(camera.done))
        buffer->flags |= V4L2_BUF_FLAG_DONE;
    buffer->field = V4L2_FIELD_NONE;
    buffer->bytesused = own.bytesUsed;
    buffer->sequence = own.sequence;
    buffer->timestamp.tv_sec = static_cast<long>(sinceStart.count() / 1000000);
    buffer->timestamp.tv_usec = static_cast<long>(sinceStart.count() % 1000000);
    buffer->length = static_cast<std::uint32_t>(own.data.size());
    // The program passes this value to mmap unchanged; buffer 2 gets 2 << 24 = 33554432.
    buffer->m.offset = index << kOffsetShift;
}

int EmulatedCameraVideoIo::dequeue(Camera &camera, void *arg) {
    auto *buffer = static_cast<v4l2_buffer *>(arg);
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP ||
        !camera.state.streaming)
        return failWith(EINVAL);
    // Does not wait: waitFrame is the call that does. Pictures finished before the source failed
    // are still handed out, and EIO appears only once they are gone.
    if (camera.done.empty())
        return failWith(camera.failed ? EIO : EAGAIN);
    // Oldest first. From here until it is queued again the buffer is in neither list, so the
    // producer does not write into it while the program reads.
    const std::uint32_t index = camera.done.front();
    camera.done.pop_front();
    describeBuffer(camera, index, arg);
    buffer->flags |= V4L2_BUF_FLAG_DONE; // taken, as the driver reports it
    ++camera.state.framesDelivered;
    return 0;
}

// Called with m_controlLock held, as every start and stop.
int EmulatedCameraVideoIo::startStreaming(int fd) {
    Camera *camera;
    std::uint32_t pixelFormat, width, height;
    std::chrono::microseconds interval{};
    {
        // The checks and the start are two separate holds of m_lock, since the join between them
        // must not hold it. m_controlLock, held throughout, keeps other requests from changing the
        // owner, format or streaming state in the meantime.
        std::lock_guard<std::mutex> hold(m_lock);
        camera = m_cameras.plugged(fd);
        if (camera == nullptr)
            return -1;
        if (camera->description.busy || camera->owner != fd)
            return failWith(EBUSY);
        if (camera->buffers.empty())
            return failWith(EINVAL);
        // A second start while streaming succeeds without starting a second thread.
        if (camera->state.streaming)
            return 0;
    }
    // Assigning a new thread to a std::thread that is still joinable would terminate the program.
    if (camera->producer.joinable())
        camera->producer.join(); // one that ended on a source failure
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The flags are set before the thread exists; a stopProducer left true by the last stop
        // would end the new thread at its first wait.
        camera->state.streaming = true;
        camera->failed = false;
        camera->stopProducer = false;
        camera->sequence = 0; // counted from every start, as drivers do
        // Copied for the thread, which can then make pictures without holding m_lock.
        pixelFormat = camera->state.pixelFormat;
        width = camera->state.width;
        height = camera->state.height;
        interval = durationOf(camera->state.interval);
    }
    camera->producer = std::thread(&EmulatedCameraVideoIo::produce, this, camera, pixelFormat,
                                   width, height, interval);
    return 0;
}

int EmulatedCameraVideoIo::stopStreaming(int fd) {
    Camera *camera;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        camera = m_cameras.plugged(fd);
        if (camera == nullptr)
            return -1;
        if (camera->owner != fd)
            return failWith(EBUSY);
    }
    // The producer is joined before the lists are cleared, so it cannot add to them afterwards.
    stopProducer(*camera);
    std::lock_guard<std::mutex> hold(m_lock);
    camera->state.streaming = false;
    // All buffers go back to the program, which has to queue them again before the next start can
    // deliver anything.
    camera->queued.clear();
    camera->done.clear();
    m_changed.notify_all();
    return 0;
}

// Called with m_controlLock held and m_lock free: the producer needs m_lock to finish.
void EmulatedCameraVideoIo::stopProducer(Camera &camera) {
    {
        // The flag changes under the lock the producer waits with, so the wake-up cannot fall
        // between its check of the flag and its sleep.
        std::lock_guard<std::mutex> hold(m_lock);
        camera.stopProducer = true;
        m_changed.notify_all();
    }
    // False when no thread was started or it was already joined, so repeated stops do no harm. The
    // join may last as long as the picture being made, because the producer looks at the flag only
    // afterwards.
    if (camera.producer.joinable())
        camera.producer.join();
}

void EmulatedCameraVideoIo::produce(Camera *camera, std::uint32_t pixelFormat, std::uint32_t width,
                                    std::uint32_t height, std::chrono::microseconds interval) {
    platform::nameThisThread(camera->description.threadName.c_str());
    // Each picture is made ahead of its time, outside the lock, so that it is on time and the
    // other calls never wait for a decoder.
    std::vector<unsigned char> picture;
    const double step = std::chrono::duration<double>(interval).count();
    // If rewinding fails, the first pass of the loop makes no picture and goes straight to the
    // failure branch.
    bool readable = camera->pictures->rewind() == 0;
    double playTime = 0;
    // The first picture, the one at time 0, is delivered one interval after the start, which
    // leaves time to make it.
    Clock::time_point due = Clock::now() + interval;
    for (;;) {
        if (readable)
            readable =
                camera->pictures->pictureAt(playTime, pixelFormat, width, height, picture) == 0;
        std::unique_lock<std::mutex> hold(m_lock);
        if (!readable) {
            // The camera stays marked as streaming and the thread simply ends; it is joined at the
            // next stop or close.
            camera->failed = true; // a poll reports the error, as for a camera that is gone
            m_changed.notify_all();
            return;
        }
        // Returns true only when told to stop and false once the picture is due. Other
        // notifications on m_changed recheck the flag and go on waiting for the same moment.
        if (m_changed.wait_until(hold, due, [camera] { return camera->stopProducer; }))
            return;
        // A camera that is gone or told to stop delivering fills nothing more.
        if (!camera->gone && camera->framesLeft != 0) {
            ++camera->state.framesProduced;
            // The number is used up even when no buffer is free, so a program can see dropped
            // frames as gaps: with frame 5 dropped, 4 is followed by 6.
            const std::uint32_t sequence = camera->sequence++;
            // Without a buffer to fill the frame is dropped, as a camera drops it.
            if (!camera->queued.empty()) {
                const std::uint32_t index = camera->queued.front();
                camera->queued.pop_front();
                Buffer &buffer = camera->buffers[index];
                // A picture larger than the buffer is cut to its size; a smaller one leaves old
                // bytes behind it, which bytesUsed excludes.
                const std::size_t used = std::min(buffer.data.size(), picture.size());
                std::memcpy(buffer.data.data(), picture.data(), used);
                buffer.bytesUsed = static_cast<std::uint32_t>(used);
                buffer.sequence = sequence;
                buffer.filled = Clock::now();
                camera->done.push_back(index);
                // Only filled buffers count against the limit. A negative value is never counted
                // down and so means no limit, while 0 keeps the branch above from running at all.
                if (camera->framesLeft > 0)
                    --camera->framesLeft;
                m_changed.notify_all();
            }
        }
        hold.unlock();
        // Advances for dropped frames too, so the pictures follow the time of the stream and not
        // the number delivered.
        playTime += step;
        due += interval;
        // Far behind (a slow decoder, a busy machine): keep the pace from now on, no burst.
        const Clock::time_point now = Clock::now();
        // Delays of up to one interval are caught up. With an interval of 33 ms, a next frame due
        // at 100 ms and the clock at 140 ms, 133 < 140 moves the due time to 140, and the
        // following frame is due at 173.
        if (due + interval < now)
            due = now;
    }
}

// Returns 1 when a frame can be dequeued, 0 when the time is up and -1 when none can come on this
// handle.
int EmulatedCameraVideoIo::waitFrame(int fd, int timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_cameras.of(fd) == nullptr) {
        // Released before the inner wait, which would otherwise hold up the emulated cameras for
        // as long as it lasts.
        hold.unlock();
        return m_inner ? m_inner->waitFrame(fd, timeoutMs) : -1;
    }
    // Fixed once, so that notifications about other changes do not lengthen the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Looked up again on each pass, since the wait gives up the lock and the handle may have
        // been closed meanwhile.
        const Camera *camera = m_cameras.of(fd);
        if (camera == nullptr || camera->gone || camera->owner != fd || !camera->state.streaming)
            return -1;
        // Checked before the failure, so that the last good pictures are still reported.
        if (!camera->done.empty())
            return 1;
        if (camera->failed)
            return -1;
        // A frame may be finished just as the time runs out, hence the last look at the list.
        if (m_changed.wait_until(hold, deadline) == std::cv_status::timeout)
            return camera->done.empty() ? 0 : 1;
    }
}

void *EmulatedCameraVideoIo::mmap(int fd, std::size_t length, std::uint32_t offset) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (Camera *camera = m_cameras.of(fd)) {
            // Reverses the shift in describeBuffer: 0x03000000 is buffer 3. An offset with any of
            // the low 24 bits set names no buffer and is refused below.
            const std::uint32_t index = offset >> kOffsetShift;
            if (camera->gone || (offset & ((1u << kOffsetShift) - 1)) != 0 ||
                index >= camera->buffers.size() || length == 0 ||
                length > camera->buffers[index].data.size()) {
                // Failure is a null pointer here, not the MAP_FAILED of the system call.
                errno = EINVAL;
                return nullptr;
            }
            camera->buffers[index].mapped = true;
            // The buffer's own storage, not a copy: the producer's next fill of this buffer shows
            // up at the same address.
            return camera->buffers[index].data.data();
        }
    }
    if (m_inner)
        return m_inner->mmap(fd, length, offset);
    errno = EBADF;
    return nullptr;
}

// The call carries no handle, so the buffer is found by its address among all emulated cameras; an
// address that matches none goes to the inner object.
int EmulatedCameraVideoIo::munmap(void *address, std::size_t length) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto &camera : m_cameras.all()) {
            for (Buffer &buffer : camera->buffers) {
                if (!buffer.mapped || buffer.data.data() != address)
                    continue;
                buffer.mapped = false;
                const bool anyMapped = std::any_of(camera->buffers.begin(), camera->buffers.end(),
                                                   [](const Buffer &b) { return b.mapped; });
                // Completes a close that had to leave mapped buffers behind. While the camera
                // still has an owner, the buffers stay for further use.
                if (camera->owner == -1 && !anyMapped)
                    camera->buffers.clear(); // the last mapping of a closed handle's buffers
                return 0;
            }
        }
    }
    return m_inner ? m_inner->munmap(address, length) : failWith(EINVAL);
}

void EmulatedCameraVideoIo::unplug(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_cameras.unplug(path);
    // Lets a blocked waitFrame look at the camera again at once instead of at its deadline.
    m_changed.notify_all();
}

// A limit of 3 lets three more buffers be filled, after which waitFrame runs into its time-out; 0
// stalls the stream at once and a negative number lifts the limit.
void EmulatedCameraVideoIo::limitFrames(const std::string &path, int frames) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Camera *camera = m_cameras.at(path))
        camera->framesLeft = frames;
    m_changed.notify_all();
}

EmulatedCameraVideoIo::State EmulatedCameraVideoIo::state(const std::string &path) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const Camera *camera = m_cameras.at(path);
    // A copy made under the lock, so its fields belong together; an unknown path gives a default
    // State.
    return camera != nullptr ? camera->state : State();
}

int EmulatedCameraVideoIo::openHandles() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cameras.openHandles();
}

int EmulatedCameraVideoIo::mappedBuffers() const {
    std::lock_guard<std::mutex> hold(m_lock);
    int count = 0;
    // Includes buffers whose handle was closed but which are still mapped.
    for (const auto &camera : m_cameras.all()) {
        for (const Buffer &buffer : camera->buffers)
            count += buffer.mapped ? 1 : 0;
    }
    return count;
}
