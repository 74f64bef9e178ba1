#pragma once
// Rendered glyphs of one font at the sizes in use, so a subtitle costs a table look-up per
// character once its glyphs have been drawn the first time.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_LibraryRec_ *FT_Library;
typedef struct FT_FaceRec_ *FT_Face;

namespace EM {

struct Glyph {
    int left = 0;                        // pen to first column
    int top = 0;                         // baseline to first row, upwards
    int width = 0;                       // columns of coverage
    int rows = 0;                        // rows of coverage
    int advance = 0;                     // pen movement in pixels
    std::vector<unsigned char> coverage; // rows x width, 0..255
};

class GlyphCache {
public:
    GlyphCache();
    ~GlyphCache();
    GlyphCache(const GlyphCache &) = delete;
    GlyphCache &operator=(const GlyphCache &) = delete;

    // Opens the font for a "font_file" value (see FontLocator). False when no font at all could
    // be opened; glyph() then returns null.
    bool setFont(const std::string &fontFile);
    // True once setFont was called, whatever it found.
    bool hasFont() const { return m_fontSet; }
    // Makes sure a font covering each of these characters is open.
    void prepare(const std::u32string &text);
    // Pixel height of the em square for the following calls.
    void setPixelSize(int pixels);
    int pixelSize() const { return m_pixelSize; }
    // Line metrics at the current size, in pixels.
    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; } // below the baseline, positive
    // The glyph at the current size, or null when no open font has the character. The pointer
    // stays valid until generation() changes.
    const Glyph *glyph(char32_t code);
    // Changes whenever earlier glyph pointers became invalid.
    unsigned generation() const { return m_generation; }

private:
    FT_Face openFace(const std::string &path, int faceIndex);
    void dropFace(FT_Face &face);
    void updateMetrics();
    void clear();

    FT_Library m_library = nullptr;
    FT_Face m_primary = nullptr;
    FT_Face m_fallback = nullptr;
    std::string m_fontFile;
    bool m_fontSet = false;
    int m_pixelSize = 0;
    int m_ascender = 0;
    int m_descender = 0;
    unsigned m_generation = 0;
    std::unordered_map<std::uint64_t, Glyph> m_glyphs;
};

} // namespace EM
