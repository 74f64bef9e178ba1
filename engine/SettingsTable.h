#pragma once
// config.ini as typed values: one table lists every key with its section, spelling, number
// format and where its value lives, and both loading and saving walk that same table. A key the
// file lacks keeps the value a fresh file is written with, so a file cut short or edited by
// hand never turns colours black or sizes to 0.
#include "effects/BeautyLevels.h"
#include "effects/SubtitleSettings.h"

#include <array>
#include <string>

struct StoredSettings {
    // Fresh-file values.
    std::string cameraName;
    int captureWidth = -1; // -1: absent; no camera size matches it
    int captureHeight = -1;
    double version = 0.0;
    std::array<int, beautylevels::kCount> beautyLevels{};
    std::string filter; // "" is "no filter", as a file that names none reads
    int propIndex = 0;
    SubtitleSettings subtitle;
    // Kept since this version (absent in older files: the fresh values).
    int subtitleOn = 0;
    int mirrorBoth = 0;
    int mirrorLeftRight = 0;
    int mirrorUpDown = 0;
    std::string idlePicture; // "" is the built-in idle picture
    int windowX = -1;        // -1: centred
    int windowY = -1;
    std::string slidePictures; // the slideshow's list, each path percent-encoded, "|" between
    int soundVolume = 500;     // the sound board's slider, 0..1000
    std::string pendants;      // the pendants on air in the order shown, "2,0"
    std::string pendantPlaces; // the pendants moved by hand, "kind:set:x:y;..."
};

class SettingsTable {
public:
    // The settings version this program writes; another one in the file brings the guide back.
    static constexpr double kVersion = 1.14;
    static constexpr float kVersionStored = 1.14f;
    // The filter a fresh file selects.
    static constexpr const char *kFreshFilter = "slowlived";

    // What a fresh file holds (with the camera name and size the caller sets).
    static StoredSettings freshValues();
    // Every key of the table that the file holds replaces the fresh value.
    static StoredSettings load(const std::string &file);
    // Writes every key of the table in one atomic save. False when the file could not be written.
    static bool save(const std::string &file, const StoredSettings &values);
};
