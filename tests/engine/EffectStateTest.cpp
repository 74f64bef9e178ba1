// What is drawn: the values pages set, the snapshot the loops read, and the commands that reach
// the capture path's chain (mirror, subtitle, pendants) in the order they were made.
#include "engine/EffectState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The chain's side as EffectState sees it: every command, written as "<kind> <op> [name]".
class RecordedChain {
public:
    explicit RecordedChain(EffectState &effects) {
        effects.setSinks(
            [this](EffectCommand command) {
                const char *kind = command.kind == EffectKind::Mirror ? "mirror" : "subtitle";
                commands.push_back(std::string(kind) + " " + opText(command.op));
                last = command.params;
                return 0;
            },
            [this](OverlayCommand command) {
                commands.push_back("pendant " + opText(command.op) + " " + command.name);
                last = command.params;
                return 0;
            });
    }
    static std::string opText(EffectOp op) {
        return op == EffectOp::Add ? "add" : op == EffectOp::Update ? "update" : "remove";
    }
    std::vector<std::string> commands;
    std::map<std::string, std::string> last;
};

} // namespace

TEST(EffectState, FilterAndLevelOperations) {
    EffectState effects;
    effects.setFilter("pink");
    effects.setFilter("dry");
    EXPECT_EQ(effects.filter(), "dry");
    EXPECT_EQ(effects.filters(), std::vector<std::string>{"dry"});
    // Taking away a filter that is not the chosen one changes nothing.
    effects.removeFilter("pink");
    EXPECT_EQ(effects.filter(), "dry");
    effects.removeFilter("dry");
    EXPECT_FALSE(effects.hasFilter());
    EXPECT_TRUE(effects.filters().empty());
    effects.setBeautyLevel(BeautyLevel::EyeEnlarging, 37);
    EXPECT_EQ(effects.beautyLevel(BeautyLevel::EyeEnlarging), 37);
    effects.clearBeautyLevel(BeautyLevel::EyeEnlarging);
    EXPECT_EQ(effects.beautyLevel(BeautyLevel::EyeEnlarging), -1);
    // The frame loops read a copy that later changes leave alone.
    effects.setBeautyLevel(BeautyLevel::Whitening, 10);
    const EffectSnapshot before = effects.snapshot();
    effects.setBeautyLevel(BeautyLevel::Whitening, 90);
    EXPECT_EQ(before.beautyLevels->at("color_level"), 10);
    EXPECT_EQ(effects.snapshot().beautyLevels->at("color_level"), 90);
}

TEST(EffectState, ChainCommandsFollowTheChangesInOrder) {
    EffectState effects;
    RecordedChain chain(effects);
    int changes = 0;
    effects.setChangeHandler([&changes] { ++changes; });

    MirrorFlags mirror;
    mirror.hflip = true;
    effects.setMirror(mirror);
    effects.setMirror(mirror); // the same again: nothing to tell the chain
    mirror.hflip = false;
    mirror.vflip = true;
    effects.setMirror(mirror);
    effects.setMirror(MirrorFlags());
    // A subtitle that is off changes its settings only; on, every change updates the filter.
    effects.setSubtitleFont(2);
    effects.setSubtitleOn(true);
    effects.setSubtitleText("直播中");
    EXPECT_EQ(chain.last.at("text"), "直播中");
    effects.restoreSubtitleValue(&SubtitleSettings::zimu_pos_index, 2);
    EXPECT_EQ(chain.last.at("pos_y"), "0");
    EXPECT_EQ(effects.subtitle().zimu_pos_index, 2);
    effects.setSubtitleOn(false);
    // A pendant off air moves without a command; on air it moves there.
    effects.movePendant(1, false, 400, 250);
    effects.showPendant(1, false);
    EXPECT_EQ(chain.last.at("pos_x"), "400");
    effects.showPendant(0, false);
    effects.movePendant(0, false, 10, 20);
    effects.hidePendant(1);
    EXPECT_EQ(effects.pendantsOnAir(), std::vector<int>{0});

    EXPECT_EQ(chain.commands, (std::vector<std::string>{
                                  "mirror add", "mirror update", "mirror remove", "subtitle add",
                                  "subtitle update", "subtitle update", "subtitle remove",
                                  "pendant add peibanni", "pendant add dianguanzhu",
                                  "pendant update dianguanzhu", "pendant remove peibanni"}));
    EXPECT_EQ(changes, 13);
}
