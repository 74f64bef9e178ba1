/*
 * Turns rows of the supported SPA video formats into four bytes per pixel, blue first. One table,
 * kLayouts, drives everything: the list offered to the stream, the lookups by format and the
 * channel positions used by convertRow(). A new layout that fits one of the two packings therefore
 * needs just a new row there.
 */
#include "capture/ScreenPixelConverter.h"

#include <spa/param/video/raw.h>

#include <cstring>

namespace {

// Where each channel sits: byte offsets for 8-bit layouts, bit shifts inside one little-endian
// 32-bit word for 10-bit layouts.
enum class Packing { Bytes, TenBits };

// For Bytes, blue, green and red are byte offsets inside a pixel; for TenBits they are the lowest
// bit of each channel in the 32-bit word.
struct Layout {
    std::uint32_t format;
    const char *name;
    int bytes;
    Packing packing;
    int blue, green, red;
};

// The order matters, as formats() hands it out as the order of preference. Names list bytes in
// memory order, so xRGB has blue at byte 3. In the 10-bit words the name runs from the high bits
// down: RGBx_102LE keeps two padding bits at the bottom, hence blue at 2, green at 12 and red at
// 22.
constexpr Layout kLayouts[] = {
    {SPA_VIDEO_FORMAT_BGRx, "BGRx", 4, Packing::Bytes, 0, 1, 2},
    {SPA_VIDEO_FORMAT_BGRA, "BGRA", 4, Packing::Bytes, 0, 1, 2},
    {SPA_VIDEO_FORMAT_RGBx, "RGBx", 4, Packing::Bytes, 2, 1, 0},
    {SPA_VIDEO_FORMAT_RGBA, "RGBA", 4, Packing::Bytes, 2, 1, 0},
    {SPA_VIDEO_FORMAT_xRGB, "xRGB", 4, Packing::Bytes, 3, 2, 1},
    {SPA_VIDEO_FORMAT_ARGB, "ARGB", 4, Packing::Bytes, 3, 2, 1},
    {SPA_VIDEO_FORMAT_xBGR, "xBGR", 4, Packing::Bytes, 1, 2, 3},
    {SPA_VIDEO_FORMAT_ABGR, "ABGR", 4, Packing::Bytes, 1, 2, 3},
    {SPA_VIDEO_FORMAT_BGR, "BGR", 3, Packing::Bytes, 0, 1, 2},
    {SPA_VIDEO_FORMAT_RGB, "RGB", 3, Packing::Bytes, 2, 1, 0},
    {SPA_VIDEO_FORMAT_xRGB_210LE, "xRGB_210LE", 4, Packing::TenBits, 0, 10, 20},
    {SPA_VIDEO_FORMAT_ARGB_210LE, "ARGB_210LE", 4, Packing::TenBits, 0, 10, 20},
    {SPA_VIDEO_FORMAT_xBGR_210LE, "xBGR_210LE", 4, Packing::TenBits, 20, 10, 0},
    {SPA_VIDEO_FORMAT_ABGR_210LE, "ABGR_210LE", 4, Packing::TenBits, 20, 10, 0},
    {SPA_VIDEO_FORMAT_RGBx_102LE, "RGBx_102LE", 4, Packing::TenBits, 2, 12, 22},
    {SPA_VIDEO_FORMAT_RGBA_102LE, "RGBA_102LE", 4, Packing::TenBits, 2, 12, 22},
    {SPA_VIDEO_FORMAT_BGRx_102LE, "BGRx_102LE", 4, Packing::TenBits, 22, 12, 2},
    {SPA_VIDEO_FORMAT_BGRA_102LE, "BGRA_102LE", 4, Packing::TenBits, 22, 12, 2},
};

const Layout *layoutOf(std::uint32_t format) {
    for (const Layout &layout : kLayouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

} // namespace

const std::vector<std::uint32_t> &ScreenPixelConverter::formats() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::uint32_t> all = [] {
        std::vector<std::uint32_t> list;
        for (const Layout &layout : kLayouts)
            list.push_back(layout.format);
        return list;
    }();
    return all;
}

bool ScreenPixelConverter::supports(std::uint32_t format) {
    return layoutOf(format) != nullptr;
}

int ScreenPixelConverter::bytesPerPixel(std::uint32_t format) {
    const Layout *layout = layoutOf(format);
    return layout ? layout->bytes : 0;
}

const char *ScreenPixelConverter::name(std::uint32_t format) {
    const Layout *layout = layoutOf(format);
    return layout ? layout->name : "unknown";
}

// The caller provides width times bytesPerPixel() bytes at in and width times 4 at out. An
// unsupported format leaves out untouched.
void ScreenPixelConverter::convertRow(std::uint32_t format, const unsigned char *in,
                                      unsigned char *out, int width) {
    const Layout *layout = layoutOf(format);
    if (layout == nullptr)
        return;
    if (layout->format == SPA_VIDEO_FORMAT_BGRx || layout->format == SPA_VIDEO_FORMAT_BGRA) {
        std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
        return;
    }
    if (layout->packing == Packing::Bytes) {
        // An RGB pixel 10, 20, 30 comes out as 30, 20, 10, 255; the input advances by 3 or 4
        // bytes, the output by 4.
        for (int x = 0; x < width; ++x, in += layout->bytes, out += 4) {
            out[0] = in[layout->blue];
            out[1] = in[layout->green];
            out[2] = in[layout->red];
            out[3] = 255;
        }
        return;
    }
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        // Put together byte by byte, so neither the host's byte order nor the row's alignment
        // matters.
        const std::uint32_t word = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 |
                                   std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
        // The top eight of each channel's ten bits.
        out[0] = static_cast<unsigned char>((word >> layout->blue & 0x3ff) >> 2);
        // The shift binds tighter than the mask, so the channel is moved down, cut to ten bits and
        // then reduced: 1023 becomes 255, 512 becomes 128.
        out[1] = static_cast<unsigned char>((word >> layout->green & 0x3ff) >> 2);
        out[2] = static_cast<unsigned char>((word >> layout->red & 0x3ff) >> 2);
        out[3] = 255;
    }
}
