#pragma once
// Read-only view of a bundle container (layout in funama.h). The view borrows the caller's
// bytes: it is valid only while they are, and nothing is copied by parsing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nama {

struct BundleEntry {
    std::string name;
    const unsigned char *data = nullptr;
    std::size_t size = 0;
    std::uint64_t checksum = 0; // verified while parsing
};

class Bundle {
public:
    static constexpr std::size_t kHeaderSize = 32;
    static constexpr std::size_t kRowSize = 64;
    static constexpr std::size_t kNameSize = 40;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kMaxEntries = 256;

    // Checks the whole container (sizes, bounds, names, checksums). Returns false with a
    // reason in `error` when anything is wrong; the view is then empty.
    bool parse(const void *data, std::size_t size, std::string &error);

    const BundleEntry *find(const std::string &name) const;
    const std::vector<BundleEntry> &entries() const { return m_entries; }

private:
    std::vector<BundleEntry> m_entries;
};

// Builds a container from named blobs; used by the bundle generators and by tests.
class BundleWriter {
public:
    void add(const std::string &name, const void *data, std::size_t size);
    void add(const std::string &name, const std::string &text);
    // False when a name is empty, too long, repeated or not printable ASCII.
    bool build(std::vector<unsigned char> &out, std::string &error) const;

private:
    struct Blob {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Blob> m_blobs;
};

} // namespace nama
