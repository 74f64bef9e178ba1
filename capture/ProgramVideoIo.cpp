/*
 * Decides whether the program sees just the machine's video devices or those devices with a
 * file-backed camera added. The short overload reads the environment and passes its values to the
 * long one, which can therefore run on any devices and values. Problems with the file or the rate
 * are reported and never stop the caller from getting a usable device list.
 */
#include "capture/ProgramVideoIo.h"

#include "capture/FileCameraVideoIo.h"
#include "capture/SystemVideoIo.h"
#include "platform/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

void logEverywhere(const std::string &line) {
    writeLog(line);
    // The log file sits in the configuration folder; a developer trying the option looks at
    // the terminal first.
    std::fprintf(stderr, "%s\n", line.c_str());
}

constexpr int kHighestRate = 120;

// The rate a developer named, or 0 for the usual ones (also when the text is not a rate).
int chosenRate(const char *text, const CaptureLogHook &report) {
    if (text == nullptr || *text == '\0')
        return 0;
    char *end = nullptr;
    // strtol reports overflow only through errno and leaves it alone on success, so an old value
    // must be cleared first.
    errno = 0;
    const long rate = std::strtol(text, &end, 10);
    // The whole text has to be the number: "30" passes, while "30fps" stops at the "f", "abc" has
    // no digits, and 0 and 121 are out of range.
    if (errno != 0 || end == text || *end != '\0' || rate < 1 || rate > kHighestRate) {
        report(std::string("camera: ") + kCameraRateVariable + " is ignored: \"" + text +
               "\" is not a whole number of frames a second from 1 to " +
               std::to_string(kHighestRate));
        return 0;
    }
    return static_cast<int>(rate);
}

} // namespace

std::shared_ptr<VideoIo> makeProgramVideoIo(const CaptureLogHook &log) {
    return makeProgramVideoIo(std::make_shared<SystemVideoIo>(), std::getenv(kCameraFileVariable),
                              std::getenv(kCameraRateVariable), log);
}

std::shared_ptr<VideoIo> makeProgramVideoIo(std::shared_ptr<VideoIo> devices,
                                            const char *cameraFile, const char *cameraRate,
                                            const CaptureLogHook &log) {
    if (cameraFile == nullptr || *cameraFile == '\0')
        return devices;
    // The conditional makes a temporary hook, which this const reference keeps alive until the
    // function returns.
    const CaptureLogHook &report = log ? log : CaptureLogHook(logEverywhere);
    const int rate = chosenRate(cameraRate, report);
    std::string error;
    auto withFile = FileCameraVideoIo::create(devices, cameraFile, &error, rate);
    if (!withFile) {
        report(std::string("camera: ") + kCameraFileVariable + " is ignored: " + error);
        // create() was given a copy of the shared pointer, so the plain devices are still there to
        // fall back on.
        return devices;
    }
    report(std::string("camera: ") + kCameraFileVariable + " adds the camera \"" +
           withFile->cardName() + "\" playing " + cameraFile +
           (rate > 0 ? " at " + std::to_string(rate) + " frames a second" : std::string()));
    return withFile;
}
