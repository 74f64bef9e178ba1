// The tracker bundle's readers: the first byte chooses the face detector's fields, the landmark
// model, or a whole tracker bundle written around the pieces that follow (see BundlePieces.h)
// and given to fuSetup.
#include "BundlePieces.h"
#include "FaceDetector.h"
#include "LandmarkModel.h"

#include <funama.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0] % 3;
    ++data;
    --size;
    std::string error;
    if (choice == 0) {
        nama::FaceDetector detector;
        detector.load(data, size, error);
    } else if (choice == 1) {
        nama::LandmarkModel model;
        model.load(data, size, error);
    } else {
        std::vector<unsigned char> bundle;
        if (fuzzing::bundleOf(fuzzing::pieces(data, size), bundle))
            fuSetup(bundle.data(), nullptr, static_cast<int>(bundle.size()));
        // The container itself, checksums and all.
        nama::Bundle raw;
        raw.parse(data, size, error);
    }
    return 0;
}
