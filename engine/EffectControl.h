#pragma once
// The commands a page gives the effects: beauty levels, the colour filter, the prop, the
// mirror, the subtitle and the pendants. EffectState is the one real owner; page tests fake it.
// Every value returned is a copy.
#include "effects/BeautyLevels.h"
#include "effects/PendantDefinitions.h"
#include "effects/SubtitleSettings.h"
#include "engine/FrameSettings.h"

#include <QColor>

#include <string>
#include <vector>

class EffectControl {
public:
    virtual ~EffectControl() = default;

    virtual void setBeautyLevel(BeautyLevel level, int value) = 0;
    // -1 when the level is not set.
    virtual int beautyLevel(BeautyLevel level) const = 0;
    // An empty name is "no filter chosen", as the settings file stores it.
    virtual void setFilter(const std::string &name) = 0;
    // Takes the filter away when it is the chosen one.
    virtual void removeFilter(const std::string &name) = 0;
    // Empty: no filter chosen; otherwise the chosen one.
    virtual std::vector<std::string> filters() const = 0;
    virtual void setProp(int index) = 0;
    virtual int prop() const = 0;
    virtual void setMirror(const MirrorFlags &flags) = 0;
    virtual MirrorFlags mirror() const = 0;

    virtual SubtitleSettings subtitle() const = 0;
    virtual bool subtitleOn() const = 0;
    // Shows or hides the subtitle filter.
    virtual void setSubtitleOn(bool on) = 0;
    virtual void setSubtitleFont(int index) = 0;
    virtual void setSubtitleSize(int index) = 0;
    virtual void setSubtitleMotion(int index) = 0;
    virtual void setSubtitlePosition(int index) = 0;
    // The band's alpha is part of both colour values, so both are written again.
    virtual void setSubtitleAlpha(int index) = 0;
    virtual void setSubtitleColour(const QColor &colour) = 0;
    virtual void setSubtitleBackColour(const QColor &colour) = 0;
    // UTF-8; cut at a character boundary to what the subtitle holds.
    virtual void setSubtitleText(const std::string &text) = 0;

    // A pendant's definition for one output size (positions in thousandths of the output).
    virtual PendantDefinitions::Definition pendantDefinition(int kind, bool high) const = 0;
    // Shows the pendant on the output, at its place for that output size.
    virtual void showPendant(int kind, bool high) = 0;
    virtual void hidePendant(int kind) = 0;
    // Moves the pendant in the definition of one output size; a shown pendant moves on air.
    virtual void movePendant(int kind, bool high, int posX, int posY) = 0;
    // The pendants on air (the last run's come back at start), in the order they were shown.
    virtual std::vector<int> pendantsOnAir() const = 0;
};
