#pragma once
#include <cstddef>
#include <cstdint>

namespace nama {

// The bundle checksum described in funama.h. Four independent lanes keep the multiplies from
// waiting on each other, so a tracker bundle of tens of megabytes is checked in a few ms.
std::uint64_t bundleChecksum(const void *data, std::size_t size);

} // namespace nama
