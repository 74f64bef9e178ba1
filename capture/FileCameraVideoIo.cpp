/*
 * Presents a video file as a capture device that clients can open beside the inner ones. The file
 * is opened first, and its picture size helps decide which YUYV sizes are offered. The constructor
 * then describes a single camera and hands it, with the opened source, to the base class, which
 * does the negotiating, buffering and timing. Nothing here touches a frame after that.
 */
#include "capture/FileCameraVideoIo.h"

#include "capture/FileFrameSource.h"
#include "capture/SystemVideoIo.h"

#include <algorithm>
#include <filesystem>
#include <linux/videodev2.h>

namespace {

constexpr std::uint32_t kLargestOwnSize = 4096;
constexpr std::uint32_t kSmallestOwnSize = 16;

// "File camera (<file name>)" within the 31 bytes of a card name, cut between characters.
std::string cardNameFor(const std::string &file) {
    std::string name = std::filesystem::path(file).filename().string();
    // The cast matters where char is signed: bytes of 0x80 and above would compare as negative and
    // turn into question marks, ruining UTF-8 names.
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    const std::string prefix = "File camera (";
    const std::string suffix = ")";
    const std::string ellipsis = "\xE2\x80\xA6";
    // 31 - 13 - 1 leaves 17 bytes. The 21 bytes of "holiday-recording.mp4" are cut at 14, giving
    // "holiday-record" plus the 3-byte ellipsis, so the card name fills exactly 31.
    const std::size_t room = sizeof(v4l2_capability::card) - 1 - prefix.size() - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room - ellipsis.size();
        // name[cut] is the first byte dropped; while it is a UTF-8 continuation byte, the cut
        // would split a character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut) + ellipsis;
    }
    return prefix + name + suffix;
}

// The usual sizes, so that the program finds its own, and the file's, when it is sensible;
// each at 30 or 15 frames per second, or at onlyRate alone when it is positive.
std::vector<CameraSize> sizesFor(const FileFrameSource &source, int onlyRate) {
    const std::vector<CameraInterval> rates =
        onlyRate > 0 ? std::vector<CameraInterval>{{1, static_cast<std::uint32_t>(onlyRate)}}
                     : std::vector<CameraInterval>{{1, 30}, {1, 15}};
    std::vector<CameraSize> sizes = {{640, 480, rates}, {1280, 720, rates}};
    // YUYV stores pixels in pairs, so an odd width loses a column: 853 becomes 852. A zero or
    // negative size fails the range check below.
    const auto ownWidth = static_cast<std::uint32_t>(source.width()) & ~1u;
    const auto ownHeight = static_cast<std::uint32_t>(source.height());
    const bool sensible = ownWidth >= kSmallestOwnSize && ownHeight >= kSmallestOwnSize &&
                          ownWidth <= kLargestOwnSize && ownHeight <= kLargestOwnSize;
    const bool known = std::any_of(sizes.begin(), sizes.end(), [&](const CameraSize &s) {
        return s.width == ownWidth && s.height == ownHeight;
    });
    if (sensible && !known)
        sizes.push_back({ownWidth, ownHeight, rates});
    std::sort(sizes.begin(), sizes.end(), [](const CameraSize &a, const CameraSize &b) {
        return std::uint64_t(a.width) * a.height < std::uint64_t(b.width) * b.height;
    });
    return sizes;
}

} // namespace

std::shared_ptr<FileCameraVideoIo> FileCameraVideoIo::create(std::shared_ptr<VideoIo> inner,
                                                             const std::string &file,
                                                             std::string *error, int onlyRate) {
    auto source = std::make_shared<FileFrameSource>();
    std::string why;
    if (source->open(file, &why) != 0) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    // Null means the system's devices here, whereas the base class takes it as no inner devices.
    if (!inner)
        inner = std::make_shared<SystemVideoIo>();
    return std::shared_ptr<FileCameraVideoIo>(
        new FileCameraVideoIo(std::move(inner), std::move(source), file, onlyRate));
}

FileCameraVideoIo::FileCameraVideoIo(std::shared_ptr<VideoIo> inner,
                                     std::shared_ptr<FileFrameSource> source,
                                     const std::string &file, int onlyRate)
    : EmulatedCameraVideoIo(std::move(inner)), m_cardName(cardNameFor(file)) {
    EmulatedCamera camera;
    camera.path = kNodePath;
    camera.driver = "vh-file-camera";
    camera.card = m_cardName;
    camera.bus = "platform:vh-file-camera";
    camera.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    camera.capabilities = camera.deviceCaps | V4L2_CAP_DEVICE_CAPS;
    CameraFormat yuyv;
    yuyv.pixelFormat = V4L2_PIX_FMT_YUYV;
    yuyv.description = "YUYV 4:2:2";
    // Must read the source before it is moved into addCamera below.
    yuyv.sizes = sizesFor(*source, onlyRate);
    camera.formats = {yuyv};
    camera.currentFormat = V4L2_PIX_FMT_YUYV;
    // sizesFor offers 640x480 for every file, so the initial format is always one of those listed.
    camera.currentWidth = 640;
    camera.currentHeight = 480;
    camera.threadName = "vh-file-camera";
    addCamera(std::move(camera), std::move(source));
}

int FileCameraVideoIo::framesProduced() const {
    // Includes frames dropped for want of a buffer, so it can exceed what the client received.
    return state(kNodePath).framesProduced;
}
