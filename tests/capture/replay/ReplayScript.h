#pragma once
// A camera's V4L2 answers written down as text, one fact per line:
//
//   device /dev/video0               starts a device node
//   driver uvcvideo                  VIDIOC_QUERYCAP fields
//   card UVC Camera (046d:0825)
//   bus usb-0000:00:14.0-1
//   capabilities 0x84a00001
//   device_caps 0x04200001
//   current YUYV 640x480             the format the device has when opened
//   busy                             another program streams it: setting it up answers EBUSY
//   format YUYV [compressed] [text]  a format of VIDIOC_ENUM_FMT (four-character code)
//   size 640x480 30 15 7.5           a discrete frame size and its frame rates
//   range 16x16 1920x1080 8x8        a stepwise frame size range (min, max, step)
//
// Blank lines and lines starting with '#' are ignored; leading blanks are not significant.
#include <cstdint>
#include <string>
#include <vector>

struct ReplayInterval {
    std::uint32_t numerator;
    std::uint32_t denominator;
};

struct ReplaySize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<ReplayInterval> intervals;
};

struct ReplayFormat {
    std::uint32_t pixelFormat = 0;
    bool compressed = false;
    std::string description;
    std::vector<ReplaySize> sizes;
    bool stepwise = false;
    std::uint32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    std::uint32_t stepWidth = 1, stepHeight = 1;
};

struct ReplayDevice {
    std::string path;
    std::string driver = "uvcvideo";
    std::string card;
    std::string bus;
    std::uint32_t capabilities = 0;
    std::uint32_t deviceCaps = 0;
    std::vector<ReplayFormat> formats;
    std::uint32_t currentFormat = 0;
    std::uint32_t currentWidth = 0;
    std::uint32_t currentHeight = 0;
    bool busy = false;
};

// The devices described by the text; on a malformed line *error names it and the result is empty.
std::vector<ReplayDevice> parseReplay(const std::string &text, std::string *error);

// Four-character code from text such as "YUYV" or "MJPG".
std::uint32_t fourcc(const std::string &code);
