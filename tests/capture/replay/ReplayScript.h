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
#include "capture/EmulatedCamera.h"

#include <cstdint>
#include <string>
#include <vector>

// The text describes the program's emulated cameras (see capture/EmulatedCamera.h).
using ReplayInterval = CameraInterval;
using ReplaySize = CameraSize;
using ReplayFormat = CameraFormat;
using ReplayDevice = EmulatedCamera;

// The devices described by the text; on a malformed line *error names it and the result is empty.
std::vector<ReplayDevice> parseReplay(const std::string &text, std::string *error);

// Four-character code from text such as "YUYV" or "MJPG".
std::uint32_t fourcc(const std::string &code);
