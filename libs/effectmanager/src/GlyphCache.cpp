/*
 * Renders single characters through FreeType and keeps the coverage bitmaps in a map keyed by
 * pixel size and character. A font is set first, then prepare opens a second face if the text
 * needs one, and glyph looks in the primary face before the fallback. Sizes can change freely
 * because the key holds the size, but not the font, so a new font empties the map. Emptying it
 * raises the generation number, which tells callers that their glyph pointers are gone.
 */
#include "GlyphCache.h"

#include "FontLocator.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

namespace EM {

namespace {

// Enough for several sizes of a long subtitle; past it the cache starts over.
constexpr std::size_t kMaxGlyphs = 4096;

// FreeType gives these values in 1/64 pixel, so adding 32 before the shift rounds to nearest: 100
// becomes 132 >> 6 = 2.
int roundedPixels(FT_Pos value) {
    return static_cast<int>((value + 32) >> 6);
}

} // namespace

GlyphCache::GlyphCache() {
    if (FT_Init_FreeType(&m_library) != 0)
        m_library = nullptr;
}

GlyphCache::~GlyphCache() {
    // Faces go before the library, since FT_Done_FreeType would release the ones still open
    // itself.
    dropFace(m_primary);
    dropFace(m_fallback);
    if (m_library != nullptr)
        FT_Done_FreeType(m_library);
}

FT_Face GlyphCache::openFace(const std::string &path, int faceIndex) {
    if (m_library == nullptr || path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(m_library, path.c_str(), faceIndex, &face) != 0)
        return nullptr;
    // Lookups pass Unicode values and sizes are arbitrary, so a face without a Unicode map or with
    // fixed bitmap sizes only is refused.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

void GlyphCache::dropFace(FT_Face &face) {
    if (face != nullptr)
        FT_Done_Face(face);
    face = nullptr;
}

void GlyphCache::clear() {
    m_glyphs.clear();
    ++m_generation;
}

bool GlyphCache::setFont(const std::string &fontFile) {
    if (m_fontSet && fontFile == m_fontFile)
        return m_primary != nullptr;
    m_fontSet = true;
    // Stored before the outcome is known, so repeating a name that failed returns false at once
    // without another search.
    m_fontFile = fontFile;
    dropFace(m_primary);
    clear();
    const FontChoice choice = FontLocator::resolve(fontFile);
    m_primary = openFace(choice.path, choice.faceIndex);
    if (m_primary == nullptr) {
        // A file that exists but is no font: fall back as for a missing one.
        const FontChoice other = FontLocator::fallback();
        m_primary = openFace(other.path, other.faceIndex);
    }
    setPixelSize(m_pixelSize > 0 ? m_pixelSize : 32);
    return m_primary != nullptr;
}

void GlyphCache::prepare(const std::u32string &text) {
    if (m_primary == nullptr || m_fallback != nullptr)
        return;
    const bool missing = std::any_of(text.begin(), text.end(), [this](char32_t code) {
        return code >= 0x20 && FT_Get_Char_Index(m_primary, code) == 0;
    });
    if (!missing)
        return;
    const FontChoice other = FontLocator::fallback();
    m_fallback = openFace(other.path, other.faceIndex);
    // The new face has no size yet; this sets it and takes its line metrics into account.
    setPixelSize(m_pixelSize);
}

void GlyphCache::setPixelSize(int pixels) {
    m_pixelSize = std::max(1, pixels);
    for (FT_Face face : {m_primary, m_fallback}) {
        if (face != nullptr)
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(m_pixelSize));
    }
    updateMetrics();
}

void GlyphCache::updateMetrics() {
    m_ascender = 0;
    m_descender = 0;
    for (FT_Face face : {m_primary, m_fallback}) {
        if (face == nullptr)
            continue;
        // The larger value of the two faces counts, so lines have room for characters from either.
        // FreeType's descender is negative below the baseline, hence the sign change.
        m_ascender = std::max(m_ascender, roundedPixels(face->size->metrics.ascender));
        m_descender = std::max(m_descender, -roundedPixels(face->size->metrics.descender));
    }
    if (m_ascender <= 0)
        m_ascender = m_pixelSize;
}

const Glyph *GlyphCache::glyph(char32_t code) {
    // Size in the upper half, character in the lower: 'A' at 32 pixels gives 0x2000000041.
    const std::uint64_t key = (static_cast<std::uint64_t>(m_pixelSize) << 32) | code;
    auto found = m_glyphs.find(key);
    if (found != m_glyphs.end())
        return &found->second;
    FT_Face face = nullptr;
    FT_UInt index = 0;
    for (FT_Face candidate : {m_primary, m_fallback}) {
        if (candidate == nullptr)
            continue;
        index = FT_Get_Char_Index(candidate, code);
        if (index != 0) {
            face = candidate;
            break;
        }
    }
    // Emptied before the insertion, so the pointer returned below stays good while earlier ones
    // become invalid.
    if (m_glyphs.size() >= kMaxGlyphs)
        clear();
    if (face == nullptr) {
        // A space without a glyph still moves the pen; anything else is left out.
        if (code != U' ')
            return nullptr;
        Glyph blank;
        blank.advance = std::max(1, m_pixelSize / 3);
        return &m_glyphs.emplace(key, std::move(blank)).first->second;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return nullptr;
    // The slot belongs to the face and is overwritten by its next load, so everything needed is
    // copied out.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    Glyph glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = roundedPixels(slot->advance.x);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr) {
        glyph.width = static_cast<int>(bitmap.width);
        glyph.rows = static_cast<int>(bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
        // Rows are copied singly because pitch may exceed the width; coverage itself has no
        // padding.
        for (int y = 0; y < glyph.rows; ++y)
            std::memcpy(glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width,
                        bitmap.buffer + static_cast<long>(y) * bitmap.pitch, glyph.width);
    }
    return &m_glyphs.emplace(key, std::move(glyph)).first->second;
}

} // namespace EM
