#include "capture/ProgramVideoIo.h"

#include "capture/FileCameraVideoIo.h"
#include "capture/SystemVideoIo.h"
#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>

namespace {

void logEverywhere(const std::string &line) {
    writeLog(line);
    // The log file sits in the configuration folder; a developer trying the option looks at
    // the terminal first.
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

std::shared_ptr<VideoIo> makeProgramVideoIo(const CaptureLogHook &log) {
    return makeProgramVideoIo(std::make_shared<SystemVideoIo>(), std::getenv(kCameraFileVariable),
                              log);
}

std::shared_ptr<VideoIo> makeProgramVideoIo(std::shared_ptr<VideoIo> devices,
                                            const char *cameraFile, const CaptureLogHook &log) {
    if (cameraFile == nullptr || *cameraFile == '\0')
        return devices;
    const CaptureLogHook &report = log ? log : CaptureLogHook(logEverywhere);
    std::string error;
    auto withFile = FileCameraVideoIo::create(devices, cameraFile, &error);
    if (!withFile) {
        report(std::string("camera: ") + kCameraFileVariable + " is ignored: " + error);
        return devices;
    }
    report(std::string("camera: ") + kCameraFileVariable + " adds the camera \"" +
           withFile->cardName() + "\" playing " + cameraFile);
    return withFile;
}
