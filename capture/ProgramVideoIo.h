#pragma once
// The video devices the program works with. Developers without a camera can name a picture or
// video file in the environment variable VH_CAMERA_FILE; it then shows up as one more camera
// that plays the file in a loop (see FileCameraVideoIo). VH_CAMERA_FILE_FPS may name the one rate
// that camera offers, so the program can be tried on a source faster than the rate it asks for.
#include <functional>
#include <memory>
#include <string>

class VideoIo;

// Receives one line of text for the diagnostic log.
using CaptureLogHook = std::function<void(const std::string &)>;

// The environment variable that names the file to play as a camera.
constexpr const char kCameraFileVariable[] = "VH_CAMERA_FILE";
// The environment variable that names the file camera's only rate, 1 to 120 frames a second.
constexpr const char kCameraRateVariable[] = "VH_CAMERA_FILE_FPS";

// The machine's own video devices, plus the file camera when VH_CAMERA_FILE names a file that
// can be played. A file that cannot be played is left out and reported through log; without a
// hook the line goes to the diagnostic log and to standard error.
std::shared_ptr<VideoIo> makeProgramVideoIo(const CaptureLogHook &log = nullptr);

// The same over the given devices, with cameraFile and cameraRate standing for the variables'
// values (null or empty: no file camera, the usual rates). A rate that is not a whole number
// from 1 to 120 is reported and the usual rates are kept.
std::shared_ptr<VideoIo> makeProgramVideoIo(std::shared_ptr<VideoIo> devices,
                                            const char *cameraFile, const char *cameraRate,
                                            const CaptureLogHook &log);
