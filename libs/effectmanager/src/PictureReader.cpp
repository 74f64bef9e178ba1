// Picture files are sized from their headers before they are decoded: decoders allocate the
// whole picture first, and a few hundred kilobytes of PNG can describe gigabytes of pixels.
#include "PictureDecode.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace EM {

namespace {

class Bytes {
public:
    explicit Bytes(const std::string &path) : m_in(path, std::ios::binary) {}
    bool ok() const { return static_cast<bool>(m_in); }
    // Reads `count` bytes at `offset`; false when the file is shorter.
    bool at(std::uint64_t offset, unsigned char *out, std::size_t count) {
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(m_in.gcount()) == count;
    }

private:
    std::ifstream m_in;
};

std::uint32_t be16(const unsigned char *p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}
std::uint32_t be32(const unsigned char *p) {
    return (be16(p) << 16) | be16(p + 2);
}
std::uint32_t le16(const unsigned char *p) {
    return (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint32_t le24(const unsigned char *p) {
    return (std::uint32_t{p[2]} << 16) | le16(p);
}
std::uint32_t le32(const unsigned char *p) {
    return (le16(p + 2) << 16) | le16(p);
}

bool setSize(PictureFileInfo &info, long long width, long long height) {
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff)
        return false;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    return true;
}

bool pngSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[24];
    if (!file.at(0, header, sizeof header) || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    return setSize(info, be32(header + 16), be32(header + 20));
}

// Walks the segments to the first frame header, which holds the size the decoder will use.
bool jpegSize(Bytes &file, PictureFileInfo &info) {
    std::uint64_t offset = 2;
    for (int segments = 0; segments < 10000; ++segments) {
        unsigned char marker[4];
        if (!file.at(offset, marker, 2) || marker[0] != 0xFF)
            return false;
        if (marker[1] == 0xFF) { // fill byte
            ++offset;
            continue;
        }
        const unsigned char kind = marker[1];
        if (kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) { // no length
            offset += 2;
            continue;
        }
        if (!file.at(offset + 2, marker + 2, 2))
            return false;
        const std::uint32_t length = be16(marker + 2);
        if (length < 2)
            return false;
        const bool frame =
            kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            unsigned char sof[5];
            if (!file.at(offset + 4, sof, sizeof sof))
                return false;
            info.jpeg = true;
            return setSize(info, be16(sof + 3), be16(sof + 1));
        }
        if (kind == 0xD9 || kind == 0xDA) // end of picture, or scan data before any frame
            return false;
        offset += 2 + length;
    }
    return false;
}

bool bmpSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[26];
    if (!file.at(0, header, 18))
        return false;
    const std::uint32_t dibSize = le32(header + 14);
    if (dibSize == 12) {
        if (!file.at(18, header + 18, 4))
            return false;
        return setSize(info, le16(header + 18), le16(header + 20));
    }
    if (!file.at(18, header + 18, 8))
        return false;
    const long long width = static_cast<std::int32_t>(le32(header + 18));
    const long long height = static_cast<std::int32_t>(le32(header + 22));
    return setSize(info, width, height < 0 ? -height : height);
}

bool webpSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[30];
    if (!file.at(0, header, sizeof header) || std::memcmp(header + 8, "WEBP", 4) != 0)
        return false;
    if (std::memcmp(header + 12, "VP8 ", 4) == 0)
        return setSize(info, le16(header + 26) & 0x3FFF, le16(header + 28) & 0x3FFF);
    if (std::memcmp(header + 12, "VP8L", 4) == 0) {
        const std::uint32_t bits = le32(header + 21);
        return setSize(info, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (std::memcmp(header + 12, "VP8X", 4) == 0) {
        const long long width = static_cast<long long>(le24(header + 24)) + 1;
        const long long height = static_cast<long long>(le24(header + 27)) + 1;
        return setSize(info, width, height);
    }
    return false;
}

bool tiffSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[8];
    if (!file.at(0, header, sizeof header))
        return false;
    const bool little = header[0] == 'I';
    const auto u16 = [little](const unsigned char *p) { return little ? le16(p) : be16(p); };
    const auto u32 = [little](const unsigned char *p) { return little ? le32(p) : be32(p); };
    const std::uint32_t directory = u32(header + 4);
    unsigned char countBytes[2];
    if (!file.at(directory, countBytes, 2))
        return false;
    const std::uint32_t count = u16(countBytes);
    long long width = 0, height = 0;
    for (std::uint32_t i = 0; i < count && (width == 0 || height == 0); ++i) {
        unsigned char entry[12];
        if (!file.at(directory + 2 + 12ull * i, entry, sizeof entry))
            return false;
        const std::uint32_t tag = u16(entry);
        const std::uint32_t type = u16(entry + 2);
        const std::uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
    }
    return setSize(info, width, height);
}

// "P6\n# comment\n640 480\n255\n"
bool pnmSize(Bytes &file, PictureFileInfo &info) {
    unsigned char text[512];
    std::size_t length = 0;
    while (length < sizeof text && file.at(length, text + length, 1))
        ++length;
    long long numbers[2] = {0, 0};
    int found = 0;
    std::size_t i = 2;
    while (i < length && found < 2) {
        const unsigned char c = text[i];
        if (c == '#') {
            while (i < length && text[i] != '\n')
                ++i;
        } else if (c >= '0' && c <= '9') {
            long long value = 0;
            while (i < length && text[i] >= '0' && text[i] <= '9' && value < 0x7fffffff)
                value = value * 10 + (text[i++] - '0');
            numbers[found++] = value;
            continue;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
        ++i;
    }
    return found == 2 && setSize(info, numbers[0], numbers[1]);
}

bool sunRasterSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[12];
    return file.at(0, header, sizeof header) && setSize(info, be32(header + 4), be32(header + 8));
}

int reducedFlag(int flags, int divisor) {
    switch (divisor) {
    case 2:
        return cv::IMREAD_REDUCED_COLOR_2;
    case 4:
        return cv::IMREAD_REDUCED_COLOR_4;
    case 8:
        return cv::IMREAD_REDUCED_COLOR_8;
    default:
        return flags;
    }
}

void say(std::string *reason, const std::string &text) {
    if (reason)
        *reason = text;
}

} // namespace

bool ReadPictureInfo(const std::string &path, PictureFileInfo &info) {
    info = PictureFileInfo{};
    Bytes file(path);
    unsigned char magic[12] = {};
    if (!file.ok() || !file.at(0, magic, 4))
        return false;
    file.at(0, magic, sizeof magic); // shorter files leave zeros
    if (std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngSize(file, info);
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return jpegSize(file, info);
    if (magic[0] == 'B' && magic[1] == 'M')
        return bmpSize(file, info);
    if (std::memcmp(magic, "RIFF", 4) == 0)
        return webpSize(file, info);
    if (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0)
        return tiffSize(file, info);
    if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6')
        return pnmSize(file, info);
    if (be32(magic) == 0x59A66A95u)
        return sunRasterSize(file, info);
    return false;
}

bool CheckPicture(const std::string &path, int &divisor, std::string &reason, long long maxPixels) {
    divisor = 1;
    reason.clear();
    PictureFileInfo info;
    if (!ReadPictureInfo(path, info)) {
        reason = "not a picture file of a kind the program reads (PNG, JPEG, BMP, WebP, TIFF, "
                 "PNM), or it is damaged";
        return false;
    }
    const long long width = info.width;
    const long long height = info.height;
    for (divisor = 1; divisor <= 8; divisor *= 2) {
        const long long w = (width + divisor - 1) / divisor;
        const long long h = (height + divisor - 1) / divisor;
        if (w * h <= maxPixels)
            return true;
        // Only JPEG is decoded smaller directly; anything else is decoded whole first.
        if (!info.jpeg)
            break;
    }
    divisor = 1;
    reason = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels, far larger than the program can show";
    return false;
}

cv::Mat readPicture(const std::string &path, int flags, std::string *reason, long long maxPixels) {
    int divisor = 1;
    std::string why;
    if (!CheckPicture(path, divisor, why, maxPixels)) {
        say(reason, why);
        return cv::Mat();
    }
    try {
        // A reduced read is in colour: JPEG has no transparency to keep.
        const cv::Mat picture = cv::imread(path, divisor > 1 ? reducedFlag(flags, divisor) : flags);
        if (picture.empty())
            say(reason, "the picture could not be decoded");
        return picture;
    } catch (const std::exception &error) {
        say(reason, error.what());
        return cv::Mat();
    }
}

} // namespace EM
