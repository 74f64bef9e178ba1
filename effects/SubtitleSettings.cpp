/*
 * Turns the user's subtitle choices, held as small indices, colour components and a fixed text
 * buffer, into the string parameters a text filter reads. The setters store their arguments and,
 * apart from the alpha setter, write map entries, the indexed ones through lookup tables; an index
 * outside its table is still stored but leaves the entry as it was. applySubtitleSettings replays
 * the setters over the stored members and can hand the finished map to a sink as an update
 * command.
 */
#include "effects/SubtitleSettings.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char *const kFontFiles[SubtitleSettings::kFontCount] = {
    "fonts\\msyh.ttf",
    "C:\\Windows\\Fonts\\simhei.ttf",
    "C:\\Windows\\Fonts\\STXINWEI.TTF",
    "C:\\Windows\\Fonts\\Simsun.ttc",
    "C:\\Windows\\Fonts\\simkai.ttf",
    "C:\\Windows\\Fonts\\FZSTK.TTF",
    "C:\\Windows\\Fonts\\SIMLI.TTF",
};
const char *const kFontSizes[] = {"12", "24", "36", "48", "60", "72", "84", "96"};
const char *const kSpeeds[] = {"0", "80", "-80"};
const char *const kPositions[] = {"950", "500", "0"};
const char *const kBandAlphas[] = {"7F", "00", "FF"};

// N is deduced from the table, so adding an entry widens the accepted range by itself. A null
// result tells the caller to leave the map entry alone.
template <std::size_t N> const char *pick(const char *const (&table)[N], int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : nullptr;
}

} // namespace

SubtitleSettings::SubtitleSettings() {
    resetToDefaults(kDefaultText);
}

void SubtitleSettings::resetToDefaults(const std::string &text) {
    zimu_pos_index = zimu_alpha_index = zimu_font_index = zimu_size_index = 0;
    zimu_direct_index = 0;
    zimu_color_b = zimu_color_g = zimu_color_r = 0;
    zimu_bkcolor_b = zimu_bkcolor_g = zimu_bkcolor_r = 255;
    std::memset(zimuText, 0, sizeof zimuText);
    // The last byte stays free for the terminating zero, which leaves 199 bytes of text: 66
    // characters of three bytes each take 198, and a 67th no longer fits.
    const std::string kept = platform::truncateUtf8(text, kTextBytes - 1);
    std::memcpy(zimuText, kept.data(), kept.size());
    // Called without a sink, so this fills the map and sends nothing to a live filter.
    applySubtitleSettings();
}

const char *SubtitleSettings::fontFile(int index) {
    return pick(kFontFiles, index);
}

std::string SubtitleSettings::hexColour(int blue, int green, int red, const char *alpha) {
    char digits[16];
    // Clamping keeps each component at two digits, so 300 becomes FF instead of 12C and the alpha
    // digits stay in place.
    std::snprintf(digits, sizeof digits, "%02X%02X%02X", std::clamp(blue, 0, 255),
                  std::clamp(green, 0, 255), std::clamp(red, 0, 255));
    return std::string(digits) + alpha;
}

void SubtitleSettings::setSubtitleFont(int index) {
    zimu_font_index = index;
    if (const char *file = pick(kFontFiles, index))
        subtitleParams["font_file"] = file;
}

void SubtitleSettings::setSubtitleSize(int index) {
    zimu_size_index = index;
    if (const char *size = pick(kFontSizes, index))
        subtitleParams["font_size"] = size;
}

void SubtitleSettings::setSubtitleMotion(int index) {
    zimu_direct_index = index;
    if (const char *speed = pick(kSpeeds, index))
        subtitleParams["speed"] = speed;
}

void SubtitleSettings::setSubtitlePosition(int index) {
    zimu_pos_index = index;
    subtitleParams["pos_x"] = "0";
    if (const char *position = pick(kPositions, index))
        subtitleParams["pos_y"] = position;
}

// Nothing reaches the map here: the alpha is part of back_color, so a new index shows up when
// setSubtitleBackColor next runs.
void SubtitleSettings::setSubtitleAlpha(int index) {
    zimu_alpha_index = index;
}

void SubtitleSettings::setSubtitleColor(int blue, int green, int red) {
    zimu_color_b = blue;
    zimu_color_g = green;
    zimu_color_r = red;
    subtitleParams["color"] = hexColour(blue, green, red, "FF");
}

void SubtitleSettings::setSubtitleBackColor(int blue, int green, int red) {
    zimu_bkcolor_b = blue;
    zimu_bkcolor_g = green;
    zimu_bkcolor_r = red;
    if (const char *alpha = pick(kBandAlphas, zimu_alpha_index))
        subtitleParams["back_color"] = hexColour(blue, green, red, alpha);
}

void SubtitleSettings::setSubtitleText(const std::string &text) {
    const std::string kept = platform::truncateUtf8(text, kTextBytes - 1);
    std::memset(zimuText, 0, sizeof zimuText);
    std::memcpy(zimuText, kept.data(), kept.size());
    subtitleParams["text"] = kept;
}

std::string SubtitleSettings::subtitleText() const {
    // The length is bounded because zimuText is a public buffer and can be filled from outside
    // without a terminating zero.
    return std::string(zimuText, strnlen(zimuText, kTextBytes));
}

void SubtitleSettings::applySubtitleSettings(const EffectSink &applyEffect) {
    setSubtitleFont(zimu_font_index);
    setSubtitleSize(zimu_size_index);
    setSubtitleMotion(zimu_direct_index);
    setSubtitlePosition(zimu_pos_index);
    setSubtitleAlpha(zimu_alpha_index);
    setSubtitleColor(zimu_color_b, zimu_color_g, zimu_color_r);
    setSubtitleBackColor(zimu_bkcolor_b, zimu_bkcolor_g, zimu_bkcolor_r);
    subtitleParams["text"] = subtitleText();
    subtitleParams["scroll"] = "true";
    subtitleParams["showback"] = "true";
    subtitleParams["random_color"] = "false";
    if (applyEffect)
        applyEffect(command(EffectOp::Update));
}

EffectCommand SubtitleSettings::command(EffectOp op) const {
    return EffectCommand{EffectKind::Subtitle, subtitleParams, op};
}
