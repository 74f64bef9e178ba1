// The image-file helpers of the library: reading, releasing, scaling, row reversal, saving.
#include "EffectManager.h"
#include "FrameRows.h"
#include "PictureDecode.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace EM {
namespace Helper {

namespace {

// Format checks without the pixel-format word, which callers of the helpers need not set.
bool hasValidGeometry(const EffectImage &image) {
    // Widened to 64 bits so that three times a large width cannot overflow. A zero or negative
    // stride fails too, as width is positive.
    return image.pixels != nullptr && image.width > 0 && image.height > 0 &&
           static_cast<long long>(image.stride) >= 3LL * image.width;
}

// The matrix only borrows the pixels: writing to it writes into the image's buffer, and it must
// not be used after that buffer is gone.
cv::Mat wrap(const EffectImage &image) {
    return cv::Mat(image.height, image.width, CV_8UC3, image.pixels,
                   static_cast<std::size_t>(image.stride));
}

std::string lowerExtension(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "/a.b/frame" has no extension, while
    // "/a.b/frame.JPG" gives ".jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot);
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

// Returns a new image that the caller must hand to FreeImage, or null on any failure, exceptions
// included.
EffectImage *ReadImage(const std::string &path, long long maxPixels) {
    if (path.empty())
        return nullptr;
    try {
        const cv::Mat picture =
            readPicture(platform::nativePath(path), cv::IMREAD_COLOR, nullptr, maxPixels);
        // The copy below counts three bytes per pixel, so any other layout is turned away.
        if (picture.empty() || picture.type() != CV_8UC3)
            return nullptr;
        const std::size_t rowBytes = static_cast<std::size_t>(picture.cols) * 3;
        auto *pixels = new (std::nothrow) unsigned char[rowBytes * picture.rows];
        if (pixels == nullptr)
            return nullptr;
        // Matrix rows may be padded, so each is copied by itself into a buffer without gaps: a
        // width of 640 gives a stride of 1920.
        for (int y = 0; y < picture.rows; ++y)
            std::memcpy(pixels + rowBytes * y, picture.ptr(y), rowBytes);
        auto *image = new (std::nothrow) EffectImage{};
        if (image == nullptr) {
            delete[] pixels;
            return nullptr;
        }
        image->pixels = pixels;
        image->width = picture.cols;
        image->height = picture.rows;
        image->stride = static_cast<std::int32_t>(rowBytes);
        image->storage = kStorageLibrary;
        image->pixelFormat = kFormatBgr24;
        image->rowOrder = kRowsTopDown;
        return image;
    } catch (...) {
        return nullptr;
    }
}

bool FreeImage(EffectImage *image) {
    // The storage mark lets through only images marked as the library's own, whose pixels and
    // record ReadImage allocated with new[] and new. For an image in the caller's storage nothing
    // is released and the result is false.
    if (image == nullptr || image->storage != kStorageLibrary)
        return false;
    delete[] image->pixels;
    image->pixels = nullptr;
    image->storage = kStorageCaller;
    delete image;
    return true;
}

bool ResizeKeepRatio(const EffectImage &src, EffectImage &dst) {
    if (!hasValidGeometry(src) || !hasValidGeometry(dst))
        return false;
    try {
        const cv::Mat from = wrap(src);
        cv::Mat to = wrap(dst);
        // The larger of the two scales that still fits both sides.
        const double scale = std::min(static_cast<double>(dst.width) / src.width,
                                      static_cast<double>(dst.height) / src.height);
        // For 1920x1080 into 800x600 the scale is min(0.4167, 0.5556), giving 800x450 with top =
        // 75. The lower limit of 1 matters for thin pictures: 4000x1 into 100x100 would otherwise
        // round to a height of 0.
        const int width = std::clamp(static_cast<int>(src.width * scale + 0.5), 1, dst.width);
        const int height = std::clamp(static_cast<int>(src.height * scale + 0.5), 1, dst.height);
        const int left = (dst.width - width) / 2;
        const int top = (dst.height - height) / 2;
        // Clear only the bars so a full-size picture costs a single pass.
        const cv::Scalar black(0, 0, 0);
        if (top > 0) {
            to.rowRange(0, top).setTo(black);
            to.rowRange(top + height, dst.height).setTo(black);
        }
        if (left > 0) {
            to(cv::Rect(0, top, left, height)).setTo(black);
            to(cv::Rect(left + width, top, dst.width - left - width, height)).setTo(black);
        }
        cv::Mat inside = to(cv::Rect(left, top, width, height));
        // Area averaging takes in all source pixels when shrinking, where linear sampling would
        // skip some and cause jagged patterns.
        const int method = scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR;
        if (width == src.width && height == src.height)
            from.copyTo(inside);
        else
            cv::resize(from, inside, inside.size(), 0, 0, method);
        // OpenCV allocates a new buffer when the output's size or type does not suit it. Comparing
        // addresses confirms that the picture landed in dst and not in such a buffer.
        return inside.data == dst.pixels + static_cast<long long>(top) * dst.stride + left * 3;
    } catch (...) {
        return false;
    }
}

// Reverses the order of the rows, so the picture turns top to bottom while columns keep their
// places. With five rows, 0 and 4 then 1 and 3 trade places and row 2 stays. Only the pixel bytes
// move, not the padding, and rowOrder is left as it was.
bool Hflip(EffectImage &image) {
    if (!hasValidGeometry(image))
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        unsigned char *a = image.pixels + static_cast<long long>(top) * image.stride;
        unsigned char *b = image.pixels + static_cast<long long>(bottom) * image.stride;
        std::swap_ranges(a, a + rowBytes, b);
    }
    return true;
}

bool Save(const EffectImage &image, const std::string &path) {
    if (!hasValidGeometry(image) || path.empty())
        return false;
    try {
        const std::string target = platform::nativePath(path);
        std::string extension = lowerExtension(target);
        std::vector<unsigned char> bytes;
        // The "x" makes a file name out of the bare extension for OpenCV's check. Without a
        // matching encoder the data is written as PNG, but the target keeps the name it was given.
        if (extension.empty() || !cv::haveImageWriter("x" + extension))
            extension = ".png";
        if (!cv::imencode(extension, wrap(image), bytes))
            return false;
        // Written under a hidden name beside the target and renamed over it: a failed or killed
        // write never leaves half a picture where the user looks, nor in place of a good one.
        return platform::AtomicFile::writeWhole(target, bytes.data(), bytes.size(), 0644);
    } catch (...) {
        return false;
    }
}

} // namespace Helper
} // namespace EM
