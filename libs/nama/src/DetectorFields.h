#pragma once
// The fields of a serialized dlib frontal face detector, read and checked one by one before
// dlib sees any of them. dlib's own reader trusts the stream: a weight vector shorter than the
// scanner's filters is read past its end, an empty one indexed at -1, and a huge count is
// allocated as told. Here every count is capped, every version must be one this library
// knows, every number must be finite and in range, and each weight vector must have exactly
// one weight per feature dimension plus the threshold.
#include <cstddef>
#include <string>
#include <vector>

namespace nama {

struct DetectorFields {
    // Versions written by the dlib releases the bundle generator is built with.
    static constexpr int kDetectorVersion = 2;
    static constexpr int kScannerVersion = 1;
    static constexpr unsigned long kMaxDetectors = 16;
    static constexpr unsigned long kMaxCellSize = 32;
    static constexpr unsigned long kMaxPadding = 16;
    static constexpr unsigned long kMaxWindow = 512;
    static constexpr unsigned long kMaxLayerSide = 4096;
    static constexpr long kMaxWeights = 1L << 20;

    unsigned long cellSize = 0;
    unsigned long padding = 0;
    unsigned long windowWidth = 0;
    unsigned long windowHeight = 0;
    unsigned long maxPyramidLevels = 0;
    unsigned long minLayerWidth = 0;
    unsigned long minLayerHeight = 0;
    double nuclearNormStrength = 0;
    long dimensions = 0; // as the stream states it; checked against the scanner
    double overlapShare = 0;
    double coveredShare = 0;
    std::vector<std::vector<double>> weights;

    // Reads the whole stream; false with a reason when anything is missing, out of range or
    // left over. Weight vector lengths are checked by the caller, which owns the scanner.
    bool read(const unsigned char *data, std::size_t size, std::string &error);
};

} // namespace nama
