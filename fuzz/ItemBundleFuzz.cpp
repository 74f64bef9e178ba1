// Beauty, looks and prop bundles: the input's pieces (see BundlePieces.h) become a bundle with
// valid checksums, which is made into an item, tuned and drawn into a small frame.
#include "BundlePieces.h"

#include <funama.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<unsigned char> bundle;
    if (!fuzzing::bundleOf(fuzzing::pieces(data, size), bundle))
        return 0;
    const int item = fuCreateItemFromPackage(bundle.data(), static_cast<int>(bundle.size()));
    if (item > 0) {
        for (const char *name : {"color_level", "red_level", "blur_level", "cheek_thinning",
                                 "eye_enlarging", "filter_level"})
            fuItemSetParamd(item, name, 1.0);
        fuItemSetParams(item, "filter_name", "pink");
        std::vector<unsigned char> frame(32 * 24 * 4, 128);
        fuRenderItems(0, frame.data(), 32, 24, 1, &item, 1);
        fuDestroyItem(item);
    }
    return 0;
}
