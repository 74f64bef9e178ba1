/*
 * Draws one line of text over a picture, with an optional blended band behind it. SetParam stores
 * the settings and marks the glyph run stale; Draw then works out the pixel size, rebuilds the run
 * if needed, places it, and blends first the band and then the glyphs into the picture's rows. The
 * run holds pointers into the glyph cache, so it may be used only while the cache's generation is
 * the one it was laid out with. Scrolling carries its distance and last timestamp from one Draw to
 * the next.
 */
#include "TextFilter.h"

#include "FrameRows.h"
#include "ParamText.h"

#include <algorithm>
#include <cmath>

namespace EM {

namespace {

// Longer texts than this are cut; a subtitle is one line.
constexpr std::size_t kMaxCharacters = 1024;
// A time step longer than this is a pause or a clock jump, not motion.
constexpr std::uint32_t kMaxStepMs = 5000;

// Exact at both ends: alpha 0 returns under and 255 returns over. In between, under 100, over 200
// and alpha 128 give 38428, then (38428 + 150) >> 8 = 150.
inline unsigned blend(unsigned under, unsigned over, unsigned alpha) {
    // under + (over - under) * alpha / 255, rounded, without a division.
    const unsigned value = under * (255 - alpha) + over * alpha + 128;
    return (value + (value >> 8)) >> 8;
}

inline unsigned channel(std::uint32_t colour, int shift) {
    return (colour >> shift) & 0xFF;
}

// A fully saturated colour of the given hue (0..359) as 0xBBGGRR00.
std::uint32_t hueColour(unsigned hue) {
    // Within each sixth of the wheel one channel is full, one is zero and one ramps. Hue 90 is
    // sector 1 with rise 127 and fall 128, so red is 128 and green 255. The low byte stays zero
    // for the caller's alpha.
    const unsigned sector = hue / 60;
    const unsigned rise = (hue % 60) * 255 / 60;
    const unsigned fall = 255 - rise;
    unsigned r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = 255, g = rise;
        break;
    case 1:
        r = fall, g = 255;
        break;
    case 2:
        g = 255, b = rise;
        break;
    case 3:
        g = fall, b = 255;
        break;
    case 4:
        r = rise, b = 255;
        break;
    default:
        r = 255, b = fall;
        break;
    }
    return (b << 24) | (g << 16) | (r << 8);
}

} // namespace

TextFilter::TextFilter(const ParamMap &params) {
    // Without a font file the fallback font is used.
    if (params.find("font_file") == params.end())
        m_glyphs.setFont(m_fontFile);
    SetParam(params);
}

// Can be called again with only some keys: text and font keep their values when absent, and the
// other readers are handed the current value to fall back on.
bool TextFilter::SetParam(const ParamMap &params) {
    auto text = params.find("text");
    if (text != params.end()) {
        m_text = ParamText::decodeUtf8(text->second);
        if (m_text.size() > kMaxCharacters)
            m_text.resize(kMaxCharacters);
        // Line breaks and tabs would draw as boxes; a subtitle is one line.
        for (char32_t &code : m_text) {
            if (code < 0x20)
                code = U' ';
        }
        m_runStale = true;
    }
    auto font = params.find("font_file");
    // Naming the same font again does nothing once one is loaded, so repeated calls keep the
    // laid-out run.
    if (font != params.end() && (font->second != m_fontFile || !m_glyphs.hasFont())) {
        m_fontFile = font->second;
        m_glyphs.setFont(m_fontFile);
        m_runStale = true;
    }
    // Comes after the text and font changes so that it works with the new values of both.
    m_glyphs.prepare(m_text);
    m_fontPoints = ParamText::integer(params, "font_size", m_fontPoints, 1, 1000);
    m_posX = ParamText::integer(params, "pos_x", m_posX, -1000000, 1000000);
    m_posY = ParamText::integer(params, "pos_y", m_posY, -1000000, 1000000);
    m_colour = ParamText::colour(params, "color", m_colour);
    m_backColour = ParamText::colour(params, "back_color", m_backColour);
    m_showBack = ParamText::flag(params, "showback", m_showBack);
    m_scroll = ParamText::flag(params, "scroll", m_scroll);
    m_speed = ParamText::integer(params, "speed", m_speed, -100000, 100000);
    m_randomColour = ParamText::flag(params, "random_color", m_randomColour);
    return true;
}

// Turns the text into glyph pointers and their summed advance. Characters without a glyph are
// dropped and take up no width.
void TextFilter::layOut(int pixelSize) {
    m_glyphs.setPixelSize(pixelSize);
    // Glyphs rendered here can push older ones out of the cache; one more pass then finds them all.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An unchanged generation after the loop means that nothing was pushed out while the
        // pointers were gathered, so the first ones still hold.
        const unsigned generation = m_glyphs.generation();
        m_run.clear();
        m_runWidth = 0;
        for (char32_t code : m_text) {
            const Glyph *glyph = m_glyphs.glyph(code);
            if (glyph == nullptr)
                continue;
            m_run.push_back(glyph);
            m_runWidth += glyph->advance;
        }
        if (generation == m_glyphs.generation())
            break;
    }
    // Draw compares these with the current size and generation to decide whether the run can be
    // used again.
    m_runSize = pixelSize;
    m_runGeneration = m_glyphs.generation();
    m_runStale = false;
}

void TextFilter::Draw(EffectImage &image) {
    // Points at 96 dpi on a 640-pixel-wide picture; wider pictures get proportionally larger text.
    const long long scaled =
        (static_cast<long long>(m_fontPoints) * 4 * image.width + 3 * 320) / (3 * 640);
    // The default 24 points give 32 pixels on a 640-wide picture and 64 on a 1280-wide one, before
    // the limit to the picture's height.
    const int pixelSize = static_cast<int>(std::clamp<long long>(scaled, 4, image.height));
    if (m_runStale || pixelSize != m_runSize || m_runGeneration != m_glyphs.generation())
        layOut(pixelSize);

    const int margin = std::max(2, pixelSize / 4);
    const int bandHeight =
        std::min(image.height, m_glyphs.ascender() + m_glyphs.descender() + 2 * margin);
    // The position is in thousandths of the height. 950 on 480 rows asks for row 456, and a band
    // of 40 rows is then moved up to 440 so that it fits whole.
    const long long wantedTop = static_cast<long long>(m_posY) * image.height / 1000;
    const int top =
        static_cast<int>(std::clamp<long long>(wantedTop, 0, image.height - bandHeight));

    const bool moving = m_scroll && m_speed != 0;
    const int penX = moving ? scrollX(image, m_runWidth, margin)
                            : static_cast<int>(std::clamp<long long>(
                                  static_cast<long long>(m_posX) * image.width / 1000 + margin,
                                  -image.width, image.width));
    // Forgets the clock while the text stands still, so that the standing time is not added as one
    // jump when scrolling resumes.
    if (!moving)
        m_timed = false;

    if (m_showBack)
        fillBand(image, top, bandHeight);
    if (!m_run.empty())
        drawRun(image, penX, top + margin + m_glyphs.ascender(), textColour(image.timestamp));
}

// The text enters at one edge, crosses the picture and leaves at the other, then starts again.
int TextFilter::scrollX(const EffectImage &image, int textWidth, int margin) {
    const double period = static_cast<double>(image.width) + textWidth;
    if (m_timed) {
        // Unsigned subtraction stays right when the timestamp wraps past its maximum. A small step
        // backwards becomes a huge value and is dropped by the limit below.
        const std::uint32_t step = image.timestamp - m_lastTimestamp;
        if (step <= kMaxStepMs)
            m_travel += m_speed * static_cast<double>(step) / 1000.0;
    }
    m_timed = true;
    m_lastTimestamp = image.timestamp;
    // fmod keeps the sign of its first argument, so a negative speed needs the period added back:
    // with a period of 840, -10 becomes 830.
    m_travel = std::fmod(m_travel, period);
    if (m_travel < 0)
        m_travel += period;
    // A 200-pixel text on a 640-pixel picture runs from -200, just outside the left edge, to 639.
    // A positive speed moves it right.
    return static_cast<int>(std::floor(m_travel)) - textWidth;
}

std::uint32_t TextFilter::textColour(std::uint32_t timestamp) const {
    if (!m_randomColour)
        return m_colour;
    // A new hue every second, spread around the colour wheel by a multiplicative hash.
    const std::uint32_t second = timestamp / 1000;
    // The product wraps at 32 bits on purpose, and its upper half picks the hue. Second 1 gives
    // 40503, which is hue 183.
    const unsigned hue = static_cast<unsigned>((second * 2654435761u) >> 16) % 360;
    return hueColour(hue) | (m_colour & 0xFF);
}

void TextFilter::fillBand(EffectImage &image, int top, int height) const {
    const unsigned alpha = channel(m_backColour, 0);
    if (alpha == 0)
        return;
    const unsigned b = channel(m_backColour, 24);
    const unsigned g = channel(m_backColour, 16);
    const unsigned r = channel(m_backColour, 8);
    // With one colour and one alpha for the whole band, every result is a table look-up.
    unsigned char blendB[256], blendG[256], blendR[256];
    for (unsigned under = 0; under < 256; ++under) {
        blendB[under] = static_cast<unsigned char>(blend(under, b, alpha));
        blendG[under] = static_cast<unsigned char>(blend(under, g, alpha));
        blendR[under] = static_cast<unsigned char>(blend(under, r, alpha));
    }
    // Only the first three bytes of a pixel are written; a wider step passes over the rest.
    const int step = pixelBytes(image);
    for (int y = top; y < top + height; ++y) {
        unsigned char *pixel = uprightRow(image, y);
        unsigned char *end = pixel + static_cast<std::size_t>(image.width) * step;
        if (alpha == 255) {
            for (; pixel < end; pixel += step) {
                pixel[0] = static_cast<unsigned char>(b);
                pixel[1] = static_cast<unsigned char>(g);
                pixel[2] = static_cast<unsigned char>(r);
            }
            continue;
        }
        for (; pixel < end; pixel += step) {
            pixel[0] = blendB[pixel[0]];
            pixel[1] = blendG[pixel[1]];
            pixel[2] = blendR[pixel[2]];
        }
    }
}

void TextFilter::drawRun(EffectImage &image, int penX, int baseline, std::uint32_t colour) const {
    const unsigned alpha = channel(colour, 0);
    if (alpha == 0)
        return;
    const unsigned b = channel(colour, 24);
    const unsigned g = channel(colour, 16);
    const unsigned r = channel(colour, 8);
    const int step = pixelBytes(image);
    int pen = penX;
    for (const Glyph *glyph : m_run) {
        const int left = pen + glyph->left;
        // The pen moves on before the skip below, so glyphs without rows, and those outside the
        // picture, still take their width.
        pen += glyph->advance;
        if (left >= image.width || left + glyph->width <= 0 || glyph->rows == 0)
            continue;
        // Clips to the picture's sides: a 12-wide glyph at -5 starts at column 5, and one at 635
        // of 640 stops after 5 columns.
        const int firstColumn = std::max(0, -left);
        const int lastColumn = std::min(glyph->width, image.width - left);
        const int top = baseline - glyph->top;
        // A glyph reaching above the picture starts at its first visible row: top -3 starts at row
        // 3.
        for (int row = std::max(0, -top); row < glyph->rows && top + row < image.height; ++row) {
            const unsigned char *coverage =
                glyph->coverage.data() + static_cast<std::size_t>(row) * glyph->width;
            unsigned char *pixel = uprightRow(image, top + row) + (left + firstColumn) * step;
            for (int column = firstColumn; column < lastColumn; ++column, pixel += step) {
                const unsigned cover = coverage[column];
                if (cover == 0)
                    continue;
                // The glyph's coverage is scaled by the text's alpha, rounded: 128 at alpha 127
                // gives 64.
                const unsigned weight = alpha == 255 ? cover : (cover * alpha + 127) / 255;
                pixel[0] = static_cast<unsigned char>(blend(pixel[0], b, weight));
                pixel[1] = static_cast<unsigned char>(blend(pixel[1], g, weight));
                pixel[2] = static_cast<unsigned char>(blend(pixel[2], r, weight));
            }
        }
    }
}

} // namespace EM
