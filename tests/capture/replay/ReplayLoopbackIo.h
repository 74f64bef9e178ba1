#pragma once
// Video output nodes answered the way the v4l2loopback module answers its writer, from a
// written-down machine (see ReplayScript.h; "driver v4l2 loopback" marks a loopback node, and
// other nodes answer only VIDIOC_QUERYCAP). What it models:
//   - exclusive_caps: a node scripted with output caps only shows capture caps to everyone
//     while a writer streams to it, and output caps again when that writer stops;
//   - one writer: format changes and STREAMON from a second handle answer EBUSY;
//   - write() I/O takes whole frames from the streaming writer only (EINVAL otherwise).
// A test can unplug a node, make writes fail, or let a reader hold the format, and look at
// the negotiated format and the bytes of the last frame.
#include "ReplayScript.h"
#include "capture/EmulatedNodes.h"
#include "capture/VideoOutputIo.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class ReplayLoopbackIo : public VideoOutputIo {
public:
    explicit ReplayLoopbackIo(std::vector<ReplayDevice> devices);
    ~ReplayLoopbackIo() override;
    // Null when the text does not parse; *error tells why.
    static std::shared_ptr<ReplayLoopbackIo> fromText(const std::string &text,
                                                      std::string *error = nullptr);

    std::vector<std::string> listNodes() override;
    int open(const std::string &path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    ssize_t write(int fd, const void *data, std::size_t size) override;

    // How a node answers a new size while a reader holds it.
    enum class Hold {
        None,       // the size changes
        KeepFormat, // S_FMT succeeds but answers with the size it keeps (modules up to 0.12)
        Busy        // S_FMT answers EBUSY (later modules)
    };
    void holdFormat(const std::string &path, Hold hold);
    // The node disappears: it is no longer listed and every call on an open handle answers
    // ENODEV.
    void unplug(const std::string &path);
    // Every later write answers this error.
    void failWrites(const std::string &path, int error);

    struct State {
        std::uint32_t pixelFormat = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t bytesPerLine = 0;
        std::uint32_t sizeImage = 0;
        std::uint32_t colorspace = 0;
        std::uint32_t quantization = 0;
        bool streaming = false;
        int formatChanges = 0; // sizes taken by S_FMT
        int framesWritten = 0;
        std::vector<unsigned char> lastFrame;
    };
    State state(const std::string &path) const;
    int openHandles() const;
    // Waits until the node has taken at least this many frames in all.
    bool waitFrames(const std::string &path, int frames, int timeoutMs) const;

private:
    struct Device {
        ReplayDevice description;
        State state;
        bool gone = false;
        int writer = -1; // the handle that streams to the node
        Hold hold = Hold::None;
        int writeError = 0;
    };

    int dispatch(int fd, Device &device, unsigned long request, void *arg);
    int setFormat(int fd, Device &device, void *arg);

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    EmulatedNodes<Device> m_devices;
};
