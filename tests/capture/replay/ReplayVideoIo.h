#pragma once
// Device I/O answered from a written-down camera (see ReplayScript.h) the way the uvcvideo
// driver answers: capability, format, size and rate enumeration, format and rate negotiation
// to the nearest offered values, memory-mapped buffers and frames paced at the negotiated rate.
// A test can unplug a device or let it stop delivering, and look at what was negotiated.
#include "ReplayScript.h"
#include "capture/VideoIo.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

class ReplayVideoIo : public VideoIo {
public:
    explicit ReplayVideoIo(std::vector<ReplayDevice> devices);
    ~ReplayVideoIo() override;
    // Null when the text or file does not parse; *error tells why.
    static std::shared_ptr<ReplayVideoIo> fromText(const std::string &text,
                                                   std::string *error = nullptr);
    static std::shared_ptr<ReplayVideoIo> fromFile(const std::string &path,
                                                   std::string *error = nullptr);

    std::vector<std::string> listNodes() override;
    int open(const std::string &path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(int fd, std::size_t length, std::uint32_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int waitFrame(int fd, int timeoutMs) override;

    // The device disappears: its node is no longer listed, every call on an open handle
    // answers ENODEV and waiting reports an error.
    void unplug(const std::string &path);
    // The device delivers this many more frames and then nothing (-1: no limit).
    void limitFrames(const std::string &path, int frames);
    // From now on every frame of the device holds bytes that no decoder can read.
    void damageFrames(const std::string &path);

    struct State {
        std::uint32_t pixelFormat = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        ReplayInterval interval{0, 0};
        bool streaming = false;
        int framesDelivered = 0;
    };
    State state(const std::string &path) const;
    int openHandles() const;
    int mappedBuffers() const;

private:
    struct Buffer {
        std::vector<unsigned char> data;
        bool mapped = false;
    };
    struct Device {
        ReplayDevice script;
        State state;
        bool gone = false;
        int owner = -1; // handle that holds the format and buffers, as uvcvideo grants it
        std::vector<Buffer> buffers;
        std::deque<std::uint32_t> queue;    // buffers handed to the device, in order
        std::vector<unsigned char> picture; // the encoded frame for the current format
        std::chrono::steady_clock::time_point nextFrame;
        int framesLeft = -1;
        std::uint32_t sequence = 0;
        bool damaged = false;
    };

    int dispatch(int fd, Device &device, unsigned long request, void *arg);
    int setFormat(int fd, Device &device, void *arg, bool apply);
    int requestBuffers(int fd, Device &device, void *arg);
    int dequeue(Device &device, void *arg);
    Device *deviceOf(int fd);
    Device *deviceAt(const std::string &path);
    static std::uint32_t frameBytes(std::uint32_t pixelFormat, std::uint32_t width,
                                    std::uint32_t height);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::map<int, Device *> m_handles;
};
