#pragma once
// How the bundle fuzz targets cut their input into bundle entries, so a fuzzer reaches the
// entry readers behind the container's checksums: the pieces between the separators "@@@@"
// are entries, each "<name>\n<bytes>"; the container is then written with valid checksums.
#include "Bundle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

inline std::vector<std::string> pieces(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find("@@@@", start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 4;
    }
}

// A bundle of the named pieces; false when a name is one the container refuses.
inline bool bundleOf(const std::vector<std::string> &named, std::vector<unsigned char> &out) {
    nama::BundleWriter writer;
    for (const std::string &piece : named) {
        const std::size_t newline = piece.find('\n');
        if (newline == std::string::npos)
            return false;
        writer.add(piece.substr(0, newline), piece.substr(newline + 1));
    }
    std::string error;
    return writer.build(out, error);
}

} // namespace fuzzing
