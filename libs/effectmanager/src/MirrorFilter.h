#pragma once
// Left-right, top-bottom and symmetric double mirroring of the whole frame.
#include "EffectManager.h"

#include <vector>

namespace EM {

class MirrorFilter : public IFilter {
public:
    explicit MirrorFilter(const ParamMap &params);
    bool SetParam(const ParamMap &params) override;
    const char *Type() const override { return "MirrorFilter"; }
    void Draw(EffectImage &image) override;

    // True when the filter's first step is the left-right turn (no doubling before it), so a
    // frame written turned already needs only the rest (drawAfterLeftRightTurn).
    bool startsWithLeftRightTurn() const { return m_hflip && !m_doubleSide; }
    void drawAfterLeftRightTurn(EffectImage &image);
    // Turns the whole frame left-right.
    void turnLeftRight(EffectImage &image);

private:
    void turnTopBottom(EffectImage &image);

    bool m_hflip = false;
    bool m_vflip = false;
    bool m_doubleSide = false;
    std::vector<unsigned char> m_row; // one row, kept between frames
};

} // namespace EM
