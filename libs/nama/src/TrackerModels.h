#pragma once
// The face detector and landmark model of a tracker bundle. Loading the landmark model is the
// slow part of starting a camera, so the last loaded pair is kept for the life of the process
// and handed out again when the same bundle comes back.
#include "FaceDetector.h"
#include "LandmarkModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nama {

struct TrackerModels {
    FaceDetector detector;
    LandmarkModel landmarks;
    std::uint64_t key[2] = {0, 0};
};

// Parses a tracker bundle; returns the cached models when its entries match the cached ones.
// Null with a reason on failure.
std::shared_ptr<const TrackerModels> loadTrackerModels(const void *bundle, std::size_t size,
                                                       std::string &error);

} // namespace nama
