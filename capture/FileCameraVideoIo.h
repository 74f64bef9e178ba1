#pragma once
// A camera that plays a file, beside the devices of another VideoIo. It lists one more node,
// kNodePath, and answers for it as a webcam on the uvcvideo driver would: one YUYV format at
// 640 x 480, 1280 x 720 and the file's own size, 30 or 15 frames per second, memory-mapped
// buffers filled at the negotiated rate by a thread of its own. The file plays at its own
// speed from its beginning at every stream start and loops at its end; a picture file shows
// one still picture. Every other node, descriptor and mapping goes to the inner VideoIo.
//
// Used where no camera exists: by tests, benchmarks and demonstrations, and by the program
// when a developer names a file (see makeProgramVideoIo).
#include "capture/VideoIo.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class FileFrameSource;

class FileCameraVideoIo : public VideoIo {
public:
    static constexpr const char *kNodePath = "/dev/vh-file-camera";

    // The inner devices plus a camera playing the file. Null when the file cannot be played;
    // *error then says why ("<file>: cannot be read: No such file or directory").
    static std::shared_ptr<FileCameraVideoIo>
    create(std::shared_ptr<VideoIo> inner, const std::string &file, std::string *error = nullptr);
    ~FileCameraVideoIo() override;

    // The card name the camera reports: "File camera (<file name>)", shortened to fit.
    const std::string &cardName() const { return m_cardName; }
    // Frames filled since the camera was made (delivered or dropped for want of a buffer).
    int framesProduced() const;

    std::vector<std::string> listNodes() override;
    int open(const std::string &path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(int fd, std::size_t length, std::uint32_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int waitFrame(int fd, int timeoutMs) override;

private:
    struct Size {
        std::uint32_t width, height;
    };
    struct Buffer {
        std::vector<unsigned char> data;
        bool mapped = false;
        std::uint32_t bytesUsed = 0;
        std::uint32_t sequence = 0;
        std::chrono::steady_clock::time_point filled;
    };

    FileCameraVideoIo(std::shared_ptr<VideoIo> inner, std::unique_ptr<FileFrameSource> source,
                      const std::string &file);
    bool owns(int fd);
    int dispatch(int fd, unsigned long request, void *arg);
    int setFormat(int fd, void *arg, bool apply);
    int setRate(int fd, void *arg);
    int requestBuffers(int fd, void *arg);
    int dequeue(void *arg);
    int startStreaming(int fd);
    int stopStreaming(int fd);
    void stopProducer();
    void produce(std::uint32_t width, std::uint32_t height, std::chrono::microseconds interval);
    void describeBuffer(std::uint32_t index, void *arg) const;

    const std::shared_ptr<VideoIo> m_inner;
    const std::unique_ptr<FileFrameSource> m_source; // used by the producer thread only
    const std::string m_cardName;
    std::vector<Size> m_sizes;

    // Calls that start or stop the producer are taken one at a time, so it can be waited for
    // without holding m_lock, which it needs.
    std::mutex m_controlLock;
    mutable std::mutex m_lock; // everything below
    std::condition_variable m_changed;
    std::set<int> m_handles;
    int m_owner = -1; // the handle holding the format and buffers, as uvcvideo grants them
    Size m_size{640, 480};
    std::uint32_t m_rate = 30; // frames per second
    std::vector<Buffer> m_buffers;
    std::deque<std::uint32_t> m_queued; // handed to the device, in order
    std::deque<std::uint32_t> m_done;   // filled, waiting to be taken
    bool m_streaming = false;
    bool m_failed = false; // the file cannot be decoded any more
    bool m_stopProducer = false;
    std::uint32_t m_sequence = 0;
    int m_framesProduced = 0;
    std::thread m_producer;
};
