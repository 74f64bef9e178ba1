/*
 * Checks how subtitle choices become the string map that a live subtitle filter receives. Setters
 * take colour components, a list index or text and rewrite the matching entries; an index outside
 * its list leaves the entry it would choose as it was. applySubtitleSettings works from the
 * members instead: it rebuilds the map from them and hands it to a callback as one update command.
 * Text sits in a fixed byte buffer, so long UTF-8 input is cut between characters.
 */
#include "effects/SubtitleSettings.h"

#include <gtest/gtest.h>
#include <vector>

TEST(SubtitleSettings, DefaultsGiveACompleteMap) {
    SubtitleSettings settings;
    const std::map<std::string, std::string> expected{{"font_file", "fonts\\msyh.ttf"},
                                                      {"font_size", "12"},
                                                      {"speed", "0"},
                                                      {"pos_x", "0"},
                                                      {"pos_y", "950"},
                                                      {"color", "000000FF"},
                                                      {"back_color", "FFFFFF7F"},
                                                      {"text", "欢迎来到我的直播间！"},
                                                      {"scroll", "true"},
                                                      {"showback", "true"},
                                                      {"random_color", "false"}};
    EXPECT_EQ(settings.subtitleParams, expected);
    EXPECT_EQ(settings.subtitleText(), "欢迎来到我的直播间！");
}

TEST(SubtitleSettings, ColoursAsHex) {
    SubtitleSettings settings;
    // Components become two upper-case hex digits each, in argument order and padded with a zero
    // (5 gives 05, 10 gives 0A); the text colour then ends in FF.
    settings.setSubtitleColor(5, 10, 15);
    EXPECT_EQ(settings.subtitleParams["color"], "050A0FFF");

    struct Case {
        int alphaIndex;
        const char *expected;
    } cases[] = {{0, "0080FF7F"}, {1, "0080FF00"}, {2, "0080FFFF"}};
    for (const Case &c : cases) {
        // The index goes in first because setSubtitleBackColor ends its string with the
        // transparency in force: 0 gives 7F, 1 gives 00, 2 gives FF.
        settings.setSubtitleAlpha(c.alphaIndex);
        settings.setSubtitleBackColor(0, 128, 255);
        EXPECT_EQ(settings.subtitleParams["back_color"], c.expected);
    }
    // An unknown transparency leaves the band colour as it was; the members still change.
    settings.setSubtitleAlpha(3);
    settings.setSubtitleBackColor(1, 2, 3);
    EXPECT_EQ(settings.subtitleParams["back_color"], "0080FFFF");
    // The third argument lands in this member, so it now says 3 while the third pair in the map is
    // still FF.
    EXPECT_EQ(settings.zimu_bkcolor_r, 3);
    // Components outside a byte (a hand-edited settings file) keep the value 8 digits long.
    EXPECT_EQ(SubtitleSettings::hexColour(300, -4, 16, "FF"), "FF0010FF");
}

TEST(SubtitleSettings, IndexedSettersAndTheirBounds) {
    SubtitleSettings settings;
    settings.setSubtitleFont(3);
    EXPECT_EQ(settings.subtitleParams["font_file"], "C:\\Windows\\Fonts\\Simsun.ttc");
    // No font has index 7: the map keeps the last valid path, yet the member takes the 7, so its
    // readers can't assume it is in range.
    settings.setSubtitleFont(7);
    EXPECT_EQ(settings.subtitleParams["font_file"], "C:\\Windows\\Fonts\\Simsun.ttc");
    EXPECT_EQ(settings.zimu_font_index, 7);

    settings.setSubtitleSize(7);
    EXPECT_EQ(settings.subtitleParams["font_size"], "96");
    settings.setSubtitleSize(-1);
    EXPECT_EQ(settings.subtitleParams["font_size"], "96");

    settings.setSubtitleMotion(2);
    EXPECT_EQ(settings.subtitleParams["speed"], "-80");
    settings.setSubtitleMotion(3);
    EXPECT_EQ(settings.subtitleParams["speed"], "-80");

    // With the entry gone, a setter that skipped pos_x would make the check below read an empty
    // string, which operator[] inserts.
    settings.subtitleParams.erase("pos_x");
    settings.setSubtitlePosition(1);
    EXPECT_EQ(settings.subtitleParams["pos_x"], "0");
    EXPECT_EQ(settings.subtitleParams["pos_y"], "500");
    settings.subtitleParams.erase("pos_x");
    // Only pos_y depends on the list; pos_x goes back to 0 even for an unknown index.
    settings.setSubtitlePosition(5);
    EXPECT_EQ(settings.subtitleParams["pos_x"], "0");
    EXPECT_EQ(settings.subtitleParams["pos_y"], "500");
}

TEST(SubtitleSettings, ApplyRebuildsFromMembersAndUpdatesTheLiveFilter) {
    SubtitleSettings settings;
    settings.zimu_font_index = 1;
    settings.zimu_size_index = 3;
    settings.zimu_direct_index = 1;
    settings.zimu_pos_index = 2;
    settings.zimu_alpha_index = 2;
    // One component per colour changes and the others keep their defaults: text 0, 0, 0 becomes
    // FF0000, band 255, 255, 255 becomes FF00FF.
    settings.zimu_color_b = 255;
    settings.zimu_bkcolor_g = 0;
    std::snprintf(settings.zimuText, sizeof settings.zimuText, "%s", "今晚八点见");
    // Nothing else here touches scrolling, so reading true afterwards shows that the old map is
    // discarded, not patched.
    settings.subtitleParams["scroll"] = "false";

    std::vector<EffectCommand> sent;
    settings.applySubtitleSettings([&sent](EffectCommand command) {
        sent.push_back(command);
        return 0;
    });
    const auto &map = settings.subtitleParams;
    EXPECT_EQ(map.at("font_file"), "C:\\Windows\\Fonts\\simhei.ttf");
    EXPECT_EQ(map.at("font_size"), "48");
    EXPECT_EQ(map.at("speed"), "80");
    EXPECT_EQ(map.at("pos_y"), "0");
    EXPECT_EQ(map.at("color"), "FF0000FF");
    EXPECT_EQ(map.at("back_color"), "FF00FFFF");
    EXPECT_EQ(map.at("text"), "今晚八点见");
    EXPECT_EQ(map.at("scroll"), "true");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, EffectKind::Subtitle);
    EXPECT_EQ(sent[0].op, EffectOp::Update);
    EXPECT_EQ(sent[0].params, map);
    EXPECT_EQ(settings.command(EffectOp::Remove).op, EffectOp::Remove);
}

TEST(SubtitleSettings, TextIsCutAtACharacterBoundary) {
    SubtitleSettings settings;
    std::string long_text;
    for (int i = 0; i < 80; ++i)
        long_text += "字"; // 3 bytes each: 240 bytes
    settings.setSubtitleText(long_text);
    // A 67th character would end at byte 201, and stopping at byte 199 would split it, so the cut
    // falls back to 66 x 3 = 198.
    EXPECT_EQ(settings.subtitleText().size(), 198u) << "66 whole characters fit in 199 bytes";
    EXPECT_EQ(settings.subtitleParams["text"], settings.subtitleText());
    EXPECT_EQ(settings.zimuText[199], '\0');

    settings.resetToDefaults("你好");
    EXPECT_EQ(settings.subtitleParams["text"], "你好");
    EXPECT_EQ(settings.zimu_bkcolor_g, 255);
}
