#pragma once
// A stand-in for the face-effects library that records every call, so tests can check what
// the renderer asks of the library and in which order.
#include <string>
#include <vector>

namespace recording {

struct Call {
    std::string text;       // e.g. "fuItemSetParamd 2 blur_level 2.5"
    std::vector<int> items; // the handle list of fuRenderItems
    const void *pixels = nullptr;
};

std::vector<Call> &calls();
// Forgets the calls made so far.
void reset();
// Hands out handles from 1 again, as a fresh library would.
void restartHandles();
// Bundles whose bytes start with this text are refused like a damaged bundle.
constexpr const char *kRefusedContent = "BROKEN";

} // namespace recording
