#include "engine/SettingsTable.h"

#include "engine/EffectState.h"
#include "engine/SourceLoops.h"
#include "engine/StudioSettings.h"
#include "platform/ProfileIni.h"

#include <algorithm>
#include <iterator>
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
const char kPendantsKey[] = "Pendants";
const char kPendantPlacesKey[] = "PendantPlaces";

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

using Value = std::variant<int, double, std::string>;
using O = SettingsOwners;

struct Row {
    const char *section;
    const char *key;
    Format format;
    Value absent; // what a file without the key reads as
    Value fresh;  // what a fresh file is written with
    Value (*give)(O &);
    void (*take)(O &, const Value &);
};

int asInt(const Value &value) {
    return std::get<int>(value);
}

const std::string &asText(const Value &value) {
    return std::get<std::string>(value);
}

// A beauty level by its place in the levels' key table; an unset level is stored as 0.
template <int Index> Row levelRow() {
    return {kBeautySection,
            beautylevels::kKeys[Index].key,
            Format::RealAsInt,
            0,
            0,
            [](O &o) -> Value {
                return std::max(0, o.effects.beautyLevel(beautylevels::kKeys[Index].level));
            },
            [](O &o, const Value &v) {
                o.effects.setBeautyLevel(beautylevels::kKeys[Index].level, asInt(v));
            }};
}

// A number of the subtitle's settings.
template <int SubtitleSettings::*Member> Row subtitleRow(const char *key) {
    const int fresh = SubtitleSettings().*Member;
    return {kZimuSection,
            key,
            Format::Integer,
            fresh,
            fresh,
            [](O &o) -> Value { return o.effects.subtitle().*Member; },
            [](O &o, const Value &v) { o.effects.restoreSubtitleValue(Member, asInt(v)); }};
}

// One of the mirror's three ways, stored as 0 or 1.
template <bool MirrorFlags::*Way> Row mirrorRow(const char *key) {
    return {kStudioSection,
            key,
            Format::Integer,
            0,
            0,
            [](O &o) -> Value { return o.effects.mirror().*Way ? 1 : 0; },
            [](O &o, const Value &v) {
                MirrorFlags mirror = o.effects.mirror();
                mirror.*Way = asInt(v) != 0;
                o.effects.setMirror(mirror);
            }};
}

// The file's order: a fresh file lists its keys so.
const Row kRows[] = {
    {kCaptureSection, "CapName", Format::Text, std::string(), std::string(),
     [](O &o) -> Value { return o.sources.storedCameraName(); },
     [](O &o, const Value &v) { o.sources.setStoredCameraName(asText(v)); }},
    // -1: absent; no camera size matches it.
    {kCaptureSection, "CapOutWidth", Format::Integer, -1, -1,
     [](O &o) -> Value { return o.sources.storedCaptureSize().width(); },
     [](O &o, const Value &v) { o.sources.setStoredCaptureWidth(asInt(v)); }},
    {kCaptureSection, "CapOutHeight", Format::Integer, -1, -1,
     [](O &o) -> Value { return o.sources.storedCaptureSize().height(); },
     [](O &o, const Value &v) { o.sources.setStoredCaptureHeight(asInt(v)); }},
    // Always this program's version, whatever the file said before.
    {kVersionSection, "version", Format::Real, 0.0, SettingsTable::kVersion,
     [](O &) -> Value { return static_cast<double>(SettingsTable::kVersionStored); },
     [](O &o, const Value &v) { o.studio.setStoredVersion(std::get<double>(v)); }},
    levelRow<0>(),
    levelRow<1>(),
    levelRow<2>(),
    levelRow<3>(),
    // "" is "no filter", as a file that names none reads.
    {kBeautySection, "filter", Format::Text, std::string(),
     std::string(SettingsTable::kFreshFilter), [](O &o) -> Value { return o.effects.filter(); },
     [](O &o, const Value &v) { o.effects.setFilter(asText(v)); }},
    {kBeautySection, "headIndex", Format::Integer, 0, 0,
     [](O &o) -> Value { return o.effects.prop(); },
     [](O &o, const Value &v) { o.effects.setProp(asInt(v)); }},
    subtitleRow<&SubtitleSettings::zimu_pos_index>("zimu_pos_index"),
    subtitleRow<&SubtitleSettings::zimu_alpha_index>("zimu_alpha_index"),
    subtitleRow<&SubtitleSettings::zimu_font_index>("zimu_font_index"),
    subtitleRow<&SubtitleSettings::zimu_size_index>("zimu_size_index"),
    subtitleRow<&SubtitleSettings::zimu_color_b>("zimu_color_b"),
    subtitleRow<&SubtitleSettings::zimu_color_g>("zimu_color_g"),
    subtitleRow<&SubtitleSettings::zimu_color_r>("zimu_color_r"),
    subtitleRow<&SubtitleSettings::zimu_bkcolor_b>("zimu_bkcolor_b"),
    subtitleRow<&SubtitleSettings::zimu_bkcolor_g>("zimu_bkcolor_g"),
    subtitleRow<&SubtitleSettings::zimu_bkcolor_r>("zimu_bkcolor_r"),
    subtitleRow<&SubtitleSettings::zimu_direct_index>("zimu_direct_index"),
    // A hand-edited text longer than the subtitle holds is cut at a character boundary.
    {kZimuSection, "zimu_text", Format::Text, std::string(SubtitleSettings::kDefaultText),
     std::string(SubtitleSettings::kDefaultText),
     [](O &o) -> Value { return o.effects.subtitle().subtitleText(); },
     [](O &o, const Value &v) { o.effects.setSubtitleText(asText(v)); }},
    // What the studio keeps between runs beyond the long-standing keys, written after them.
    {kStudioSection, "SubtitleOn", Format::Integer, 0, 0,
     [](O &o) -> Value { return o.effects.subtitleOn() ? 1 : 0; },
     [](O &o, const Value &v) { o.effects.setSubtitleOn(asInt(v) != 0); }},
    mirrorRow<&MirrorFlags::dside>("MirrorBoth"),
    mirrorRow<&MirrorFlags::hflip>("MirrorLeftRight"),
    mirrorRow<&MirrorFlags::vflip>("MirrorUpDown"),
    // "" is the built-in idle picture.
    {kStudioSection, "IdlePicture", Format::Text, std::string(), std::string(),
     [](O &o) -> Value { return o.sources.storedIdlePicture(); },
     [](O &o, const Value &v) { o.sources.restoreIdlePicture(asText(v)); }},
    // -1: centred.
    {kStudioSection, "WindowX", Format::Integer, -1, -1,
     [](O &o) -> Value { return o.studio.windowPosition().x(); },
     [](O &o, const Value &v) {
         o.studio.setWindowPosition(QPoint(asInt(v), o.studio.windowPosition().y()));
     }},
    {kStudioSection, "WindowY", Format::Integer, -1, -1,
     [](O &o) -> Value { return o.studio.windowPosition().y(); },
     [](O &o, const Value &v) {
         o.studio.setWindowPosition(QPoint(o.studio.windowPosition().x(), asInt(v)));
     }},
    // The slideshow's list, each path percent-encoded, "|" between.
    {kStudioSection, "SlidePictures", Format::Text, std::string(), std::string(),
     [](O &o) -> Value { return o.studio.storedSlidePictures(); },
     [](O &o, const Value &v) { o.studio.restoreSlidePictures(asText(v)); }},
    // The sound board's slider, 0..1000.
    {kStudioSection, "SoundVolume", Format::Integer, 500, 500,
     [](O &o) -> Value { return o.studio.soundVolume(); },
     [](O &o, const Value &v) { o.studio.setSoundVolume(asInt(v)); }},
    // The pendants on air in the order shown, "2,0".
    {kStudioSection, kPendantsKey, Format::Text, std::string(), std::string(),
     [](O &o) -> Value { return PendantDefinitions::formatKinds(o.effects.pendantsOnAir()); },
     [](O &o, const Value &v) {
         const bool high = o.sources.output().high();
         for (const int kind :
              PendantDefinitions::parseKinds(asText(v), PendantDefinitions::kShownLimit))
             o.effects.showPendant(kind, high);
     }},
    // The pendants moved by hand, "kind:set:x:y;..."; a pendant on air moves there.
    {kStudioSection, kPendantPlacesKey, Format::Text, std::string(), std::string(),
     [](O &o) -> Value { return o.effects.movedPendantPlaces(); },
     [](O &o, const Value &v) {
         for (const PendantDefinitions::Place &place : PendantDefinitions::parsePlaces(asText(v)))
             o.effects.movePendant(place.kind, place.high, place.posX, place.posY);
     }},
};

Value readValue(const Row &row, const std::string &text) {
    switch (row.format) {
    case Format::Integer:
        return platform::profileTextToInt(text);
    case Format::RealAsInt:
        return std::clamp(
            platform::profileNumberToInt(platform::profileAtof(text), asInt(row.absent)),
            -kLevelBound, kLevelBound);
    case Format::Real:
        return platform::profileAtof(text);
    case Format::Text:
        return text;
    }
    return row.absent;
}

std::string writeValue(const Row &row, const Value &value) {
    switch (row.format) {
    case Format::Integer:
    case Format::RealAsInt:
        return platform::formatProfileNumber(static_cast<float>(asInt(value)));
    case Format::Real:
        return platform::formatProfileNumber(static_cast<float>(std::get<double>(value)));
    case Format::Text:
        return asText(value);
    }
    return std::string();
}

// Hands every row's value to its owner in the file's order, with two exceptions of order:
// - the camera's keys are one choice, made among the cameras present once all three are read
//   and before any key that depends on the output's size (the pendants on air);
// - the pendants' places go before the pendants on air, so that each comes back on air where
//   the user left it and in the order it was shown (one moved on air is drawn over the rest).
template <typename ValueOf> void fill(O &owners, ValueOf valueOf) {
    const std::size_t count = std::size(kRows);
    const Row *pendants = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const Row &row = kRows[i];
        if (row.key == kPendantsKey) {
            pendants = &row;
            continue;
        }
        row.take(owners, valueOf(row));
        if (row.key == kPendantPlacesKey && pendants)
            pendants->take(owners, valueOf(*pendants));
        const bool lastCameraKey = row.section == kCaptureSection &&
                                   (i + 1 == count || kRows[i + 1].section != kCaptureSection);
        if (lastCameraKey)
            owners.sources.settleStoredCamera();
    }
}

} // namespace

void SettingsTable::load(const std::string &file, SettingsOwners owners) {
    fill(owners, [&file](const Row &row) {
        std::string text;
        return platform::findProfileString(file, row.section, row.key, text) ? readValue(row, text)
                                                                             : row.absent;
    });
}

void SettingsTable::loadFresh(SettingsOwners owners) {
    fill(owners, [](const Row &row) { return row.fresh; });
}

bool SettingsTable::save(const std::string &file, SettingsOwners owners) {
    std::vector<platform::ProfileEntry> entries;
    for (const Row &row : kRows)
        entries.push_back({row.section, row.key, writeValue(row, row.give(owners))});
    return platform::writeProfileEntries(file, entries.data(), entries.size());
}

bool SettingsTable::saveKey(const std::string &file, const std::string &key,
                            SettingsOwners owners) {
    for (const Row &row : kRows) {
        if (key == row.key)
            return platform::writeProfileString(file, row.section, row.key,
                                                writeValue(row, row.give(owners)));
    }
    return false;
}
