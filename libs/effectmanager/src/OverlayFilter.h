#pragma once
// An animated picture sequence blended over the frame at a position given in thousandths.
#include "EffectManager.h"
#include "PictureSequence.h"

#include <cstdint>
#include <memory>
#include <string>

namespace EM {

class OverlayFilter : public IFilter {
public:
    explicit OverlayFilter(const ParamMap &params);
    bool SetParam(const ParamMap &params) override;
    const char *Type() const override { return "OverlayFilter"; }
    void Draw(EffectImage &image) override;

    // Index of the frame shown at this many milliseconds after the first one, for a sequence
    // of count frames.
    static std::size_t frameAt(std::uint32_t elapsedMs, std::size_t count, int fps, bool loop,
                               int delayMs);
    // Blocks until every picture has been tried; for callers that need the frames at once.
    void waitForPictures();

private:
    std::string m_pictures;
    std::unique_ptr<PictureSequence> m_sequence;
    int m_fps = 10;
    bool m_loop = true;
    int m_delay = 0;
    int m_posX = 0;
    int m_posY = 0;
    bool m_started = false;
    std::uint32_t m_start = 0;
};

} // namespace EM
