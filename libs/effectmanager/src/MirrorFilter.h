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

private:
    bool m_hflip = false;
    bool m_vflip = false;
    bool m_doubleSide = false;
    std::vector<unsigned char> m_row; // one row, kept between frames
};

} // namespace EM
