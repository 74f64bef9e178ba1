/*
 * Turns raw V4L2 enumeration into the device names, sizes and formats the capture layer works
 * with. listDevices opens each node just long enough to query it, while the size and format
 * queries need a descriptor the caller has already opened. Both of those walk the native formats
 * level by level through preferenceOf and ask frameSizes about each one. Nothing is cached, so
 * each call asks the devices again and reflects what is plugged in at that moment.
 */
#include "capture/VideoDeviceCatalog.h"

#include "capture/VideoIo.h"
#include "platform/Text.h"

#include <cstring>
#include <linux/videodev2.h>
#include <set>

namespace {

// Preference of a native format, best first: 24-bit RGB, then YUYV, then motion JPEG;
// -1 for formats the capture layer does not use.
constexpr int kPreferenceLevels = 3;
// Each level returned here must stay below kPreferenceLevels, because listSizes and formatForSize
// count levels up to it and would pass over anything ranked higher. Formats that share a level are
// tried in the device's own order.
int preferenceOf(std::uint32_t format) {
    switch (format) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return 0;
    case V4L2_PIX_FMT_YUYV:
        return 1;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return 2;
    default:
        return -1;
    }
}

// Drivers answer enumeration requests until an index is out of range; a broken one that never
// stops must not hang the program.
constexpr std::uint32_t kEnumerationLimit = 256;

// Sizes offered by devices that describe a range rather than a list.
const CaptureSize kCommonSizes[] = {{160, 120},  {176, 144},  {320, 240},  {352, 288},
                                    {640, 360},  {640, 480},  {800, 600},  {960, 540},
                                    {1024, 768}, {1280, 720}, {1280, 960}, {1920, 1080}};

std::vector<std::uint32_t> nativeFormats(VideoIo &io, int fd) {
    std::vector<std::uint32_t> formats;
    for (std::uint32_t index = 0; index < kEnumerationLimit; ++index) {
        v4l2_fmtdesc desc{};
        desc.index = index;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (io.ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        // Emulated formats are made by a conversion in software, not by the device. Skipping one
        // must not end the loop, since native formats may follow it.
        if (desc.flags & V4L2_FMT_FLAG_EMULATED)
            continue;
        formats.push_back(desc.pixelformat);
    }
    return formats;
}

// True when the size lies within the limits and on the step grid, which starts at the minimum and
// not at zero. With a minimum height of 120 and a step of 16, 360 fits (240 is 15 steps) but 144
// does not (24 leaves 8).
bool fitsRange(const v4l2_frmsize_stepwise &range, const CaptureSize &size) {
    const auto inStep = [](std::uint32_t value, std::uint32_t min, std::uint32_t step) {
        return step == 0 || (value - min) % step == 0;
    };
    const auto w = static_cast<std::uint32_t>(size.width);
    const auto h = static_cast<std::uint32_t>(size.height);
    // The limits are tested before inStep, so its unsigned subtraction cannot wrap below zero.
    return w >= range.min_width && w <= range.max_width && h >= range.min_height &&
           h <= range.max_height && inStep(w, range.min_width, range.step_width) &&
           inStep(h, range.min_height, range.step_height);
}

// Sizes for one format, empty when the device rejects the first request. A range ends the
// enumeration, as V4L2 describes it in a single entry.
std::vector<CaptureSize> frameSizes(VideoIo &io, int fd, std::uint32_t pixelFormat) {
    std::vector<CaptureSize> sizes;
    for (std::uint32_t index = 0; index < kEnumerationLimit; ++index) {
        v4l2_frmsizeenum entry{};
        entry.index = index;
        entry.pixel_format = pixelFormat;
        if (io.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &entry) != 0)
            break;
        if (entry.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back(
                {static_cast<int>(entry.discrete.width), static_cast<int>(entry.discrete.height)});
            continue;
        }
        // A range is the only answer; offer the usual sizes inside it, or its largest size.
        for (const CaptureSize &size : kCommonSizes) {
            if (fitsRange(entry.stepwise, size))
                sizes.push_back(size);
        }
        // A device fixed at 1600 x 1200 matches none of the common sizes and would otherwise look
        // as if it had no size at all.
        if (sizes.empty()) {
            sizes.push_back({static_cast<int>(entry.stepwise.max_width),
                             static_cast<int>(entry.stepwise.max_height)});
        }
        break;
    }
    return sizes;
}

// The card name as text that can be shown and stored: bounded, valid UTF-8, never empty.
std::string displayName(const v4l2_capability &caps, const std::string &path) {
    // The card field is a fixed array that may lack a terminating zero, so the length is bounded
    // by strnlen.
    const char *card = reinterpret_cast<const char *>(caps.card);
    std::string name(card, strnlen(card, sizeof(caps.card)));
    if (!platform::isValidUtf8(name)) {
        // The field may have cut the last character short; otherwise keep what is plain ASCII.
        std::string shortened = name;
        // A UTF-8 character has at most four bytes, so a cut one leaves at most three behind. If
        // the field ends after two bytes of a three-byte character, two rounds make the name valid
        // again.
        for (int drop = 0; drop < 3 && !shortened.empty() && !platform::isValidUtf8(shortened);
             ++drop)
            shortened.pop_back();
        if (platform::isValidUtf8(shortened)) {
            name = shortened;
        } else {
            for (char &c : name) {
                if (static_cast<unsigned char>(c) >= 0x80)
                    c = '?';
            }
        }
    }
    // An empty card falls back to the node's file name: "/dev/video0" becomes "video0".
    if (name.empty())
        name = path.substr(path.find_last_of('/') + 1);
    return name;
}

// Where the driver reports V4L2_CAP_DEVICE_CAPS, capabilities covers the whole physical device and
// device_caps only this node. Testing the former would let a camera's metadata node pass as a
// capture node.
bool canCapture(const v4l2_capability &caps) {
    const std::uint32_t own =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    const std::uint32_t unwanted = V4L2_CAP_VIDEO_M2M | V4L2_CAP_VIDEO_M2M_MPLANE |
                                   V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_VIDEO_OUTPUT_MPLANE;
    return (own & V4L2_CAP_VIDEO_CAPTURE) && (own & V4L2_CAP_STREAMING) && !(own & unwanted);
}

} // namespace

std::vector<VideoDeviceEntry> VideoDeviceCatalog::listDevices(VideoIo &io, int maxCount) {
    std::vector<VideoDeviceEntry> devices;
    std::set<std::string> taken;
    for (const std::string &path : io.listNodes()) {
        if (static_cast<int>(devices.size()) >= maxCount)
            break;
        const int fd = io.open(path);
        if (fd < 0)
            continue;
        v4l2_capability caps{};
        const bool usable = io.ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0 && canCapture(caps);
        // Closed before the result is looked at, so skipped nodes do not leave a descriptor open.
        io.close(fd);
        if (!usable)
            continue;
        const std::string base = displayName(caps, path);
        std::string name = base;
        // Suffixed names are checked against the list as well. Cards "Cam", "Cam" and "Cam (2)"
        // become "Cam", "Cam (2)" and "Cam (2) (2)".
        for (int copy = 2; taken.count(name) != 0; ++copy)
            name = base + " (" + std::to_string(copy) + ")";
        taken.insert(name);
        devices.push_back({name, path});
    }
    return devices;
}

// Lists the devices anew, so a suffix depends on the nodes present now. With two cards "Cam" the
// second is found as "Cam (2)"; once the first is unplugged, the second is listed as "Cam" and the
// old name finds nothing.
std::string VideoDeviceCatalog::findDevice(VideoIo &io, const std::string &name, int maxCount) {
    for (const VideoDeviceEntry &entry : listDevices(io, maxCount)) {
        if (entry.name == name)
            return entry.path;
    }
    return {};
}

int VideoDeviceCatalog::listSizes(VideoIo &io, int fd, CaptureSize *out, int maxCount,
                                  int *index640) {
    const std::vector<std::uint32_t> formats = nativeFormats(io, fd);
    int count = 0;
    for (int level = 0; level < kPreferenceLevels; ++level) {
        for (const std::uint32_t format : formats) {
            if (preferenceOf(format) != level)
                continue;
            for (const CaptureSize &size : frameSizes(io, fd, format)) {
                if (count >= maxCount)
                    return count;
                out[count] = size;
                if (size.width == 640 && size.height == 480 && index640 != nullptr)
                    *index640 = count;
                ++count;
            }
        }
        // A level whose formats report no sizes does not count, and the next one is tried. A
        // device with YUYV at 640 x 480 and motion JPEG at 1280 x 720 lists only the YUYV size.
        if (count > 0)
            break;
    }
    return count;
}

// Unlike listSizes this does not stop at the first level that has sizes, so it can find a motion
// JPEG size that the list leaves out.
std::uint32_t VideoDeviceCatalog::formatForSize(VideoIo &io, int fd, int width, int height) {
    const std::vector<std::uint32_t> formats = nativeFormats(io, fd);
    for (int level = 0; level < kPreferenceLevels; ++level) {
        for (const std::uint32_t format : formats) {
            if (preferenceOf(format) != level)
                continue;
            for (const CaptureSize &size : frameSizes(io, fd, format)) {
                if (size.width == width && size.height == height)
                    return format;
            }
        }
    }
    return 0;
}

bool VideoDeviceCatalog::isPreferredFormat(std::uint32_t pixelFormat) {
    return preferenceOf(pixelFormat) >= 0;
}
