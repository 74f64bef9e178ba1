#pragma once
// A place other programs read our picture from as a camera. The output sink holds a list of
// these and gives each the same frames; each hands them to its worker and returns at once.
#include <string>

class CameraOutput {
public:
    virtual ~CameraOutput() = default;

    // 0 when frames will reach readers (also when already running), -1 when this kind of
    // output is not available on the machine (logged once).
    virtual int start() = 0;
    // A frame of 3 bytes per pixel (blue, green, red), rows bottom-up, no row gaps. Returns at
    // once; only the newest frame not yet sent is kept. -1 when the output does not run or the
    // size is unusable.
    virtual int publish(const unsigned char *bgrBottomUp, int width, int height) = 0;
    // Ends the output; safe at any time, also twice.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Where readers find it ("/dev/video9", "PipeWire node 42"), empty while not running.
    virtual std::string describe() const = 0;
};
