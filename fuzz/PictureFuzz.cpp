// The bounded picture reader on any bytes: header sizing, the memory bounds and the decoders
// behind them, in colour and unchanged, at a limit low enough that every decode stays quick.
#include "PictureDecode.h"

#include <opencv2/imgcodecs.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr long long kFuzzMaxPixels = 1000000;
    std::string reason;
    EM::decodePicture(data, size, cv::IMREAD_COLOR, &reason, kFuzzMaxPixels);
    EM::decodePicture(data, size, cv::IMREAD_UNCHANGED, &reason, kFuzzMaxPixels);
    return 0;
}
