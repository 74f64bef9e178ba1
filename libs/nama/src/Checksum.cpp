/*
 * Computes a 64-bit checksum by dealing little-endian 8-byte words to four lanes in turn, then
 * folding the lanes together with the length.
 */
#include "Checksum.h"

#include <cstring>

namespace nama {
namespace {

constexpr std::uint64_t kPrime = 0x100000001B3ULL;

inline std::uint64_t loadWord(const unsigned char *p) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i)
        w = (w << 8) | p[i];
    return w;
}

inline std::uint64_t step(std::uint64_t lane, std::uint64_t word) {
    // A multiply carries changes only towards higher bits; the shift brings them back down.
    lane = (lane ^ word) * kPrime;
    return lane ^ (lane >> 32);
}

inline std::uint64_t rotl(std::uint64_t v, int n) {
    return (v << n) | (v >> (64 - n));
}

} // namespace

std::uint64_t bundleChecksum(const void *data, std::size_t size) {
    std::uint64_t lane[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                             0x082EFA98EC4E6C89ULL};
    const auto *p = static_cast<const unsigned char *>(data);
    const std::size_t words = size / 8;
    std::size_t i = 0;
    for (; i + 4 <= words; i += 4) {
        lane[0] = step(lane[0], loadWord(p + 8 * i));
        lane[1] = step(lane[1], loadWord(p + 8 * i + 8));
        lane[2] = step(lane[2], loadWord(p + 8 * i + 16));
        lane[3] = step(lane[3], loadWord(p + 8 * i + 24));
    }
    // For 50 bytes, words 4 and 5 go to lanes 0 and 1, and the last two bytes, zero-padded, to
    // lane 2.
    for (; i < words; ++i)
        lane[i % 4] = step(lane[i % 4], loadWord(p + 8 * i));
    const std::size_t tail = size % 8;
    if (tail != 0) {
        unsigned char last[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(last, p + 8 * words, tail);
        lane[words % 4] = step(lane[words % 4], loadWord(last));
    }
    // Mixing in the length separates inputs that differ only in trailing zeros, which the padding
    // would otherwise hide.
    return lane[0] ^ rotl(lane[1], 16) ^ rotl(lane[2], 32) ^ rotl(lane[3], 48) ^
           (static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ULL);
}

} // namespace nama
