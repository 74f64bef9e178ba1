#pragma once
// What an emulated camera (see EmulatedCameraVideoIo) says about itself: its node, the
// identity VIDIOC_QUERYCAP reports, and the formats, sizes and frame intervals it offers.
#include <cstdint>
#include <string>
#include <vector>

// Seconds per frame, as V4L2 writes frame rates.
struct CameraInterval {
    std::uint32_t numerator;
    std::uint32_t denominator;
};

struct CameraSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<CameraInterval> intervals; // fastest first, as uvcvideo lists them
};

struct CameraFormat {
    std::uint32_t pixelFormat = 0;
    bool compressed = false;
    std::string description;
    std::vector<CameraSize> sizes;
    // A stepwise range of sizes in place of the list, each at 30 frames per second.
    bool stepwise = false;
    std::uint32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    std::uint32_t stepWidth = 1, stepHeight = 1;
};

struct EmulatedCamera {
    std::string path;
    std::string driver = "uvcvideo";
    std::string card;
    std::string bus;
    std::uint32_t capabilities = 0;
    std::uint32_t deviceCaps = 0;
    std::vector<CameraFormat> formats;
    // The format the device has when first opened.
    std::uint32_t currentFormat = 0;
    std::uint32_t currentWidth = 0;
    std::uint32_t currentHeight = 0;
    // Another program streams it: setting it up answers EBUSY.
    bool busy = false;
    // The name of the thread that fills its buffers (at most 15 characters).
    std::string threadName = "vh-emulated-cam";
};
