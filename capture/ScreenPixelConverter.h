#pragma once
// The pixel layouts desktops send a screen in over shared memory, and how a row of each becomes
// blue, green, red and a padding byte per pixel.
//
// Which layout arrives depends on the desktop and its renderer: GNOME sends BGRx (BGRA for
// windows with alpha); KDE the 8-bit orders of its render buffer, also packed 24-bit RGB and
// BGR; wlroots desktops whatever order the compositor's screen copy has, 10 bits a channel
// included when the output renders in 10 bits. Offering them all keeps the stream from ending
// unnegotiated (a black feed) on any of them.
#include <cstdint>
#include <vector>

class ScreenPixelConverter {
public:
    // SPA video formats in the order the reader prefers them (the first needs no conversion).
    static const std::vector<std::uint32_t> &formats();
    static bool supports(std::uint32_t format);
    // Bytes one pixel takes in the source; 0 for an unsupported format.
    static int bytesPerPixel(std::uint32_t format);
    // The format's short name ("BGRx", "xRGB_210LE"), for the log.
    static const char *name(std::uint32_t format);
    // Converts `width` pixels of `format` at `in` into blue, green, red, 255 at `out`.
    static void convertRow(std::uint32_t format, const unsigned char *in, unsigned char *out,
                           int width);
};
