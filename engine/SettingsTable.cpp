#include "engine/SettingsTable.h"

#include "platform/ProfileIni.h"

#include <algorithm>
#include <variant>
#include <vector>

namespace {

// The section names are the file's own: "Caputure" has always been spelt so, and existing
// files (and the readers of them) expect it.
const char kCaptureSection[] = "Caputure";
const char kVersionSection[] = "Version";
const char kBeautySection[] = "Beauty";
const char kZimuSection[] = "Zimu";
// Keys of this program's own, beside the long-standing ones.
const char kStudioSection[] = "Studio";

// Levels travel as floats in the file; within this bound every int is exact as a float. The
// sliders clamp to their own range where they are used.
constexpr int kLevelBound = 1 << 24;

// How a value is spelt in the file.
enum class Format {
    Integer,   // written as a real number, read back as an integer
    RealAsInt, // written as a real number, read cut toward zero; infinities and NaN ignored
    Real,
    Text,
};

template <typename T> using Access = T &(*)(StoredSettings &);

struct Row {
    const char *section;
    const char *key;
    Format format;
    std::variant<Access<int>, Access<double>, Access<std::string>> access;
};

// Beauty levels by their place in the key table.
template <int Index> int &levelAt(StoredSettings &s) {
    return s.beautyLevels[Index];
}

// The file's order: a fresh file lists its keys so.
const Row kRows[] = {
    {kCaptureSection, "CapName", Format::Text,
     +[](StoredSettings &s) -> std::string & { return s.cameraName; }},
    {kCaptureSection, "CapOutWidth", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.captureWidth; }},
    {kCaptureSection, "CapOutHeight", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.captureHeight; }},
    {kVersionSection, "version", Format::Real,
     +[](StoredSettings &s) -> double & { return s.version; }},
    {kBeautySection, beautylevels::kKeys[0].key, Format::RealAsInt, &levelAt<0>},
    {kBeautySection, beautylevels::kKeys[1].key, Format::RealAsInt, &levelAt<1>},
    {kBeautySection, beautylevels::kKeys[2].key, Format::RealAsInt, &levelAt<2>},
    {kBeautySection, beautylevels::kKeys[3].key, Format::RealAsInt, &levelAt<3>},
    {kBeautySection, "filter", Format::Text,
     +[](StoredSettings &s) -> std::string & { return s.filter; }},
    {kBeautySection, "headIndex", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.propIndex; }},
    {kZimuSection, "zimu_pos_index", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_pos_index; }},
    {kZimuSection, "zimu_alpha_index", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_alpha_index; }},
    {kZimuSection, "zimu_font_index", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_font_index; }},
    {kZimuSection, "zimu_size_index", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_size_index; }},
    {kZimuSection, "zimu_color_b", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_color_b; }},
    {kZimuSection, "zimu_color_g", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_color_g; }},
    {kZimuSection, "zimu_color_r", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_color_r; }},
    {kZimuSection, "zimu_bkcolor_b", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_bkcolor_b; }},
    {kZimuSection, "zimu_bkcolor_g", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_bkcolor_g; }},
    {kZimuSection, "zimu_bkcolor_r", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_bkcolor_r; }},
    {kZimuSection, "zimu_direct_index", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitle.zimu_direct_index; }},
};
// The subtitle's text is kept inside the subtitle (cut to what it holds) and so has no plain
// member to point at: it is read and written beside the table, after the subtitle's keys.
const char kSubtitleTextKey[] = "zimu_text";

// What the studio keeps between runs beyond the long-standing keys, written after them.
const Row kStudioRows[] = {
    {kStudioSection, "SubtitleOn", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.subtitleOn; }},
    {kStudioSection, "MirrorBoth", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.mirrorBoth; }},
    {kStudioSection, "MirrorLeftRight", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.mirrorLeftRight; }},
    {kStudioSection, "MirrorUpDown", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.mirrorUpDown; }},
    {kStudioSection, "IdlePicture", Format::Text,
     +[](StoredSettings &s) -> std::string & { return s.idlePicture; }},
    {kStudioSection, "WindowX", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.windowX; }},
    {kStudioSection, "WindowY", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.windowY; }},
    {kStudioSection, "SlidePictures", Format::Text,
     +[](StoredSettings &s) -> std::string & { return s.slidePictures; }},
    {kStudioSection, "SoundVolume", Format::Integer,
     +[](StoredSettings &s) -> int & { return s.soundVolume; }},
    {kStudioSection, "Pendants", Format::Text,
     +[](StoredSettings &s) -> std::string & { return s.pendants; }},
    {kStudioSection, "PendantPlaces", Format::Text,
     +[](StoredSettings &s) -> std::string & { return s.pendantPlaces; }},
};

void readRow(const Row &row, const std::string &text, StoredSettings &values) {
    switch (row.format) {
    case Format::Integer:
        std::get<Access<int>>(row.access)(values) = platform::profileTextToInt(text);
        break;
    case Format::RealAsInt: {
        int &member = std::get<Access<int>>(row.access)(values);
        member = std::clamp(platform::profileNumberToInt(platform::profileAtof(text), member),
                            -kLevelBound, kLevelBound);
        break;
    }
    case Format::Real:
        std::get<Access<double>>(row.access)(values) = platform::profileAtof(text);
        break;
    case Format::Text:
        std::get<Access<std::string>>(row.access)(values) = text;
        break;
    }
}

std::string writeRow(const Row &row, StoredSettings &values) {
    switch (row.format) {
    case Format::Integer:
    case Format::RealAsInt:
        return platform::formatProfileNumber(
            static_cast<float>(std::get<Access<int>>(row.access)(values)));
    case Format::Real:
        return platform::formatProfileNumber(
            static_cast<float>(std::get<Access<double>>(row.access)(values)));
    case Format::Text:
        return std::get<Access<std::string>>(row.access)(values);
    }
    return std::string();
}

} // namespace

StoredSettings SettingsTable::freshValues() {
    StoredSettings values;
    values.version = kVersion;
    values.filter = kFreshFilter;
    values.subtitle.resetToDefaults(SubtitleSettings::kDefaultText);
    return values;
}

StoredSettings SettingsTable::load(const std::string &file) {
    StoredSettings values;
    values.subtitle.resetToDefaults(SubtitleSettings::kDefaultText);
    std::string text;
    for (const Row &row : kRows) {
        if (platform::findProfileString(file, row.section, row.key, text))
            readRow(row, text, values);
    }
    // A hand-edited text longer than the subtitle holds is cut at a character boundary.
    if (platform::findProfileString(file, kZimuSection, kSubtitleTextKey, text))
        values.subtitle.setSubtitleText(text);
    for (const Row &row : kStudioRows) {
        if (platform::findProfileString(file, row.section, row.key, text))
            readRow(row, text, values);
    }
    values.subtitle.applySubtitleSettings();
    return values;
}

bool SettingsTable::save(const std::string &file, const StoredSettings &stored) {
    StoredSettings values = stored;
    // The version is that of this program, whatever the file said before.
    values.version = kVersionStored;
    std::vector<platform::ProfileEntry> entries;
    for (const Row &row : kRows)
        entries.push_back({row.section, row.key, writeRow(row, values)});
    entries.push_back({kZimuSection, kSubtitleTextKey, values.subtitle.subtitleText()});
    for (const Row &row : kStudioRows)
        entries.push_back({row.section, row.key, writeRow(row, values)});
    return platform::writeProfileEntries(file, entries.data(), entries.size());
}
