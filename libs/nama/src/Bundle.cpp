/*
 * Reads and writes a container made of a 32-byte header, a table of 64-byte rows and then the
 * blobs, with numbers little-endian on any host. Parsing checks the header, then the table's
 * checksum, then each row and its blob, and hands out entries that point into the caller's bytes.
 * The writer collects copies of the blobs, then lays them all out in one pass and checksums the
 * table last, since that sum covers finished rows. Both sides apply the same name rule.
 */
#include "Bundle.h"

#include "Checksum.h"

#include <cstring>
#include <set>

namespace nama {
namespace {

const char kMagic[8] = {'N', 'A', 'M', 'A', 'B', 'N', 'D', 'L'};

// Starting from the highest byte makes the result little-endian whatever the host, and p needs no
// alignment.
std::uint64_t readU64(const unsigned char *p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint32_t readU32(const unsigned char *p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeU64(unsigned char *p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void writeU32(unsigned char *p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool validName(const std::string &name) {
    // At most 39 characters pass, so the 40-byte name field keeps at least one zero byte, which
    // parse() requires.
    if (name.empty() || name.size() >= Bundle::kNameSize)
        return false;
    for (char c : name) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above
        // 0x7e where it is not.
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

bool Bundle::parse(const void *data, std::size_t size, std::string &error) {
    // Clearing first means that a failed parse also drops the entries of an earlier successful
    // one.
    m_entries.clear();
    const auto *bytes = static_cast<const unsigned char *>(data);
    if (bytes == nullptr || size < kHeaderSize) {
        error = "bundle is shorter than its header";
        return false;
    }
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        error = "not a bundle (bad magic)";
        return false;
    }
    if (readU32(bytes + 8) != kVersion) {
        error = "unsupported bundle version";
        return false;
    }
    const std::uint32_t count = readU32(bytes + 12);
    // The cap also bounds the table at 256 * 64 = 16384 bytes, so the size arithmetic below cannot
    // overflow.
    if (count == 0 || count > kMaxEntries) {
        error = "bad entry count";
        return false;
    }
    if (readU64(bytes + 16) != size) {
        error = "bundle size does not match (truncated or padded)";
        return false;
    }
    const std::size_t tableEnd = kHeaderSize + count * kRowSize;
    if (tableEnd > size) {
        error = "entry table runs past the end";
        return false;
    }
    if (bundleChecksum(bytes + kHeaderSize, count * kRowSize) != readU64(bytes + 24)) {
        error = "entry table checksum mismatch";
        return false;
    }
    std::vector<BundleEntry> entries;
    entries.reserve(count);
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char *row = bytes + kHeaderSize + i * kRowSize;
        const char *rawName = reinterpret_cast<const char *>(row);
        // A damaged name may fill the field without a terminator, so the search stops at the
        // field's end.
        const std::size_t nameLength = strnlen(rawName, kNameSize);
        std::string name(rawName, nameLength);
        bool padded = nameLength < kNameSize;
        // Everything after the first zero must be zero too, so a name has exactly one stored form.
        for (std::size_t k = nameLength; k < kNameSize; ++k)
            padded = padded && row[k] == 0;
        if (!padded || !validName(name) || !names.insert(name).second) {
            error = "bad or repeated entry name";
            return false;
        }
        const std::uint64_t offset = readU64(row + 40);
        const std::uint64_t length = readU64(row + 48);
        // The order matters: once offset <= size is known, size - offset cannot wrap, whereas
        // offset + length could. With size 1000 and offset 900, a length of 100 passes and 101
        // fails.
        if (offset < tableEnd || offset > size || length > size - offset) {
            error = "entry '" + name + "' lies outside the bundle";
            return false;
        }
        const std::uint64_t checksum = readU64(row + 56);
        if (bundleChecksum(bytes + offset, length) != checksum) {
            error = "entry '" + name + "' checksum mismatch";
            return false;
        }
        entries.push_back({name, bytes + offset, static_cast<std::size_t>(length), checksum});
    }
    m_entries.swap(entries);
    return true;
}

const BundleEntry *Bundle::find(const std::string &name) const {
    for (const BundleEntry &e : m_entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

// The bytes are copied, so the caller may release them at once; names are not checked until
// build().
void BundleWriter::add(const std::string &name, const void *data, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    m_blobs.push_back({name, std::vector<unsigned char>(p, p + size)});
}

void BundleWriter::add(const std::string &name, const std::string &text) {
    add(name, text.data(), text.size());
}

bool BundleWriter::build(std::vector<unsigned char> &out, std::string &error) const {
    std::set<std::string> names;
    if (m_blobs.empty() || m_blobs.size() > Bundle::kMaxEntries) {
        error = "a bundle holds 1 to 256 entries";
        return false;
    }
    for (const Blob &b : m_blobs) {
        if (!validName(b.name) || !names.insert(b.name).second) {
            error = "bad or repeated entry name '" + b.name + "'";
            return false;
        }
    }
    const std::size_t count = m_blobs.size();
    std::size_t offset = Bundle::kHeaderSize + count * Bundle::kRowSize;
    std::vector<std::size_t> offsets;
    for (const Blob &b : m_blobs) {
        // Rounds up to a multiple of 16: 229 becomes 240, while 224 stays.
        offset = (offset + 15) & ~static_cast<std::size_t>(15);
        offsets.push_back(offset);
        offset += b.bytes.size();
    }
    // The zero fill supplies the padding after each name and the gaps between blobs.
    out.assign(offset, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    writeU32(out.data() + 8, Bundle::kVersion);
    writeU32(out.data() + 12, static_cast<std::uint32_t>(count));
    writeU64(out.data() + 16, out.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Blob &b = m_blobs[i];
        unsigned char *row = out.data() + Bundle::kHeaderSize + i * Bundle::kRowSize;
        std::memcpy(row, b.name.data(), b.name.size());
        writeU64(row + 40, offsets[i]);
        writeU64(row + 48, b.bytes.size());
        writeU64(row + 56, bundleChecksum(b.bytes.data(), b.bytes.size()));
        // An empty vector may return a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (!b.bytes.empty())
            std::memcpy(out.data() + offsets[i], b.bytes.data(), b.bytes.size());
    }
    writeU64(out.data() + 24,
             bundleChecksum(out.data() + Bundle::kHeaderSize, count * Bundle::kRowSize));
    return true;
}

} // namespace nama
