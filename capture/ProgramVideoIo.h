#pragma once
// The video devices the program works with. Developers without a camera can name a picture or
// video file in the environment variable VH_CAMERA_FILE; it then shows up as one more camera
// that plays the file in a loop (see FileCameraVideoIo).
#include <functional>
#include <memory>
#include <string>

class VideoIo;

// Receives one line of text for the diagnostic log.
using CaptureLogHook = std::function<void(const std::string &)>;

// The environment variable that names the file to play as a camera.
constexpr const char kCameraFileVariable[] = "VH_CAMERA_FILE";

// The machine's own video devices, plus the file camera when VH_CAMERA_FILE names a file that
// can be played. A file that cannot be played is left out and reported through log; without a
// hook the line goes to the diagnostic log and to standard error.
std::shared_ptr<VideoIo> makeProgramVideoIo(const CaptureLogHook &log = nullptr);

// The same over the given devices, with cameraFile standing for the variable's value (null or
// empty: no file camera).
std::shared_ptr<VideoIo> makeProgramVideoIo(std::shared_ptr<VideoIo> devices,
                                            const char *cameraFile, const CaptureLogHook &log);
