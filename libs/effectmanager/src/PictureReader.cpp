// Picture files are sized from their headers before they are decoded: decoders allocate the
// whole picture first, and a few hundred kilobytes of PNG can describe gigabytes of pixels.
#include "PictureDecode.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace EM {

namespace {

// The bytes of a picture: a file read with pread, or a buffer already in memory.
class Bytes {
public:
    // The descriptor is borrowed: whoever opened it must keep it open while this reader is used,
    // and closes it.
    explicit Bytes(int fd) : m_fd(fd) {}
    Bytes(const unsigned char *data, std::size_t size) : m_data(data), m_size(size) {}
    // Reads `count` bytes at `offset`; false when the picture is shorter.
    bool at(std::uint64_t offset, unsigned char *out, std::size_t count) {
        if (m_data != nullptr || m_fd < 0) {
            // Compared by subtraction, because offset + count could wrap around for an offset
            // taken from a damaged header.
            if (offset > m_size || count > m_size - offset)
                return false;
            std::memcpy(out, m_data + offset, count);
            return true;
        }
        std::size_t done = 0;
        // pread may deliver less than asked, so it is repeated until the count is reached; 0 means
        // the end of the file. It does not move the file position, so header probes and a full
        // read do not disturb each other.
        while (done < count) {
            const ssize_t n =
                ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd = -1;
    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

// Opens a picture for reading without ever waiting: a FIFO or a device named like a picture
// would block an ordinary open until someone writes to it.
class OpenedPicture {
public:
    explicit OpenedPicture(const std::string &path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0) {
            m_reason = "the file cannot be opened";
            return;
        }
        // The facts are taken from the open descriptor, not the path, so they describe the very
        // file that will be read even if the path is replaced meanwhile.
        struct stat facts {};
        if (::fstat(m_fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
            m_reason = "not a regular file";
        } else if (facts.st_size > kPictureMaxFileBytes) {
            m_reason = "the file is larger than any picture the program reads";
        } else {
            m_size = static_cast<std::size_t>(facts.st_size);
            return;
        }
        ::close(m_fd);
        m_fd = -1;
    }
    ~OpenedPicture() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    OpenedPicture(const OpenedPicture &) = delete;
    OpenedPicture &operator=(const OpenedPicture &) = delete;

    bool ok() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    std::size_t size() const { return m_size; }
    const std::string &reason() const { return m_reason; }

    // Reads the size noted at opening: a file that has shrunk since then fails, and one that has
    // grown is cut at the old size. An empty file succeeds with no bytes and is refused later by
    // decodePicture().
    bool readAll(std::vector<unsigned char> &bytes) {
        bytes.resize(m_size);
        Bytes reader(m_fd);
        return m_size == 0 || reader.at(0, bytes.data(), m_size);
    }

private:
    int m_fd = -1;
    std::size_t m_size = 0;
    std::string m_reason;
};

// These helpers build numbers byte by byte, so the result does not depend on the machine's byte
// order or on alignment.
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

// Common gate for the sizes found by the format readers. They arrive as long long so that an
// unsigned 32-bit field above 0x7fffffff is refused here rather than turning negative in the int
// fields.
bool setSize(PictureFileInfo &info, long long width, long long height) {
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff)
        return false;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    return true;
}

// Eight signature bytes and a four-byte chunk length come before the chunk name at 12; width and
// height follow it at 16 and 20.
bool pngSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[24];
    if (!file.at(0, header, sizeof header) || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    return setSize(info, be32(header + 16), be32(header + 20));
}

// Bytes libjpeg keeps for the whole picture's coefficients when it must read every scan before
// it can draw a row: 64 coefficients of 2 bytes per 8 x 8 block of every component. Scaling on
// decode does not shrink this buffer.
long long coefficientBytes(long long width, long long height, const unsigned char *components,
                           int count) {
    // Each component takes three bytes, and the middle one holds the horizontal sampling in its
    // high four bits and the vertical in its low four. Starting at 1 keeps the divisions below
    // away from zero.
    int widest = 1, tallest = 1;
    for (int c = 0; c < count; ++c) {
        widest = std::max(widest, components[3 * c + 1] >> 4);
        tallest = std::max(tallest, components[3 * c + 1] & 0x0F);
    }
    // For 1920 x 1080 with samplings 2x2, 1x1 and 1x1, the first component has 240 x 136 blocks
    // and the others 120 x 68 each. At 128 bytes a block that makes 4177920 + 2 * 1044480 =
    // 6266880 bytes.
    long long total = 0;
    for (int c = 0; c < count; ++c) {
        // A damaged header can give a sampling of 0, which would divide by zero in the rounding.
        const long long h = std::max(1, components[3 * c + 1] >> 4);
        const long long v = std::max(1, components[3 * c + 1] & 0x0F);
        // Rounded up to whole blocks of the largest sampling, as libjpeg allocates them.
        const long long columns = ((width * h + widest - 1) / widest + 8 * h - 1) / (8 * h) * h;
        const long long rows = ((height * v + tallest - 1) / tallest + 8 * v - 1) / (8 * v) * v;
        total += columns * rows * 128;
    }
    return total;
}

// Walks the segments to the first frame header, which holds the size the decoder will use,
// and on to the first scan: a progressive picture, or one whose first scan does not hold every
// component, is buffered whole by the decoder.
bool jpegSize(Bytes &file, PictureFileInfo &info) {
    // Starts behind the two-byte start marker, which the caller has already matched.
    std::uint64_t offset = 2;
    // Six fixed bytes and three per component; the component count is a single byte, so 255 is the
    // most there can be.
    unsigned char frameHeader[6 + 3 * 255];
    int components = 0;
    bool progressive = false;
    // The cap ends the walk through a file made of endless tiny segments or fill bytes, since each
    // of them uses up one turn.
    for (int segments = 0; segments < 10000; ++segments) {
        unsigned char marker[4];
        if (!file.at(offset, marker, 2) || marker[0] != 0xFF)
            return false;
        if (marker[1] == 0xFF) { // fill byte
            // Advances by one byte only, because the second FF may itself begin the marker.
            ++offset;
            continue;
        }
        const unsigned char kind = marker[1];
        if (kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) { // no length
            offset += 2;
            continue;
        }
        if (kind == 0xD9) // end of picture before any scan
            return false;
        if (!file.at(offset + 2, marker + 2, 2))
            return false;
        // The length counts its own two bytes but not the marker's two, so less than 2 is invalid
        // and the next segment lies 2 + length further on.
        const std::uint32_t length = be16(marker + 2);
        if (length < 2)
            return false;
        // C4, C8 and CC lie in the same range but are not frame headers: they are Huffman tables,
        // a reserved code and arithmetic coding conditioning.
        const bool frame =
            kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
        if (frame) {
            // A second frame header is refused, so the size that was checked cannot be replaced by
            // a later one.
            if (components != 0 || !file.at(offset + 4, frameHeader, 6))
                return false;
            components = frameHeader[5];
            if (components == 0 || !file.at(offset + 10, frameHeader + 6, 3u * components))
                return false;
            progressive = kind == 0xC2 || kind == 0xC6 || kind == 0xCA || kind == 0xCE;
            info.jpeg = true;
            // The header stores the height before the width.
            if (!setSize(info, be16(frameHeader + 3), be16(frameHeader + 1)))
                return false;
        } else if (kind == 0xDA) { // first scan
            unsigned char scanComponents = 0;
            if (components == 0 || !file.at(offset + 4, &scanComponents, 1))
                return false;
            // A first scan with 1 of 3 components means the rest arrive in later scans, so the
            // coefficients have to be kept until then. Otherwise bufferBytes stays as
            // pictureInfo() reset it.
            if (progressive || scanComponents < components)
                info.bufferBytes =
                    coefficientBytes(info.width, info.height, frameHeader + 6, components);
            return true;
        }
        offset += 2 + length;
    }
    return false;
}

bool bmpSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[26];
    if (!file.at(0, header, 18))
        return false;
    // The 14-byte file header is followed by the size of the information header, which tells its
    // variants apart. The 12-byte one stores 16-bit sides, the others are read as signed 32-bit
    // sides.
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
    // A negative height marks rows stored from the top down. It was widened before the negation,
    // so even -2147483648 does not overflow; it becomes 2147483648, which setSize() refuses.
    return setSize(info, width, height < 0 ? -height : height);
}

bool webpSize(Bytes &file, PictureFileInfo &info) {
    unsigned char header[30];
    if (!file.at(0, header, sizeof header) || std::memcmp(header + 8, "WEBP", 4) != 0)
        return false;
    // The lossy form keeps each side in 14 bits; the two bits above them are a scaling hint and
    // are masked off.
    if (std::memcmp(header + 12, "VP8 ", 4) == 0)
        return setSize(info, le16(header + 26) & 0x3FFF, le16(header + 28) & 0x3FFF);
    if (std::memcmp(header + 12, "VP8L", 4) == 0) {
        // The lossless form packs both sides, each less one, into consecutive 14-bit fields after
        // a signature byte: a stored 639 means 640.
        const std::uint32_t bits = le32(header + 21);
        return setSize(info, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (std::memcmp(header + 12, "VP8X", 4) == 0) {
        // The extended form holds the canvas sides as 24-bit numbers, again less one.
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
    // The first two letters give the byte order of every number in the file, so all later reads go
    // through the two helpers chosen here.
    const bool little = header[0] == 'I';
    const auto u16 = [little](const unsigned char *p) { return little ? le16(p) : be16(p); };
    const auto u32 = [little](const unsigned char *p) { return little ? le32(p) : be32(p); };
    const std::uint32_t directory = u32(header + 4);
    unsigned char countBytes[2];
    if (!file.at(directory, countBytes, 2))
        return false;
    const std::uint32_t count = u16(countBytes);
    long long width = 0, height = 0;
    // Stops as soon as both sides are known. A directory that lacks one of them leaves a 0, which
    // setSize() refuses.
    for (std::uint32_t i = 0; i < count && (width == 0 || height == 0); ++i) {
        unsigned char entry[12];
        if (!file.at(directory + 2 + 12ull * i, entry, sizeof entry))
            return false;
        const std::uint32_t tag = u16(entry);
        const std::uint32_t type = u16(entry + 2);
        // Type 3 is a 16-bit value placed at the start of the four-byte field. Read as 32 bits in
        // a big-endian file, 640 would come out as 0x02800000.
        const std::uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        // Tags 256 and 257 are the image width and the image length, that is, its height.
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
    // Read byte by byte so that a file shorter than the buffer still yields what it has. A size
    // that lies beyond the first 512 bytes is not found.
    while (length < sizeof text && file.at(length, text + length, 1))
        ++length;
    long long numbers[2] = {0, 0};
    int found = 0;
    // Skips the two letters of the signature.
    std::size_t i = 2;
    while (i < length && found < 2) {
        const unsigned char c = text[i];
        if (c == '#') {
            while (i < length && text[i] != '\n')
                ++i;
        } else if (c >= '0' && c <= '9') {
            long long value = 0;
            // Stopping at the limit keeps a long run of digits from overflowing; the value is by
            // then too large for setSize() unless it is exactly 0x7fffffff.
            while (i < length && text[i] >= '0' && text[i] <= '9' && value < 0x7fffffff)
                value = value * 10 + (text[i++] - '0');
            numbers[found++] = value;
            // The index already stands on the character after the number. Stepping again could
            // jump over a # and read the comment as data.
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

// The reduced flags replace the caller's flags altogether, so a reduced read gives three colour
// channels even when IMREAD_UNCHANGED was asked for.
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

namespace {

// Chooses the format by the leading bytes, never by the file name. Once a signature matches, that
// format's answer is final. After a false result, info may be partly filled and should not be
// used.
bool pictureInfo(Bytes &file, PictureFileInfo &info) {
    info = PictureFileInfo{};
    unsigned char magic[12] = {};
    // Four bytes are the least any signature here needs; the longer read that follows is allowed
    // to fail.
    if (!file.at(0, magic, 4))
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

const char kUnknownKind[] = "not a picture file of a kind the program reads (PNG, JPEG, BMP, "
                            "WebP, TIFF, PNM), or it is damaged";

// The divisor a picture is decoded with, or false with the reason it cannot be decoded within
// the bounds.
bool fitsBounds(const PictureFileInfo &info, int &divisor, std::string &reason,
                long long maxPixels) {
    const long long width = info.width;
    const long long height = info.height;
    // Tested before any divisor is tried, because decoding at a smaller size does not reduce this
    // buffer.
    if (info.bufferBytes > kPictureMaxBufferBytes) {
        divisor = 1;
        reason = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels stored progressively, which needs more memory to decode than the "
                 "program allows";
        return false;
    }
    // Takes the smallest divisor that fits, rounding sides up. With maxPixels at 10 million, an
    // 8000 x 6000 JPEG is 48 million pixels whole and 12 million at 2, so it is read at 4 as 2000
    // x 1500.
    for (divisor = 1; divisor <= 8; divisor *= 2) {
        const long long w = (width + divisor - 1) / divisor;
        const long long h = (height + divisor - 1) / divisor;
        if (w * h <= maxPixels)
            return true;
        // Only JPEG is decoded smaller directly; anything else is decoded whole first.
        if (!info.jpeg)
            break;
    }
    // A JPEG that fits at no divisor leaves the loop with 16, which is not a usable value for the
    // caller.
    divisor = 1;
    reason = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels, far larger than the program can show";
    return false;
}

} // namespace

// Reports what the header says without applying any pixel or buffer limit; CheckPicture() does
// that.
bool ReadPictureInfo(const std::string &path, PictureFileInfo &info) {
    info = PictureFileInfo{};
    OpenedPicture file(path);
    if (!file.ok())
        return false;
    Bytes bytes(file.fd());
    return pictureInfo(bytes, info);
}

// Applies the same header and bounds tests as decodePicture() but decodes nothing, so the answer
// costs only a few small reads. Damage in the pixel data itself does not show here.
bool CheckPicture(const std::string &path, int &divisor, std::string &reason, long long maxPixels) {
    divisor = 1;
    reason.clear();
    OpenedPicture file(path);
    if (!file.ok()) {
        reason = file.reason();
        return false;
    }
    Bytes bytes(file.fd());
    PictureFileInfo info;
    if (!pictureInfo(bytes, info)) {
        reason = kUnknownKind;
        return false;
    }
    return fitsBounds(info, divisor, reason, maxPixels);
}

cv::Mat decodePicture(const unsigned char *data, std::size_t size, int flags, std::string *reason,
                      long long maxPixels) {
    Bytes bytes(data, size);
    PictureFileInfo info;
    int divisor = 1;
    std::string why;
    // The null test comes first because pictureInfo() would read through the pointer.
    if (data == nullptr || !pictureInfo(bytes, info)) {
        say(reason, kUnknownKind);
        return cv::Mat();
    }
    if (!fitsBounds(info, divisor, why, maxPixels)) {
        say(reason, why);
        return cv::Mat();
    }
    try {
        // A reduced read is in colour: JPEG has no transparency to keep.
        const cv::Mat encoded(1, static_cast<int>(size), CV_8UC1,
                              const_cast<unsigned char *>(data));
        // The matrix is only a one-row header over the caller's bytes, so data must stay valid
        // until imdecode returns.
        cv::Mat picture = cv::imdecode(encoded, divisor > 1 ? reducedFlag(flags, divisor) : flags);
        // The header is what was checked; a decoder that saw another size is not trusted.
        if (!picture.empty() && static_cast<long long>(picture.cols) * picture.rows >
                                    static_cast<long long>(info.width) * info.height) {
            // Released so that it takes the same path as a failed decode below. Pixel counts are
            // compared rather than sides, so a picture turned by its orientation tag, with width
            // and height swapped, still passes.
            picture.release();
        }
        if (picture.empty())
            say(reason, "the picture could not be decoded");
        return picture;
    } catch (const std::exception &error) {
        say(reason, error.what());
        return cv::Mat();
    }
}

// Loads the whole file first, so the header check and the decoder work on the same bytes even if
// the file changes on disk meanwhile.
cv::Mat readPicture(const std::string &path, int flags, std::string *reason, long long maxPixels) {
    OpenedPicture file(path);
    std::vector<unsigned char> bytes;
    if (!file.ok()) {
        say(reason, file.reason());
        return cv::Mat();
    }
    if (!file.readAll(bytes)) {
        say(reason, "the file cannot be read");
        return cv::Mat();
    }
    return decodePicture(bytes.data(), bytes.size(), flags, reason, maxPixels);
}

} // namespace EM
