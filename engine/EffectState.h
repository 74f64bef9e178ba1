#pragma once
// What is drawn into the camera picture: beauty levels, the colour filter, the prop, the
// mirror, the subtitle and the pendants. One object, one lock. Pages change it through its
// EffectControl commands; the loops read a snapshot once per frame. Changes that live in the
// capture object's filter chain (mirror, subtitle, pendants) are sent there as commands in the
// order they were made.
#include "capture/EffectCommands.h"
#include "effects/BeautyLevels.h"
#include "effects/PendantDefinitions.h"
#include "effects/SubtitleSettings.h"
#include "engine/EffectControl.h"
#include "engine/FrameSettings.h"

#include <QColor>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class EffectState : public EffectControl {
public:
    using EffectSink = std::function<int(EffectCommand)>;
    using OverlaySink = std::function<int(OverlayCommand)>;
    // Called after every change, on the thread that made it.
    using ChangeHandler = std::function<void()>;

    EffectState();
    void setSinks(EffectSink effects, OverlaySink overlays);
    void setChangeHandler(ChangeHandler handler);

    EffectSnapshot snapshot() const;

    // --- beauty and filter --------------------------------------------------------------------
    void setBeautyLevel(BeautyLevel level, int value) override;
    // -1 when the level is not set.
    int beautyLevel(BeautyLevel level) const override;
    void clearBeautyLevel(BeautyLevel level);
    // An empty name is "no filter chosen", as the settings file stores it.
    void setFilter(const std::string &name) override;
    // Takes the filter away when it is the chosen one.
    void removeFilter(const std::string &name) override;
    // The chosen filter, "" when none.
    std::string filter() const;
    bool hasFilter() const;
    std::vector<std::string> filters() const override;

    void setProp(int index) override;
    int prop() const override;
    void setMirror(const MirrorFlags &flags) override;
    MirrorFlags mirror() const override;

    // --- subtitle -----------------------------------------------------------------------------
    SubtitleSettings subtitle() const override;
    bool subtitleOn() const override;
    // Shows or hides the subtitle filter.
    void setSubtitleOn(bool on) override;
    void setSubtitleFont(int index) override;
    void setSubtitleSize(int index) override;
    void setSubtitleMotion(int index) override;
    void setSubtitlePosition(int index) override;
    // The band's alpha is part of both colour values, so both are written again.
    void setSubtitleAlpha(int index) override;
    void setSubtitleColour(const QColor &colour) override;
    void setSubtitleBackColour(const QColor &colour) override;
    void setSubtitleText(const std::string &text) override;
    // One number of the subtitle as the settings file keeps it (unchecked, as stored); the
    // filter's parameters follow.
    void restoreSubtitleValue(int SubtitleSettings::*member, int value);

    // --- pendants -----------------------------------------------------------------------------
    PendantDefinitions::Definition pendantDefinition(int kind, bool high) const override;
    // Shows the pendant with its definition for the output size.
    void showPendant(int kind, bool high) override;
    void hidePendant(int kind) override;
    // Moves the pendant in the definition of one output size; a shown pendant moves on air.
    void movePendant(int kind, bool high, int posX, int posY) override;
    // The pendants on air, in the order they were shown.
    std::vector<int> pendantsOnAir() const override;
    // The places moved away from the built-in ones, as the settings file keeps them.
    std::string movedPendantPlaces() const;

private:
    void changeSubtitle(const std::function<void(SubtitleSettings &)> &edit);
    void changed();

    mutable std::mutex m_lock; // guards everything below
    EffectSink m_effects;
    OverlaySink m_overlays;
    ChangeHandler m_onChange;
    std::shared_ptr<const std::map<std::string, int>> m_levels;
    std::shared_ptr<const std::vector<std::string>> m_filters;
    int m_prop = 0;
    int m_propVariant = -1;
    MirrorFlags m_mirror;
    bool m_subtitleOn = false;
    std::shared_ptr<const SubtitleSettings> m_subtitle;
    std::shared_ptr<const PendantDefinitions> m_pendants;
    std::set<int> m_shownPendants;
    std::vector<int> m_pendantOrder; // the same pendants in the order they were shown
};
