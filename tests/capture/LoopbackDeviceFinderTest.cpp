// Which node the virtual camera picks among the machine's video nodes.
#include "capture/LoopbackDeviceFinder.h"
#include "LoopbackTestSupport.h"

using namespace loopbacktest;

// The expected order is numeric: sorted as text, /dev/video10 would come before /dev/video2.
TEST(LoopbackDeviceFinder, ListsOnlyLoopbackNodesWithTheirLabelsAndWhetherTheyAreFree) {
    auto io = machine();
    // machine() reports a replay text that does not parse but still returns the null pointer, so
    // the test has to end here before *io is dereferenced.
    ASSERT_TRUE(io);
    const std::vector<LoopbackDevice> devices = LoopbackDeviceFinder::list(*io);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, "/dev/video2");
    EXPECT_EQ(devices[0].card, "OBS Virtual Camera");
    EXPECT_FALSE(devices[0].free);
    EXPECT_EQ(devices[1].path, "/dev/video9");
    EXPECT_TRUE(devices[1].free);
    EXPECT_EQ(devices[2].path, "/dev/video10");
    EXPECT_EQ(devices[2].card, "Vantorelle直播伴侣");
    EXPECT_TRUE(devices[2].free);
    // Every node it looked at is closed again.
    EXPECT_EQ(io->openHandles(), 0);
}

// The capabilities word has V4L2's device-caps flag (0x80000000) clear, so the node must be
// recognised and found free from that word alone.
TEST(LoopbackDeviceFinder, ReadsCapabilitiesOfModulesWithoutDeviceCaps) {
    auto io = ReplayLoopbackIo::fromText("device /dev/video3\n"
                                         "  driver v4l2 loopback\n"
                                         "  card Old\n"
                                         "  capabilities 0x05000002\n");
    ASSERT_TRUE(io);
    const auto devices = LoopbackDeviceFinder::list(*io);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].free);
}

TEST(LoopbackDeviceFinder, ChoosesThePreferredLabelThenTheFirstFreeNode) {
    const LoopbackDevice busyOurs{"/dev/video1", "Vantorelle直播伴侣", false};
    const LoopbackDevice freeOther{"/dev/video3", "Dummy video device (0x0003)", true};
    const LoopbackDevice freeSecond{"/dev/video4", "Second", true};
    const LoopbackDevice freeOurs{"/dev/video7", "Vantorelle直播伴侣", true};
    // Differs from the wanted label only by a suffix, and is listed ahead of freeOurs below, so a
    // prefix or substring match would pick /dev/video2 instead of /dev/video7.
    const LoopbackDevice similar{"/dev/video2", "Vantorelle直播伴侣 2", true};
    // List order is part of each case: with no matching label, {freeSecond, freeOther} must give
    // /dev/video4, the first entry, although /dev/video3 has the lower number.
    struct Case {
        const char *name;
        std::vector<LoopbackDevice> devices;
        const char *expected; // null: none
    } cases[] = {
        {"preferred after others", {freeOther, freeSecond, freeOurs}, "/dev/video7"},
        {"preferred taken by another writer", {busyOurs, freeOther, freeSecond}, "/dev/video3"},
        {"no label matches", {freeSecond, freeOther}, "/dev/video4"},
        {"label must match exactly", {similar, freeOurs}, "/dev/video7"},
        {"nothing free", {busyOurs}, nullptr},
        {"no loopback node", {}, nullptr},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so the "untouched" check proves that a failed choose() leaves
        // its output alone and no earlier pick carries over.
        LoopbackDevice chosen{"untouched", "", false};
        const int result = LoopbackDeviceFinder::choose(c.devices, "Vantorelle直播伴侣", &chosen);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, -1) << c.name;
            EXPECT_EQ(chosen.path, "untouched") << c.name;
        } else {
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_EQ(chosen.path, c.expected) << c.name;
        }
    }
}
