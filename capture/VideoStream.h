#pragma once
// One open camera: negotiates the frame size, keeps the driver's buffers mapped and, on a
// thread of its own, turns every filled buffer into a bottom-up frame for the sample callback.
// YUYV, motion JPEG and packed RGB are converted in one pass by CameraFrameConverter, straight
// into the callback's own 4-byte frame when the size is an output size (convertTarget), else
// into a 24-bit picture for BufferCB; other device formats by libv4lconvert, the converter of
// the libv4l suite, and turned over afterwards.
#include "capture/CameraFrameConverter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <linux/videodev2.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CSampleGrabberCB;
class VideoIo;
struct v4lconvert_data;

class VideoStream {
public:
    VideoStream() = default;
    ~VideoStream();
    VideoStream(const VideoStream &) = delete;
    VideoStream &operator=(const VideoStream &) = delete;

    // Opens the node and sets it to width x height at 15 frames per second. The size is taken
    // in the first of 24-bit RGB, YUYV and motion JPEG that offers it exactly; when none does,
    // the device keeps the size and format it has. 0, or -1 with everything released.
    int open(VideoIo &io, const std::string &path, int width, int height);

    // Starts streaming. Every frame goes to callback->deliverConverted or ->BufferCB on the
    // stream's thread. When the device fails (unplugged, read error, no readable frame for the
    // stall time-out) the thread ends and calls onFailure once; it must not call close(). 0, or
    // -1.
    int start(CSampleGrabberCB *callback, std::function<void()> onFailure);

    // Stops the thread and releases the device. Safe to call at any time, repeatedly.
    void close();

    bool isOpen() const { return m_fd >= 0; }
    bool isStreamThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Size and device format in effect after open().
    int width() const { return static_cast<int>(m_source.fmt.pix.width); }
    int height() const { return static_cast<int>(m_source.fmt.pix.height); }
    std::uint32_t deviceFormat() const { return m_source.fmt.pix.pixelformat; }

    // How long a device may go without delivering a readable frame before it counts as failed.
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }

private:
    struct MappedBuffer {
        void *start = nullptr;
        std::size_t length = 0;
    };

    int negotiate(int width, int height);
    int mapBuffers();
    void run();

    VideoIo *m_io = nullptr;
    int m_fd = -1;
    v4lconvert_data *m_converter = nullptr;
    v4l2_format m_source{};
    v4l2_format m_target{};
    std::vector<MappedBuffer> m_buffers;
    CameraFrameConverter m_frameConverter;
    bool m_ownConversion = false;           // m_frameConverter takes the device format
    std::vector<unsigned char> m_converted; // top-down, as libv4lconvert writes it
    std::vector<unsigned char> m_bottomUp;  // what the callback receives
    bool m_streaming = false;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_stallTimeoutMs{5000};
    CSampleGrabberCB *m_callback = nullptr;
    std::function<void()> m_onFailure;
};
