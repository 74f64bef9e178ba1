/*
 * Answers format questions from the tables in an EmulatedCamera and keeps no state of its own. A
 * request is first matched to an offered pixel format, then pulled to a size that format offers,
 * and only then described, because describeFormat and frameBytes take width and height as given
 * and check nothing. The interval lookups need an exact size match in formats that list sizes, so
 * they belong after nearestSize.
 */
#include "capture/EmulatedCameraFormats.h"

#include <algorithm>
#include <cstring>

namespace EmulatedCameraFormats {

namespace {

const CameraSize *findSize(const CameraFormat &format, std::uint32_t width, std::uint32_t height) {
    for (const CameraSize &size : format.sizes) {
        if (size.width == width && size.height == height)
            return &size;
    }
    return nullptr;
}

std::uint32_t bytesPerLine(std::uint32_t pixelFormat, std::uint32_t width) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return width * 3;
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return width * 2;
    default:
        // frameBytes takes this zero as the sign that there is no fixed line length and that it
        // must estimate the size instead.
        return 0; // compressed
    }
}

} // namespace

const CameraFormat *findFormat(const EmulatedCamera &camera, std::uint32_t pixelFormat) {
    for (const CameraFormat &format : camera.formats) {
        if (format.pixelFormat == pixelFormat)
            return &format;
    }
    return nullptr;
}

// The offered size closest to the request: the one whose area differs least from it outside
// the overlap, as uvcvideo measures it.
void nearestSize(const CameraFormat &format, std::uint32_t &width, std::uint32_t &height) {
    if (format.stepwise) {
        const auto fit = [](std::uint32_t value, std::uint32_t min, std::uint32_t max,
                            std::uint32_t step) {
            value = std::min(std::max(value, min), max);
            // Rounds down to the grid that starts at min, not at zero: with min 160 and step 16, a
            // request of 645 gives 160 + 485 / 16 * 16 = 640. A step of 0 or 1 skips the division.
            return step > 1 ? min + (value - min) / step * step : value;
        };
        width = fit(width, format.minWidth, format.maxWidth, format.stepWidth);
        height = fit(height, format.minHeight, format.maxHeight, format.stepHeight);
        return;
    }
    // A format without sizes leaves the request as it was, since the best size starts out as the
    // request itself.
    std::uint64_t best = UINT64_MAX;
    std::uint32_t bestWidth = width, bestHeight = height;
    for (const CameraSize &size : format.sizes) {
        const std::uint64_t overlap =
            std::uint64_t(std::min(width, size.width)) * std::min(height, size.height);
        // For a request of 800 x 600, 640 x 480 scores 480000 + 307200 - 2 * 307200 = 172800 and
        // 1280 x 720 scores 480000 + 921600 - 2 * 480000 = 441600, so 640 x 480 wins. The areas
        // are 64-bit so that large requests do not wrap.
        const std::uint64_t distance =
            std::uint64_t(width) * height + std::uint64_t(size.width) * size.height - 2 * overlap;
        // The strict comparison gives a tie to the size listed first.
        if (distance < best) {
            best = distance;
            bestWidth = size.width;
            bestHeight = size.height;
        }
    }
    width = bestWidth;
    height = bestHeight;
}

std::vector<CameraInterval> intervalsOf(const EmulatedCamera &camera, std::uint32_t pixelFormat,
                                        std::uint32_t width, std::uint32_t height) {
    const CameraFormat *format = findFormat(camera, pixelFormat);
    if (format == nullptr)
        return {};
    if (format->stepwise)
        return {kDefaultInterval};
    const CameraSize *size = findSize(*format, width, height);
    return size ? size->intervals : std::vector<CameraInterval>();
}

CameraInterval firstInterval(const EmulatedCamera &camera, std::uint32_t pixelFormat,
                             std::uint32_t width, std::uint32_t height) {
    const auto intervals = intervalsOf(camera, pixelFormat, width, height);
    return intervals.empty() ? kDefaultInterval : intervals.front();
}

// Compressed frames get the room of two bytes a pixel.
std::uint32_t frameBytes(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t line = bytesPerLine(pixelFormat, width);
    return line != 0 ? line * height : width * height * 2;
}

void describeFormat(v4l2_format &format, std::uint32_t pixelFormat, std::uint32_t width,
                    std::uint32_t height) {
    // Clears only the union, so the buffer type the caller has set survives.
    std::memset(&format.fmt, 0, sizeof(format.fmt));
    v4l2_pix_format &pix = format.fmt.pix;
    pix.width = width;
    pix.height = height;
    pix.pixelformat = pixelFormat;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = bytesPerLine(pixelFormat, width);
    pix.sizeimage = frameBytes(pixelFormat, width, height);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    pix.ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix.quantization = V4L2_QUANTIZATION_FULL_RANGE;
}

} // namespace EmulatedCameraFormats
