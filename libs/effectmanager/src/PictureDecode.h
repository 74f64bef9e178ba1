#pragma once
// The library's own entry to the picture reader: decodes into an OpenCV matrix.
#include "PictureReader.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <string>

namespace EM {

// Reads the file (a native path) with cv::imread flags IMREAD_COLOR or IMREAD_UNCHANGED.
// Pictures over the limit are decoded at a reduced size where the format allows it (JPEG),
// otherwise refused. An empty matrix, with `reason` set, when nothing was read.
cv::Mat readPicture(const std::string &path, int flags, std::string *reason = nullptr,
                    long long maxPixels = kPictureMaxPixels);

// The same for a picture file's bytes already in memory.
cv::Mat decodePicture(const unsigned char *data, std::size_t size, int flags,
                      std::string *reason = nullptr, long long maxPixels = kPictureMaxPixels);

} // namespace EM
