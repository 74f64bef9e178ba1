#pragma once
// Small value types shared by the engine, its loops and the session: the output geometry, the
// effect parameters' command words and the state one frame is drawn with.
#include "effects/PendantDefinitions.h"
#include "effects/SubtitleSettings.h"
#include "engine/SourceRoles.h"

#include <QSize>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The two output sizes. Only exactly 1280 x 720 selects the large path; any other chosen size
// is processed as 640 x 480.
struct OutputGeometry {
    static constexpr int kSmallWidth = 640;
    static constexpr int kSmallHeight = 480;
    static constexpr int kLargeWidth = 1280;
    static constexpr int kLargeHeight = 720;

    int width = kSmallWidth;
    int height = kSmallHeight;

    static bool isLarge(int width, int height) {
        return width == kLargeWidth && height == kLargeHeight;
    }
    static OutputGeometry forChosenSize(int width, int height) {
        OutputGeometry geometry;
        if (isLarge(width, height)) {
            geometry.width = kLargeWidth;
            geometry.height = kLargeHeight;
        }
        return geometry;
    }
    static OutputGeometry large() { return forChosenSize(kLargeWidth, kLargeHeight); }
    bool high() const { return width == kLargeWidth; }
    std::size_t frameBytes() const { return static_cast<std::size_t>(width) * height * 4; }
};

// The camera picture's mirroring; all false means no mirror filter in the chain.
struct MirrorFlags {
    bool dside = false; // both ways
    bool hflip = false; // left-right
    bool vflip = false; // top-bottom
    bool any() const { return dside || hflip || vflip; }
    bool operator==(const MirrorFlags &o) const {
        return dside == o.dside && hflip == o.hflip && vflip == o.vflip;
    }
    bool operator!=(const MirrorFlags &o) const { return !(*this == o); }
};

// The effect part of one frame's settings. The large members are shared read-only copies:
// taking a snapshot copies pointers, and a change makes a new copy.
struct EffectSnapshot {
    std::shared_ptr<const std::map<std::string, int>> beautyLevels;
    // Empty: no filter chosen; one entry: the chosen filter (an empty name is possible, from
    // a settings file that stores none).
    std::shared_ptr<const std::vector<std::string>> filterNames;
    int propIndex = 0;
    int propVariant = -1;
    MirrorFlags mirror;
    bool subtitleOn = false;
    std::shared_ptr<const SubtitleSettings> subtitle;
    std::shared_ptr<const PendantDefinitions> pendants;
    std::set<int> shownPendants;
};

// Everything one frame of a loop is drawn with, copied once at the top of the iteration so a
// change made meanwhile takes effect at the next frame, never in the middle of one.
struct FrameSettings {
    RoleSnapshot roles;
    OutputGeometry output;
    // The camera size the user chose (the output is 1280 x 720 only for exactly that size).
    QSize chosenSize;
    bool cameraRunning = false;
    bool screenDialogOpen = false;
    EffectSnapshot effects;
};
