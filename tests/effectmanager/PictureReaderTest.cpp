// Pictures are sized from their headers before they are decoded, so a tiny file that describes
// an enormous picture is refused (or read smaller) at once instead of stalling the program.
#include "EffectManager.h"
#include "PictureDecode.h"
#include "TestFrame.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <string>
#include <tuple>
#include <vector>

namespace {

void put32(std::string &out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void chunk(std::string &out, const char *type, const std::string &data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size())));
}

// A valid grey PNG of one colour. At 16384 x 16384 it is a few hundred kilobytes that decode
// into 268 million pixels. Rows are compressed a chunk at a time with a full flush, which
// leaves no reference to earlier data, so one compressed chunk can simply be repeated.
std::string writeSingleColourPng(const std::string &name, std::uint32_t side) {
    std::uint32_t chunkRows = std::min<std::uint32_t>(side, 256);
    while (side % chunkRows != 0)
        --chunkRows;
    const std::vector<unsigned char> rows(std::size_t{chunkRows} * (side + 1), 0);
    std::vector<unsigned char> buffer(compressBound(static_cast<uLong>(rows.size())) + 64);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    stream.next_in = const_cast<Bytef *>(rows.data());
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    deflate(&stream, Z_FULL_FLUSH);
    const std::string once(reinterpret_cast<char *>(buffer.data()) + 2, // after the zlib header
                           buffer.size() - stream.avail_out - 2);
    deflateEnd(&stream);
    const uLong chunkSum = adler32(1, rows.data(), static_cast<uInt>(rows.size()));
    uLong sum = chunkSum;
    std::string compressed = "\x78\xDA";
    compressed += once;
    for (std::uint32_t done = chunkRows; done < side; done += chunkRows) {
        compressed += once;
        sum = adler32_combine(sum, chunkSum, static_cast<z_off_t>(rows.size()));
    }
    compressed += std::string("\x01\x00\x00\xFF\xFF", 5); // empty last block
    put32(compressed, static_cast<std::uint32_t>(sum));
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32(header, side);
    put32(header, side);
    header += std::string("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", "");
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << png;
    return path;
}

std::string writePicture(const std::string &name, int width, int height) {
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(30, 120, 200));
    const std::string path = scratchFolder() + "/" + name;
    cv::imwrite(path, picture);
    return path;
}

// A small JPEG whose frame header is then changed to claim width x height: the decoder sizes
// everything from that header, and the missing picture data reads as grey.
std::string writeClaimingJpeg(const std::string &name, int width, int height, bool progressive) {
    const cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(30, 120, 200));
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0});
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = static_cast<unsigned char>(height >> 8);
            bytes[i + 6] = static_cast<unsigned char>(height & 0xFF);
            bytes[i + 7] = static_cast<unsigned char>(width >> 8);
            bytes[i + 8] = static_cast<unsigned char>(width & 0xFF);
            break;
        }
    }
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The process's largest resident size so far, in megabytes.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

TEST(PictureReader, HugePictureInATinyFileIsRefusedAtOnce) {
    const std::string path = writeSingleColourPng("huge.png", 16384);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    EXPECT_LT(static_cast<long long>(file.tellg()), 2 * 1024 * 1024) << "the fixture is small";

    EM::PictureFileInfo info;
    ASSERT_TRUE(EM::ReadPictureInfo(path, info));
    EXPECT_EQ(info.width, 16384);
    EXPECT_EQ(info.height, 16384);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(EM::Helper::ReadImage(path), nullptr);
    int divisor = 0;
    std::string reason;
    EXPECT_FALSE(EM::CheckPicture(path, divisor, reason));
    EXPECT_NE(reason.find("16384 x 16384"), std::string::npos) << reason;
    // Refused from the header: no decoding took place (it used to take 43 s and 1.6 GB).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // The same kind of file at a size the program can use is read.
    const std::string fine = writeSingleColourPng("fine.png", 1000);
    EM::EffectImage *image = EM::Helper::ReadImage(fine);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1000);
    EM::Helper::FreeImage(image);
}

// Every kind the reader knows is sized from its header as the decoder sees it.
TEST(PictureReader, HeadersGiveTheDecodedSize) {
    for (const char *extension : {".png", ".jpg", ".bmp", ".webp", ".tif", ".ppm", ".ras"}) {
        const std::string path = writePicture(std::string("kind") + extension, 321, 123);
        EM::PictureFileInfo info;
        ASSERT_TRUE(EM::ReadPictureInfo(path, info)) << extension;
        EXPECT_EQ(info.width, 321) << extension;
        EXPECT_EQ(info.height, 123) << extension;
        EXPECT_EQ(info.jpeg, std::string(extension) == ".jpg");
        const cv::Mat decoded = EM::readPicture(path, cv::IMREAD_COLOR);
        EXPECT_EQ(decoded.cols, 321) << extension;
    }
}

TEST(PictureReader, LargeJpegIsReadAtAReducedSize) {
    const std::string path = writePicture("large.jpg", 800, 600);
    struct Case {
        long long limit;
        int divisor;
        int width;
    } cases[] = {
        {480000, 1, 800}, {479999, 2, 400}, {120000, 2, 400}, {119999, 4, 200}, {7500, 8, 100}};
    for (const Case &c : cases) {
        int divisor = 0;
        std::string reason;
        EXPECT_TRUE(EM::CheckPicture(path, divisor, reason, c.limit)) << c.limit;
        EXPECT_EQ(divisor, c.divisor) << c.limit;
        const cv::Mat read = EM::readPicture(path, cv::IMREAD_UNCHANGED, nullptr, c.limit);
        EXPECT_EQ(read.cols, c.width) << c.limit;
        EXPECT_EQ(read.channels(), 3);
    }
    int divisor = 0;
    std::string reason;
    EXPECT_FALSE(EM::CheckPicture(path, divisor, reason, 7499)) << "not even 1/8 fits";
    // Other kinds cannot be decoded smaller, so over the limit they are refused.
    const std::string png = writePicture("large.png", 800, 600);
    EXPECT_FALSE(EM::CheckPicture(png, divisor, reason, 479999));
    EXPECT_TRUE(EM::readPicture(png, cv::IMREAD_COLOR, &reason, 479999).empty());
    EXPECT_NE(reason.find("800 x 600"), std::string::npos);
}

TEST(PictureReader, DamagedOrUnknownFilesAreRefused) {
    const std::string folder = scratchFolder();
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty.png", ""},
        {"text.png", "not a picture at all"},
        {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0", 18)},
        {"zero.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x01", 24)},
        {"nosof.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x04"
                                  "ab\xFF\xD9",
                                  10)},
        {"loop.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6)},
        {"ppm.ppm", "P6\n# only a comment"},
        {"gif.gif", "GIF89a\x01\x00\x01\x00"},
    };
    for (const auto &c : cases) {
        const std::string path = folder + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        EM::PictureFileInfo info;
        EXPECT_FALSE(EM::ReadPictureInfo(path, info)) << c.name;
        EXPECT_EQ(EM::Helper::ReadImage(path), nullptr) << c.name;
    }
    EM::PictureFileInfo info;
    EXPECT_FALSE(EM::ReadPictureInfo(folder + "/absent.png", info));
}

TEST(PictureReader, ProgressiveJpegClaimingAHugePictureIsRefusedFromItsHeader) {
    // Under a kilobyte that made the decoder hold 2.7 GB for half a minute.
    const std::string path = writeClaimingJpeg("bomb.jpg", 30000, 30000, true);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    EXPECT_LT(static_cast<long long>(file.tellg()), 2048);
    const long before = peakMegabytes();
    EM::PictureFileInfo info;
    ASSERT_TRUE(EM::ReadPictureInfo(path, info));
    EXPECT_EQ(info.width, 30000);
    EXPECT_GT(info.bufferBytes, EM::kPictureMaxBufferBytes);
    int divisor = 0;
    std::string reason;
    EXPECT_FALSE(EM::CheckPicture(path, divisor, reason));
    EXPECT_NE(reason.find("progressively"), std::string::npos) << reason;
    EXPECT_TRUE(EM::readPicture(path, cv::IMREAD_COLOR, &reason).empty());
    EXPECT_EQ(EM::Helper::ReadImage(path), nullptr);
    EXPECT_LT(peakMegabytes() - before, 100);

    // A progressive photo of ordinary size is read as before.
    const std::string photo = writeClaimingJpeg("photo.jpg", 64, 64, true);
    EXPECT_EQ(EM::readPicture(photo, cv::IMREAD_COLOR).cols, 64);
}

TEST(PictureReader, BaselineJpegClaimingAHugePictureIsDecodedReducedWithinTheBound) {
    const std::string path = writeClaimingJpeg("giant.jpg", 16000, 16000, false);
    const long before = peakMegabytes();
    // A limit that only the eighth-size decode meets.
    const cv::Mat read = EM::readPicture(path, cv::IMREAD_COLOR, nullptr, 4000000);
    EXPECT_EQ(read.cols, 2000);
    EXPECT_EQ(read.rows, 2000);
    // The full picture would be 768 MB; the reduced one is 12 MB.
    EXPECT_LT(peakMegabytes() - before, 100);
}

TEST(PictureReader, FifoNamedLikeAPictureIsRefusedWithoutWaiting) {
    const std::string path = scratchFolder() + "/x.png";
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto reading = std::async(std::launch::async, [&path] {
        EM::PictureFileInfo info;
        int divisor = 0;
        std::string reason, checkReason;
        const bool known = EM::ReadPictureInfo(path, info);
        const bool allowed = EM::CheckPicture(path, divisor, checkReason);
        const bool read = !EM::readPicture(path, cv::IMREAD_COLOR, &reason).empty();
        EM::EffectImage *image = EM::Helper::ReadImage(path);
        EM::Helper::FreeImage(image);
        return std::make_tuple(known || allowed || read || image != nullptr, checkReason, reason);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go: each writer that opens and closes ends one wait.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        ADD_FAILURE() << "reading a FIFO waited for a writer";
        reading.wait();
        return;
    }
    const auto result = reading.get();
    EXPECT_FALSE(std::get<0>(result));
    EXPECT_EQ(std::get<1>(result), "not a regular file");
    EXPECT_EQ(std::get<2>(result), "not a regular file");
    ::unlink(path.c_str());
}
