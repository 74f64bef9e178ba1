#pragma once
// config.ini, one row per stored key: each row names the key, its section, the number format,
// the value a file without the key reads as, the value a fresh file is written with, and how
// the key's owner (the effects, the sources or the studio's own settings) gives and takes it.
// Loading and saving both walk that one table, in the file's order. Adding a key is one row
// here, plus the member in its owner.
#include <string>

class EffectState;
class SourceLoops;
class StudioSettings;

// The parts whose state is kept between runs.
struct SettingsOwners {
    EffectState &effects;
    SourceLoops &sources;
    StudioSettings &studio;
};

class SettingsTable {
public:
    // The settings version this program writes; another one in the file brings the guide back.
    static constexpr double kVersion = 1.14;
    static constexpr float kVersionStored = 1.14f;
    // The filter a fresh file selects.
    static constexpr const char *kFreshFilter = "slowlived";

    // Every key the file holds goes to its owner; a key it lacks gives its owner the table's
    // value for an absent key, so a file cut short or edited by hand never turns colours black
    // or sizes to 0.
    static void load(const std::string &file, SettingsOwners owners);
    // Every owner takes the values a fresh file is written with.
    static void loadFresh(SettingsOwners owners);
    // Writes every key of the table in one atomic save. False when the file could not be written.
    static bool save(const std::string &file, SettingsOwners owners);
    // Writes the one key (this program's version, for instance) and leaves the others.
    static bool saveKey(const std::string &file, const std::string &key, SettingsOwners owners);
};
