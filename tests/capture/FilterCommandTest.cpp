// Editing the effect chain drawn into camera frames.
#include "CaptureTestSupport.h"

#include <atomic>
#include <map>
#include <vector>

using namespace capturetest;

namespace {

using Params = std::map<std::string, std::string>;

} // namespace

// Each capture object draws its own chain: the one it was handed, or one of its own.
class FilterCommands : public ::testing::Test {
protected:
    std::vector<std::string> chainNames() { return capture->effectChain().Names(); }
    // An unknown name gives an empty string instead of a null dereference, so a missing filter
    // shows up as a failed comparison.
    std::string typeOf(const std::string &name) {
        EM::IFilter *filter = capture->effectChain().Ref(name);
        return filter ? filter->Type() : "";
    }

    // GoogleTest builds a new fixture for each test, so every test here starts with an empty chain
    // and nothing carries over.
    std::unique_ptr<CCaptureVideo> capture = captureOn(replay(""));
};

TEST_F(FilterCommands, MirrorTakesExactlyItsThreeFlags) {
    // Passes one known flag and one stray key: "speed" must be dropped, and the absent "dside" and
    // "vflip" must appear as empty strings.
    EXPECT_EQ(capture->applyEffect(
                  {EffectKind::Mirror, {{"hflip", "true"}, {"speed", "9"}}, EffectOp::Add}),
              0);
    EXPECT_EQ(capture->filterParams(), (Params{{"dside", ""}, {"hflip", "true"}, {"vflip", ""}}));
    EXPECT_EQ(chainNames(), std::vector<std::string>{"TestMirror"});
    EXPECT_EQ(typeOf("TestMirror"), "MirrorFilter");
}

TEST_F(FilterCommands, MirrorUpdateChangesWhatIsDrawn) {
    capture->applyEffect({EffectKind::Mirror,
                          {{"dside", "false"}, {"hflip", "true"}, {"vflip", "false"}},
                          EffectOp::Add});
    capture->applyEffect({EffectKind::Mirror,
                          {{"dside", "false"}, {"hflip", "false"}, {"vflip", "true"}},
                          EffectOp::Update});
    std::vector<unsigned char> frame(640 * 480 * 3);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const ReplayColour c = ReplayFrames::colourAt(x, y, 640, 480);
            // Rows are stored bottom-up, three bytes a pixel in blue, green, red order. The top
            // row y = 0 therefore goes to row 479, which starts at byte 479 * 640 * 3 = 919680.
            unsigned char *p = &frame[((479 - y) * 640 + x) * 3];
            p[0] = c.blue, p[1] = c.green, p[2] = c.red;
        }
    }
    capture->BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
    // Upside down, not sideways.
    EXPECT_TRUE(near(pixelAt(capture->frame640, 640, 480, 100, 100), ReplayFrames::kBottomLeft, 0));
    // A vertical flip shows source row 479 - 380 = 99 here with x still 540, hence the top right
    // colour. Had the earlier hflip survived the update, x would be mirrored as well and the
    // colour would come from the left half.
    EXPECT_TRUE(near(pixelAt(capture->frame640, 640, 480, 540, 380), ReplayFrames::kTopRight, 0));

    capture->applyEffect({EffectKind::Mirror, {}, EffectOp::Remove});
    EXPECT_TRUE(chainNames().empty());
}

TEST_F(FilterCommands, SubtitleCommands) {
    const Params text = {{"text", "你好"}, {"font_size", "30"}, {"scroll", "true"}};
    // An update before any add finds nothing and changes nothing.
    capture->applyEffect({EffectKind::Subtitle, text, EffectOp::Update});
    EXPECT_TRUE(chainNames().empty());
    // The parameter map takes the command's values even though no filter was there to update.
    EXPECT_EQ(capture->filterParams(), text);

    capture->applyEffect({EffectKind::Subtitle, text, EffectOp::Add});
    EXPECT_EQ(chainNames(), std::vector<std::string>{"TestText"});
    EXPECT_EQ(typeOf("TestText"), "TextFilter");
    capture->applyEffect({EffectKind::Subtitle, {{"text", "再见"}}, EffectOp::Update});
    EXPECT_EQ(chainNames(), std::vector<std::string>{"TestText"});

    // Unknown actions and kinds only reset the parameter map.
    capture->applyEffect({EffectKind::Subtitle, text, static_cast<EffectOp>(5)});
    // Remove is paired with an unknown kind on purpose: the subtitle must survive it, and the
    // non-empty text passed in must not stay in the map.
    capture->applyEffect({static_cast<EffectKind>(2), text, EffectOp::Remove});
    EXPECT_TRUE(capture->filterParams().empty());
    EXPECT_EQ(chainNames(), std::vector<std::string>{"TestText"});

    capture->applyEffect({EffectKind::Subtitle, {}, EffectOp::Remove});
    EXPECT_TRUE(chainNames().empty());
}

// Overlays are keyed by the name in the command, so several can coexist, whereas mirror and
// subtitle each use one fixed name.
TEST_F(FilterCommands, OverlayCommands) {
    const Params pendant = {{"pictures", ""}, {"fps", "10"}, {"pos_x", "100"}};
    // Replacing a pendant that is not in the chain adds it.
    capture->applyOverlay({EffectKind::Overlay, pendant, EffectOp::Update, "cat"});
    EXPECT_EQ(chainNames(), std::vector<std::string>{"cat"});
    EXPECT_EQ(typeOf("cat"), "OverlayFilter");
    EXPECT_EQ(capture->filterParams(), pendant);

    capture->applyOverlay({EffectKind::Overlay, pendant, EffectOp::Add, "dog"});
    capture->applyOverlay({EffectKind::Overlay, pendant, EffectOp::Update, "cat"});
    // Updating "cat" while it is present must replace it, not add a third entry. Only the count is
    // checked, so the order after a replacement is left open.
    EXPECT_EQ(chainNames().size(), 2u);

    // A command of another kind empties the map and does nothing else.
    capture->applyOverlay({EffectKind::Subtitle, pendant, EffectOp::Remove, "cat"});
    EXPECT_TRUE(capture->filterParams().empty());
    EXPECT_EQ(chainNames().size(), 2u);

    capture->applyOverlay({EffectKind::Overlay, pendant, static_cast<EffectOp>(9), "cat"});
    EXPECT_EQ(chainNames().size(), 2u);
    capture->applyOverlay({EffectKind::Overlay, {}, EffectOp::Remove, "cat"});
    EXPECT_EQ(chainNames(), std::vector<std::string>{"dog"});
}

TEST_F(FilterCommands, CommandsWaitWhileAFrameHoldsTheLock) {
    std::atomic<bool> done{false};
    // Declared outside the locked block so that the join comes after the lock is released; joining
    // inside would deadlock, as the command waits for that same lock.
    std::thread command;
    {
        std::lock_guard<CCodecMutex> frameInProgress(capture->frameLock());
        command = std::thread([&] {
            capture->applyOverlay({EffectKind::Overlay, {}, EffectOp::Add, "late"});
            done = true;
        });
        // Gives the thread time to start and reach the lock; a command that ignored the lock would
        // normally have set done by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done);
    }
    command.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(chainNames(), std::vector<std::string>{"late"});
}

// The chain a capture object is handed is the one its commands edit and its frames get; another
// capture object's chain is not touched.
TEST(HandedChain, IsTheOneEditedAndNoOtherIs) {
    // The test keeps its own shared pointer, so it can inspect the chain directly and not only
    // through the capture object.
    auto chain = std::make_shared<EM::EffectManager>();
    CCaptureVideo handed(replay(""), chain);
    CCaptureVideo other(replay(""));
    handed.applyEffect({EffectKind::Mirror, {{"hflip", "true"}}, EffectOp::Add});
    EXPECT_EQ(chain->Names(), std::vector<std::string>{"TestMirror"});
    EXPECT_EQ(&handed.effectChain(), chain.get());
    EXPECT_TRUE(other.effectChain().Names().empty());
}
