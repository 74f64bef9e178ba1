#pragma once
// The picture feed that a virtual camera in another process reads: three named shared-memory
// objects, opened once for the life of the feed. Names, sizes, flag values and the picture
// layout are in platform/FeedLayout.h, shared with the recorder.
//
// Writers draw each picture straight into its object's mapping: there is no copy of it in
// between. Any program of this user can shrink the objects at any time, so the mappings are
// guarded (platform/MappingGuard.h): a store past a new end lands in private pages instead of
// ending the program, and the object is grown back and mapped again before the next picture.
// A picture being written at that moment is lost to the readers, never more.
//
// The feed does not lock either: its callers serialise writers (the preview lock, or "no loop
// runs").
#include "platform/FeedLayout.h"
#include "platform/SharedMemory.h"
#include "platform/TranslationMark.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VideoOutputIo;
class CameraOutput;
class PipeWireCameraOutput;
class VirtualCameraOutput;

class FrameFeed {
public:
    // What the user reads when an object of the feed cannot be used (templates of
    // platform::fillTemplate, %1 the system's detail): taken by another user, open to others,
    // its name taken by something that is not shared memory, not made at all.
    static constexpr const char *kForeignOwnerText = QT_TRANSLATE_NOOP(
        "EngineMessage", "读取共享内存画面的程序收不到画面：它用的共享内存已被其他用户占用，"
                         "为免画面被他人读取或改写，本次不使用它（%1）。");
    static constexpr const char *kOpenToOthersText = QT_TRANSLATE_NOOP(
        "EngineMessage", "读取共享内存画面的程序收不到画面：它用的共享内存对其他用户开放且"
                         "无法收紧权限，本次不使用它（%1）。");
    static constexpr const char *kNotAnObjectText = QT_TRANSLATE_NOOP(
        "EngineMessage", "读取共享内存画面的程序收不到画面：它用的共享内存名称被一个不是"
                         "共享内存的文件占用，本次不使用它（%1）。");
    static constexpr const char *kNotMadeText = QT_TRANSLATE_NOOP(
        "EngineMessage", "读取共享内存画面的程序收不到画面：它用的共享内存无法建立（%1）。");

    static constexpr const char *kFlagName = feed::kFlagName;
    static constexpr const char *kLargeName = feed::kLargeName;
    static constexpr const char *kSmallName = feed::kSmallName;
    static constexpr std::size_t kFlagBytes = feed::kFlagBytes;
    static constexpr std::size_t kLargeBytes = feed::kLargeBytes; // 2,764,800
    static constexpr std::size_t kSmallBytes = feed::kSmallBytes; // 921,600
    static constexpr unsigned char kFlagSmall = feed::kFlagSmall;
    static constexpr unsigned char kFlagLarge = feed::kFlagLarge;

    // Opens or creates the three objects, without ever waiting on what is at their names. An
    // object of ours left with a different size is removed and made again at the right size.
    // One that belongs to another user, is no plain object (a FIFO, a link) or cannot be opened
    // is skipped (nothing goes to it; the pictures and the camera output go on) and the reason
    // is kept for unavailableReason(). Every case is logged.
    FrameFeed();
    // Empty while the whole feed is ours and open; otherwise one sentence for the user that says
    // programs reading the shared memory get no picture, and why. (The v4l2loopback camera
    // still gets every picture.) Set once, at construction.
    const std::string &unavailableReason() const { return m_unavailableReason; }
    // Unmaps the objects and removes the names of those this feed created, so the objects
    // exist from start-up to exit as they would for a Windows file mapping.
    ~FrameFeed();
    FrameFeed(const FrameFeed &) = delete;
    FrameFeed &operator=(const FrameFeed &) = delete;

    // The flag as last set (byte 0 of the flag object). Read only; setFlag changes it.
    const unsigned char *flagByte() const { return m_flagValue; }
    void setFlag(unsigned char value);
    // The pictures, never null: the objects' own mappings, or the feed's private pictures
    // while an object is unavailable (the camera for other programs still gets them). A writer
    // fills one, holding lockPictures(), and then calls pictureWritten, which publishes it.
    unsigned char *picture1280() { return picture(true); }
    unsigned char *picture640() { return picture(false); }
    // Held while a picture is written: the loopback camera's worker converts straight from the
    // pictures, under the same lock, instead of being handed a copy. Taking it also grows back
    // an object that was cut short, so what is written reaches it.
    std::unique_lock<std::mutex> lockPictures();
    // Whether the object of that size is open, i.e. whether outside readers see the pictures.
    bool objectAvailable(bool large) const;

    // Writes a 4-byte frame (blue, green, red, alpha; rows in the feed's order) of 1280 x 720
    // or 640 x 480 into the region of its size, dropping the alpha byte. Other sizes are
    // ignored. -1 when nothing was written.
    int publishFrame(const unsigned char *frame, int width, int height);
    // Copies pixels 4-byte to 3-byte, dropping every fourth byte.
    static void dropAlpha(const unsigned char *source, unsigned char *target, std::size_t pixels);

    // --- camera for other programs ------------------------------------------------------------
    // From now on every picture written to the feed also goes, at its size, to a v4l2loopback
    // device reached through io (null: the machine's own devices). Frames are handed to the
    // output's worker, so a writer never waits for the device. Without a device, or when it goes
    // away, the output writes one log line and the feed works as before. 0 when a device takes
    // the frames.
    int startCameraOutput(std::shared_ptr<VideoOutputIo> io = nullptr);
    // The same pictures also go to a PipeWire camera node, offered at this size first. Without
    // PipeWire: one log line. 0 when the node runs.
    int startPipeWireCamera(int width, int height);
    // Where other programs find the picture as a camera now; empty fields do not run.
    struct CameraOutputs {
        std::string loopbackDevice;
        std::string pipeWireNode;
        unsigned pipeWireNodeId = 0;
    };
    CameraOutputs cameraOutputs() const;
    // A writer filled the picture of this size itself (the frame loops): it goes to its
    // object and to the camera for other programs.
    void pictureWritten(bool large);

    // --- idle picture -------------------------------------------------------------------------
    // Reads the picture and makes its two feed versions: 640 x 480 with its aspect ratio kept,
    // centred on black, and 1280 x 720 stretched, both bottom-up. -1 (and the versions kept as
    // they were) when the file is missing or unreadable.
    int prepareIdlePicture(const std::string &path);
    // The prepared versions (3 bytes per pixel, bottom-up); all black before any preparation.
    const unsigned char *idle640() const { return m_idle640.data(); }
    const unsigned char *idle1280() const { return m_idle1280.data(); }

    // Start-up: flag 2, the 1280 x 720 version into its object, flag 1, the 640 x 480 version
    // into "MYSHARE". A missing picture changes nothing. 0 when the picture was published.
    int publishStartupPicture(const std::string &path);
    // A source ended: the idle picture into the object of the output size (large: 1280 x 720).
    // The flag is not changed.
    int showIdlePicture(const std::string &path, bool large);
    // A new idle picture picked while no source runs: its 640 x 480 version into "MYSHARE".
    int replaceIdlePicture(const std::string &path);

private:
    struct Region {
        Region(const char *objectName, std::size_t objectSize)
            : name(objectName), size(objectSize) {}
        const char *name;
        std::size_t size;
        platform::NamedSharedMemory memory;
        bool created = false;
        bool writeFailed = false; // logged once
        bool cutLogged = false;   // the first cut is logged
    };
    void openRegion(Region &region);
    void toCamera(const unsigned char *picture, bool large);
    // The picture of this size into its object (when open) and, unless told not to, to the
    // camera.
    void publishPicture(bool large, bool camera = true);
    unsigned char *picture(bool large);
    // Grows back and maps again an object that was cut short; logs the first failure.
    void keepWhole(Region &region);

    Region m_flag{kFlagName, kFlagBytes};
    Region m_large{kLargeName, kLargeBytes};
    Region m_small{kSmallName, kSmallBytes};
    unsigned char m_flagValue[kFlagBytes] = {0, 0};
    std::mutex m_pictureLock; // while a picture is written
    // Only for an object that could not be opened.
    std::vector<unsigned char> m_picture1280;
    std::vector<unsigned char> m_picture640;
    std::string m_unavailableReason;
    std::vector<unsigned char> m_idle640;
    std::vector<unsigned char> m_idle1280;
    std::unique_ptr<VirtualCameraOutput> m_camera;
    std::unique_ptr<PipeWireCameraOutput> m_pipeWireCamera;
};
