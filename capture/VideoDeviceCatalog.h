#pragma once
// What the video devices offer: which nodes can capture, under which names the user sees them,
// and the frame sizes and formats of one device.
#include <cstdint>
#include <string>
#include <vector>

class VideoIo;

struct VideoDeviceEntry {
    std::string name; // the card name, made unique within the list
    std::string path; // device node
};

struct CaptureSize {
    int width;
    int height;
};

class VideoDeviceCatalog {
public:
    // Capture-capable nodes in node order, at most maxCount. Metadata, output and codec nodes
    // are left out. A name met before gets " (2)", " (3)", ... so that each entry can be
    // told apart and found again by its name.
    static std::vector<VideoDeviceEntry> listDevices(VideoIo &io, int maxCount);

    // The node listed under this name by listDevices(io, maxCount), or empty.
    static std::string findDevice(VideoIo &io, const std::string &name, int maxCount);

    // Frame sizes of an open device: those of its 24-bit RGB formats; when it has none, those
    // of YUYV; when it has none either, those of motion JPEG. Up to maxCount entries in the
    // device's order, duplicates kept. *index640 receives the list index of the last
    // 640 x 480 entry and stays untouched when there is none. Returns the number of entries.
    static int listSizes(VideoIo &io, int fd, CaptureSize *out, int maxCount, int *index640);

    // The device format that offers exactly width x height, by the same preference as
    // listSizes; 0 when no preferred format offers it.
    static std::uint32_t formatForSize(VideoIo &io, int fd, int width, int height);

    // True for the native formats the capture layer knows how to turn into 24-bit RGB.
    static bool isPreferredFormat(std::uint32_t pixelFormat);
};
