#pragma once
// Small pictures and clips for the camera that plays a file, written by the tests themselves so
// that every expected colour is known exactly.
#include "ReplayFrames.h"

#include <string>
#include <vector>

namespace testclips {

// A clip of flat-coloured frames, lossless (FFV1 in Matroska), at `rate` frames per second.
// Empty on success, otherwise what went wrong.
std::string writeColourClip(const std::string &path, int width, int height, int rate,
                            const std::vector<ReplayColour> &frames);

// The four-quadrant picture of the replayed cameras (ReplayFrames) as a picture file; the
// format follows the extension (.png, .jpg). False when it cannot be written.
bool writeQuadrantPicture(const std::string &path, int width, int height);

// A picture of three upright stripes, left to right; the format follows the extension.
bool writeStripePicture(const std::string &path, int width, int height,
                        const std::vector<ReplayColour> &stripes);

// The colour of a full-range BT.601 YUYV pixel, as webcams send it.
ReplayColour yuyvColour(const unsigned char *frame, int width, int x, int y);

} // namespace testclips
