#pragma once
// The engine's subtitle settings and the ready-made parameter map of the subtitle's text filter.
// Every setter stores its argument and brings the map in step; the map is copied into each
// command sent to the live filter.
#include "capture/EffectCommands.h"
#include "platform/TranslationMark.h"

#include <functional>
#include <map>
#include <string>

class SubtitleSettings {
public:
    static constexpr std::size_t kTextBytes = 200;
    static constexpr int kFontCount = 7;
    // The text a fresh settings file starts with; on the first start the studio shows it in the
    // user's language.
    static constexpr const char *kDefaultText =
        QT_TRANSLATE_NOOP("SubtitleSettings", "欢迎来到我的直播间！");
    // Sends one command to the capture object's filter chain (its applyEffect).
    using EffectSink = std::function<int(EffectCommand)>;

    SubtitleSettings();
    // Indices 0, text colour black, band colour white, the given text; then the map is rebuilt.
    void resetToDefaults(const std::string &text);

    void setSubtitleFont(int index);
    void setSubtitleSize(int index);
    void setSubtitleMotion(int index);
    void setSubtitlePosition(int index);
    void setSubtitleAlpha(int index);
    void setSubtitleColor(int blue, int green, int red);
    void setSubtitleBackColor(int blue, int green, int red);
    // Stores the text (cut at a character boundary to fit zimuText) and sets "text".
    void setSubtitleText(const std::string &text);
    std::string subtitleText() const;

    // Rebuilds every key of subtitleParams from the members. With a sink, the live filter (if
    // any) is updated too (op 1; an update without a filter changes nothing).
    void applySubtitleSettings(const EffectSink &applyEffect = nullptr);
    // A command carrying a copy of subtitleParams: op 0 add, 1 update, 2 remove.
    EffectCommand command(EffectOp op) const;

    // Colour as 8 hex digits: blue, green, red, then the alpha digits. Components are clamped
    // to 0..255 so the value always has its 8 digits.
    static std::string hexColour(int blue, int green, int red, const char *alpha);
    // Font file of a font index, or null outside 0..6.
    static const char *fontFile(int index);

    int zimu_pos_index = 0;
    int zimu_alpha_index = 0;
    int zimu_font_index = 0;
    int zimu_size_index = 0;
    int zimu_color_b = 0;
    int zimu_color_g = 0;
    int zimu_color_r = 0;
    int zimu_bkcolor_b = 255;
    int zimu_bkcolor_g = 255;
    int zimu_bkcolor_r = 255;
    int zimu_direct_index = 0;
    char zimuText[kTextBytes] = {};
    std::map<std::string, std::string> subtitleParams;
};
