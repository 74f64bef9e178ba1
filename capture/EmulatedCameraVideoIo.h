#pragma once
// Cameras answered in this process, beside the devices of another VideoIo, the way the
// uvcvideo driver answers: capability, format, size and rate enumeration, format and rate
// negotiation to the nearest offered values, one client at a time holding the format and the
// buffers, memory-mapped buffers filled at the negotiated rate by a named thread of each
// camera. What a camera offers is an EmulatedCamera; its pictures come from a
// CameraPictureSource. Every other node, descriptor and mapping goes to the inner VideoIo.
//
// The file camera (FileCameraVideoIo) is one; the tests' recorded cameras are others.
#include "capture/CameraPictureSource.h"
#include "capture/EmulatedCamera.h"
#include "capture/EmulatedNodes.h"
#include "capture/VideoIo.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class EmulatedCameraVideoIo : public VideoIo {
public:
    // Without inner devices only the emulated cameras exist.
    explicit EmulatedCameraVideoIo(std::shared_ptr<VideoIo> inner = nullptr);
    ~EmulatedCameraVideoIo() override;
    EmulatedCameraVideoIo(const EmulatedCameraVideoIo &) = delete;
    EmulatedCameraVideoIo &operator=(const EmulatedCameraVideoIo &) = delete;

    // Listed after the inner devices and the cameras added before it.
    void addCamera(EmulatedCamera camera, std::shared_ptr<CameraPictureSource> pictures);

    // The camera disappears: its node is no longer listed, every call on an open handle
    // answers ENODEV and waiting reports an error.
    void unplug(const std::string &path);
    // The camera fills this many more buffers and then none (-1: no limit).
    void limitFrames(const std::string &path, int frames);

    struct State {
        std::uint32_t pixelFormat = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        CameraInterval interval{0, 0};
        bool streaming = false;
        int framesProduced =
            0; // frames due while streaming, filled or dropped for want of a buffer
        int framesDelivered = 0; // buffers taken by the client
    };
    // The negotiated state of a camera; a default State for a node that is not one.
    State state(const std::string &path) const;
    // Handles open on the emulated cameras, and their buffers mapped.
    int openHandles() const;
    int mappedBuffers() const;

    std::vector<std::string> listNodes() override;
    int open(const std::string &path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(int fd, std::size_t length, std::uint32_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int waitFrame(int fd, int timeoutMs) override;

private:
    struct Buffer {
        std::vector<unsigned char> data;
        bool mapped = false;
        std::uint32_t bytesUsed = 0;
        std::uint32_t sequence = 0;
        std::chrono::steady_clock::time_point filled;
    };
    struct Camera {
        EmulatedCamera description;
        std::shared_ptr<CameraPictureSource> pictures; // used by the producer thread only
        State state;
        bool gone = false;
        int owner = -1; // the handle holding the format and buffers, as uvcvideo grants them
        std::vector<Buffer> buffers;
        std::deque<std::uint32_t> queued; // handed to the device, in order
        std::deque<std::uint32_t> done;   // filled, waiting to be taken
        bool failed = false;              // the source cannot make pictures any more
        bool stopProducer = false;
        int framesLeft = -1;
        std::uint32_t sequence = 0;
        std::thread producer;
    };

    int dispatch(int fd, Camera &camera, unsigned long request, void *arg);
    int setFormat(int fd, Camera &camera, void *arg, bool apply);
    int setRate(int fd, Camera &camera, void *arg);
    int requestBuffers(int fd, Camera &camera, void *arg);
    int dequeue(Camera &camera, void *arg);
    int startStreaming(int fd);
    int stopStreaming(int fd);
    void stopProducer(Camera &camera);
    void produce(Camera *camera, std::uint32_t pixelFormat, std::uint32_t width,
                 std::uint32_t height, std::chrono::microseconds interval);
    void describeBuffer(const Camera &camera, std::uint32_t index, void *arg) const;

    const std::shared_ptr<VideoIo> m_inner;
    // Calls that start or stop a producer are taken one at a time, so that it can be waited
    // for without holding m_lock, which it needs.
    std::mutex m_controlLock;
    mutable std::mutex m_lock; // everything below and every camera's state
    std::condition_variable m_changed;
    EmulatedNodes<Camera> m_cameras;
};
