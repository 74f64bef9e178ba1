// The one-pass conversion of webcam formats into the sample callback's frame: every pixel of a
// known picture comes back upright in bottom-up rows, within the loss of the format, in both
// layouts alike, and buffers that hold no whole picture are refused.
#include "capture/CameraFrameConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

// Must stay even: yuyv() takes pixels in pairs, and with an odd width the last pair of a row would
// read the first pixel of the next row, or run past the end of the picture in the last one.
constexpr int kWidth = 330; // not a multiple of the converter's bands or of JPEG blocks
constexpr int kHeight = 242;

// Rounds first and then limits, so 254.6 becomes 255, while 260 ends at 255 and -3 at 0 instead of
// wrapping in the cast. The limits are long because lround returns long and std::clamp wants one
// type.
unsigned char clampByte(double v) {
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

// Ramps: red grows to the right, blue to the left, green downwards, so that row order, sides
// and colour order all show; smooth, so that shared chroma and JPEG keep it within a few levels.
std::vector<unsigned char> picture() {
    // Three bytes a pixel, top row first, with no padding between rows: 330 x 242 x 3 = 239580
    // bytes.
    std::vector<unsigned char> bgr(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char *p = &bgr[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            // Blue falls from 200 at x = 0 to 50 at x = 329, red climbs from 30 to 219, and green
            // from 40 in the top row to 209 in the bottom one.
            p[0] = clampByte(200 - 150.0 * x / kWidth);
            p[1] = clampByte(40 + 170.0 * y / kHeight);
            p[2] = clampByte(30 + 190.0 * x / kWidth);
        }
    }
    return bgr;
}

// Two pixels become four bytes: their lumas at 0 and 2, and between them one blue and one red
// difference that both share. The stride is in bytes and may exceed kWidth * 2; the surplus of
// each row stays zero.
std::vector<unsigned char> yuyv(const std::vector<unsigned char> &bgr, bool fullRange, int stride) {
    std::vector<unsigned char> out(static_cast<std::size_t>(stride) * kHeight, 0);
    // Studio range squeezes luma into 16 to 235, so white becomes 16 + 219 = 235, and shrinks the
    // colour differences by 224/255.
    const double lumaGain = fullRange ? 1.0 : 219.0 / 255.0;
    const double lumaBase = fullRange ? 0.0 : 16.0;
    const double chromaGain = fullRange ? 1.0 : 224.0 / 255.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            unsigned char *o = &out[static_cast<std::size_t>(y) * stride + x * 2];
            double u = 0, v = 0;
            for (int k = 0; k < 2; ++k) {
                const unsigned char *p = &bgr[(static_cast<std::size_t>(y) * kWidth + x + k) * 3];
                // The BT.601 weights add up to 1, so a grey pixel keeps its value as luma. The
                // picture is stored blue first, hence p[2] for red.
                const double luma = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
                o[2 * k] = clampByte(lumaBase + lumaGain * luma);
                // The 0.5 averages over the pair. The other factor brings the difference into a
                // signed byte's reach: pure blue has a luma of 29, and 0.564 * 226 is about 127.
                u += 0.5 * 0.564 * (p[0] - luma);
                v += 0.5 * 0.713 * (p[2] - luma);
            }
            // The differences can be negative, so they are stored around 128, which is also what a
            // grey pair gives.
            o[1] = clampByte(128 + chromaGain * u);
            o[3] = clampByte(128 + chromaGain * v);
        }
    }
    return out;
}

// Gives an empty vector when the encoder fails. Rows are taken as width * 3 bytes long, so a width
// other than kWidth shifts each row against the one before; that is good enough where the encoded
// size alone matters.
std::vector<unsigned char> jpeg(const std::vector<unsigned char> &bgr, int width, int height) {
    tjhandle encoder = tjInitCompress();
    // Going in as null, this makes TurboJPEG allocate the output, which is why the bytes are
    // copied out before tjFree releases them.
    unsigned char *bytes = nullptr;
    unsigned long size = 0;
    // 4:2:2, as webcams send motion JPEG.
    const int result = tjCompress2(encoder, bgr.data(), width, width * 3, height, TJPF_BGR, &bytes,
                                   &size, TJSAMP_422, 95, 0);
    std::vector<unsigned char> out;
    if (result == 0)
        out.assign(bytes, bytes + size);
    tjFree(bytes);
    tjDestroy(encoder);
    return out;
}

// Copies the colour bytes unchanged apart from their order, so a converter has no excuse for any
// difference. Bytes between the end of a row and the stride stay zero.
std::vector<unsigned char> packed(const std::vector<unsigned char> &bgr, bool rgb, int stride) {
    std::vector<unsigned char> out(static_cast<std::size_t>(stride) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char *p = &bgr[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            unsigned char *o = &out[static_cast<std::size_t>(y) * stride + x * 3];
            o[0] = rgb ? p[2] : p[0];
            o[1] = p[1];
            o[2] = rgb ? p[0] : p[2];
        }
    }
    return out;
}

// The picture size is fixed and the fields not set here stay zero, sizeimage among them. Motion
// JPEG is described with a stride of 0, having no rows of fixed length.
v4l2_pix_format format(std::uint32_t pixelFormat, int stride, std::uint32_t quantization) {
    v4l2_pix_format f{};
    f.width = kWidth;
    f.height = kHeight;
    f.pixelformat = pixelFormat;
    f.bytesperline = static_cast<std::uint32_t>(stride);
    f.quantization = quantization;
    return f;
}

// The largest difference of any byte, the converted frame read bottom-up.
int largestError(const std::vector<unsigned char> &bgr, const std::vector<unsigned char> &frame) {
    const std::size_t row = static_cast<std::size_t>(kWidth) * 3;
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        const unsigned char *want = &bgr[y * row];
        // Picture row 0 is held against frame row 241. A frame left top-down would be off by up to
        // 169 levels of green, far beyond any tolerance used here.
        const unsigned char *got = &frame[(kHeight - 1 - y) * row];
        for (std::size_t i = 0; i < row; ++i)
            worst = std::max(worst, std::abs(want[i] - got[i]));
    }
    return worst;
}

} // namespace

// Checks the 3-byte frame against the picture within the tolerance, then the 4-byte frame against
// the 3-byte one exactly, so both layouts are bound to the same picture.
TEST(CameraFrameConverter, EveryFormatComesBackUprightInBottomUpRows) {
    const std::vector<unsigned char> bgr = picture();
    const struct {
        const char *name;
        v4l2_pix_format format;
        std::vector<unsigned char> bytes;
        // In levels per byte: 0 where bytes are just copied or reordered, 4 for YUYV with its
        // rounding and shared chroma, 10 for JPEG's loss.
        int tolerance;
    } cases[] = {
        {"YUYV, full range", format(V4L2_PIX_FMT_YUYV, kWidth * 2, V4L2_QUANTIZATION_DEFAULT),
         yuyv(bgr, true, kWidth * 2), 4},
        {"YUYV, studio range, padded rows",
         format(V4L2_PIX_FMT_YUYV, kWidth * 2 + 12, V4L2_QUANTIZATION_LIM_RANGE),
         yuyv(bgr, false, kWidth * 2 + 12), 4},
        {"motion JPEG", format(V4L2_PIX_FMT_MJPEG, 0, V4L2_QUANTIZATION_DEFAULT),
         jpeg(bgr, kWidth, kHeight), 10},
        {"BGR, padded rows", format(V4L2_PIX_FMT_BGR24, kWidth * 3 + 6, 0),
         packed(bgr, false, kWidth * 3 + 6), 0},
        {"RGB", format(V4L2_PIX_FMT_RGB24, kWidth * 3, 0), packed(bgr, true, kWidth * 3), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An encoder that failed shows up here and not as a refusal by the converter.
        ASSERT_FALSE(c.bytes.empty());
        CameraFrameConverter converter;
        ASSERT_TRUE(converter.prepare(c.format));
        std::vector<unsigned char> frame(bgr.size(), 0);
        ASSERT_TRUE(converter.convert(c.bytes.data(), c.bytes.size(), frame.data()));
        EXPECT_LE(largestError(bgr, frame), c.tolerance);

        // The 4-byte frame the stream converts into directly: the same colours, alpha 255.
        std::vector<unsigned char> wide(bgr.size() / 3 * 4, 0);
        ASSERT_TRUE(converter.convert(c.bytes.data(), c.bytes.size(), wide.data(),
                                      CameraFrameConverter::Layout::Bgra32));
        // ASSERT ends the test at the first wrong pixel; otherwise a bad conversion could print a
        // message for each of the 79860.
        for (std::size_t pixel = 0; pixel < bgr.size() / 3; ++pixel) {
            ASSERT_EQ(std::memcmp(&wide[pixel * 4], &frame[pixel * 3], 3), 0) << "pixel " << pixel;
            ASSERT_EQ(wide[pixel * 4 + 3], 255) << "pixel " << pixel;
        }
    }
}

// YUYV is turned left-right in the conversion, pixel for pixel what turning the converted frame
// gives; formats that cannot be turned on the way refuse to.
TEST(CameraFrameConverter, YuyvIsTurnedLeftRightInTheSamePass) {
    const std::vector<unsigned char> bgr = picture();
    const std::vector<unsigned char> bytes = yuyv(bgr, false, kWidth * 2 + 12);
    CameraFrameConverter converter;
    // The bytes are studio range but quantization is left at its default of 0. That does no harm,
    // since the turned frame is compared with the plain one and not with the picture.
    ASSERT_TRUE(converter.prepare(format(V4L2_PIX_FMT_YUYV, kWidth * 2 + 12, 0)));
    ASSERT_TRUE(converter.canTurn());
    for (const auto layout :
         {CameraFrameConverter::Layout::Bgr24, CameraFrameConverter::Layout::Bgra32}) {
        // The layout's enum value doubles as its bytes per pixel, which sizes the frames and the
        // comparison below.
        const std::size_t pixelBytes = static_cast<std::size_t>(layout);
        std::vector<unsigned char> plain(bgr.size() / 3 * pixelBytes);
        std::vector<unsigned char> turned(plain.size());
        ASSERT_TRUE(converter.convert(bytes.data(), bytes.size(), plain.data(), layout));
        ASSERT_TRUE(converter.convert(bytes.data(), bytes.size(), turned.data(), layout, true));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The row is the same on both sides, as turning leaves the bottom-up order alone;
                // within it x = 0 meets 329. Comparing single pixels also catches a turn that
                // swaps whole pairs but not the two lumas inside them.
                const std::size_t row = static_cast<std::size_t>(y) * kWidth;
                ASSERT_EQ(std::memcmp(&turned[(row + x) * pixelBytes],
                                      &plain[(row + kWidth - 1 - x) * pixelBytes], pixelBytes),
                          0)
                    << "layout " << pixelBytes << " at " << x << "," << y;
            }
    }

    std::vector<unsigned char> frame(bgr.size());
    const std::vector<unsigned char> picture = jpeg(bgr, kWidth, kHeight);
    // The converter that could turn YUYV is prepared again, so canTurn() has to follow the latest
    // format.
    ASSERT_TRUE(converter.prepare(format(V4L2_PIX_FMT_MJPEG, 0, 0)));
    EXPECT_FALSE(converter.canTurn());
    EXPECT_FALSE(converter.convert(picture.data(), picture.size(), frame.data(),
                                   CameraFrameConverter::Layout::Bgr24, true));
    // A width of 329 in rows of 660 bytes still converts, so prepare() accepts it and only the
    // turning is ruled out.
    v4l2_pix_format odd = format(V4L2_PIX_FMT_YUYV, kWidth * 2, 0);
    odd.width = kWidth - 1; // the last pair would be cut in two
    ASSERT_TRUE(converter.prepare(odd));
    EXPECT_FALSE(converter.canTurn());
}

TEST(CameraFrameConverter, BuffersWithoutAWholePictureAreRefused) {
    const std::vector<unsigned char> bgr = picture();
    // From here on this name hides the function picture(), so the raw picture has to be made
    // before it.
    const std::vector<unsigned char> picture = jpeg(bgr, kWidth, kHeight);
    // A valid JPEG of 328 x 242, refused for not having the prepared size.
    const std::vector<unsigned char> smaller = jpeg(bgr, kWidth - 2, kHeight);
    const std::vector<unsigned char> cut(picture.begin(), picture.begin() + picture.size() / 2);
    const std::vector<unsigned char> noise(4000, 0x55);
    // Stray bytes before the end marker, as some webcams send every picture: only a warning.
    std::vector<unsigned char> stray(picture.begin(), picture.end() - 2);
    // The two bytes dropped above are the end marker FF D9; it comes back after three zero bytes.
    stray.insert(stray.end(), {0x00, 0x00, 0x00, 0xFF, 0xD9});
    const struct {
        const char *name;
        // References, so the vectors above must outlive this table.
        const std::vector<unsigned char> &bytes;
        bool accepted;
    } jpegCases[] = {
        {"whole picture", picture, true}, {"stray bytes before the end marker", stray, true},
        {"cut short", cut, false},        {"another size", smaller, false},
        {"not a picture", noise, false},
    };
    CameraFrameConverter converter;
    ASSERT_TRUE(converter.prepare(format(V4L2_PIX_FMT_MJPEG, 0, 0)));
    std::vector<unsigned char> frame(bgr.size());
    for (const auto &c : jpegCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(converter.convert(c.bytes.data(), c.bytes.size(), frame.data()), c.accepted);
    }

    const std::vector<unsigned char> frameOfYuyv = yuyv(bgr, true, kWidth * 2);
    // Raw rows have an exact length to check: 660 * 242 = 159720 bytes are accepted, and one byte
    // fewer is refused.
    ASSERT_TRUE(converter.prepare(format(V4L2_PIX_FMT_YUYV, kWidth * 2, 0)));
    EXPECT_TRUE(converter.convert(frameOfYuyv.data(), frameOfYuyv.size(), frame.data()));
    EXPECT_FALSE(converter.convert(frameOfYuyv.data(), frameOfYuyv.size() - 1, frame.data()));
    EXPECT_FALSE(converter.convert(nullptr, frameOfYuyv.size(), frame.data()));
}

TEST(CameraFrameConverter, OtherFormatsAreLeftToTheFallback) {
    CameraFrameConverter converter;
    // The static question and prepare() have to agree, as a caller may ask either.
    for (const std::uint32_t other : {V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_H264}) {
        EXPECT_FALSE(CameraFrameConverter::converts(other));
        EXPECT_FALSE(converter.prepare(format(other, kWidth * 2, 0)));
    }
    v4l2_pix_format empty = format(V4L2_PIX_FMT_YUYV, 0, 0);
    // The width stays 330, so a height of zero must be enough for a refusal.
    empty.height = 0;
    EXPECT_FALSE(converter.prepare(empty));
}
