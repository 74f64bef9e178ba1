#pragma once
// Small value types shared by the engine, its loops and the session: the output geometry, the
// effect parameters' command words and the state one frame is drawn with.
#include "engine/SourceRoles.h"

#include <QDateTime>

#include <cstddef>
#include <map>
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

// What a beauty-parameter command changes.
enum class BeautyParamKind : int {
    Level = 0,      // a beauty level by name (whitening, smoothing, ...)
    Filter = 1,     // the colour filter
    ShapeLevel = 2, // a face-shape level by name (slimming, eyes); kept like Level
};

enum class ParamOp : int {
    Set = 0,
    Keep = 1, // changes nothing
    Erase = 2,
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

// Everything one frame of a loop is drawn with, copied once at the top of the iteration so a
// change made meanwhile takes effect at the next frame, never in the middle of one.
struct FrameSettings {
    RoleSnapshot roles;
    OutputGeometry output;
    bool cameraRunning = false;
    bool screenDialogOpen = false;
    bool recording = false;
    QDateTime recordStart;
    std::map<std::string, int> beautyLevels;
    std::vector<std::string> filterNames;
    int propIndex = 0;
    int propVariant = -1;
};
