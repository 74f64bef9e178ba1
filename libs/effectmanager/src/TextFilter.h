#pragma once
// One line of text on an optional band, standing or scrolling sideways.
#include "EffectManager.h"
#include "GlyphCache.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EM {

class TextFilter : public IFilter {
public:
    explicit TextFilter(const ParamMap &params);
    bool SetParam(const ParamMap &params) override;
    const char *Type() const override { return "TextFilter"; }
    void Draw(EffectImage &image) override;

private:
    void layOut(int pixelSize);
    int scrollX(const EffectImage &image, int textWidth, int margin);
    std::uint32_t textColour(std::uint32_t timestamp) const;
    void fillBand(EffectImage &image, int top, int height) const;
    void drawRun(EffectImage &image, int penX, int baseline, std::uint32_t colour) const;

    // Parameters.
    std::u32string m_text;
    std::string m_fontFile;
    int m_fontPoints = 24;
    int m_posX = 0;
    int m_posY = 950;
    std::uint32_t m_colour = 0xFFFFFFFFu;
    std::uint32_t m_backColour = 0x0000007Fu;
    bool m_showBack = true;
    bool m_scroll = false;
    int m_speed = 0;
    bool m_randomColour = false;

    // Drawing state.
    GlyphCache m_glyphs;
    std::vector<const Glyph *> m_run; // glyphs of m_text at m_runSize
    int m_runSize = 0;
    unsigned m_runGeneration = 0;
    bool m_runStale = true;
    int m_runWidth = 0;
    bool m_timed = false;
    std::uint32_t m_lastTimestamp = 0;
    double m_travel = 0.0; // scrolled distance in pixels, kept within one period
};

} // namespace EM
