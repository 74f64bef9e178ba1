#pragma once
// The picture feed as every side sees it: the program that writes it, the recorder that reads
// it, and any virtual camera outside. Header only and free of other project code, so the
// recorder library can take it without taking anything else.
//
//   "SHARED_FLAG_MEMORY"  2 bytes      byte 0: which object holds the current picture
//   "1280_720_SHARE"      2,764,800    one 1280 x 720 picture
//   "MYSHARE"             921,600      one 640 x 480 picture
//
// Pictures are 3 bytes per pixel (blue, green, red), rows bottom-up with no gaps: pixel (x, y)
// from the top-left is at ((height - 1 - y) * width + x) * 3. No lock guards the objects; a
// reader may see a picture while it is being overwritten.
#include <cstddef>

namespace feed {

constexpr const char *kFlagName = "SHARED_FLAG_MEMORY";
constexpr const char *kLargeName = "1280_720_SHARE";
constexpr const char *kSmallName = "MYSHARE";

constexpr int kSmallWidth = 640;
constexpr int kSmallHeight = 480;
constexpr int kLargeWidth = 1280;
constexpr int kLargeHeight = 720;
constexpr int kBytesPerPixel = 3;

constexpr std::size_t kFlagBytes = 2;
constexpr std::size_t kLargeBytes =
    static_cast<std::size_t>(kLargeWidth) * kLargeHeight * kBytesPerPixel; // 2,764,800
constexpr std::size_t kSmallBytes =
    static_cast<std::size_t>(kSmallWidth) * kSmallHeight * kBytesPerPixel; // 921,600

// Values of the flag byte.
constexpr unsigned char kFlagSmall = 1;
constexpr unsigned char kFlagLarge = 2;

// Whether an output of this size is published as the large picture; every other size goes
// through the small one.
constexpr bool isLargeOutput(int width, int height) {
    return width == kLargeWidth && height == kLargeHeight;
}

static_assert(kLargeBytes == 2764800 && kSmallBytes == 921600, "the feed's sizes are fixed");

} // namespace feed
