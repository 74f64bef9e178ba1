/*
 * Checks the pendants' picture sequences, timings and default places against written-out
 * expectations, then against the picture files and the overlay filter. A pendant is chosen by a
 * kind from 0 to 5 and a size flag: high selects the 300 pixel pictures, otherwise the 150 pixel
 * ones apply. A definition is a map of strings that is handed to EffectManager as it stands, so
 * its picture list is one comma-separated string, which has to agree with the list from
 * frameFiles(). The last test needs VH_DATA_DIR and moves the process into that folder, because
 * the picture paths are relative to it.
 */
#include "effects/PendantDefinitions.h"

#include "EffectManager.h"
#include "platform/Paths.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

// Splits at commas and keeps only what a comma closes. "a.png,b.png," gives two entries and leaves
// start at 12, the length of the text. Without the final comma start would stay at 6, b.png would
// be dropped and the check below the loop would fail.
std::vector<std::string> entries(const std::string &pictures) {
    std::vector<std::string> list;
    std::size_t start = 0;
    for (std::size_t comma; (comma = pictures.find(',', start)) != std::string::npos;
         start = comma + 1)
        list.push_back(pictures.substr(start, comma - start));
    EXPECT_EQ(start, pictures.size()) << "the list ends with a comma";
    return list;
}

} // namespace

// Each row pins one picture set by its length and its two end names; the middle is covered by
// comparing the whole list with frameFiles(). The sets of one pendant can differ in length, as
// with kind 3, which has 100 base pictures but 99 high ones.
TEST(PendantDefinitions, TableOfSets) {
    struct Case {
        int kind;
        bool high;
        std::size_t count;
        const char *first;
        const char *last;
        // Kept as text because the definition stores strings. The positions are thousandths of the
        // frame's width and height, not pixels.
        const char *delay, *posX, *posY;
    } cases[] = {
        {0, false, 7, ".\\guajian\\dianguanzhu_pendant\\guanzhu150\\关注2_0000_图层-7.png",
         ".\\guajian\\dianguanzhu_pendant\\guanzhu150\\关注2_0006_图层-1.png", "1000", "0", "0"},
        {0, true, 7, ".\\guajian\\dianguanzhu_pendant\\guanzhu300\\关注_0000_图层-7.png",
         ".\\guajian\\dianguanzhu_pendant\\guanzhu300\\关注_0006_图层-1.png", "2000", "0", "0"},
        {1, false, 35, ".\\guajian\\peibanni_pendant\\150\\陪伴15000.png",
         ".\\guajian\\peibanni_pendant\\150\\陪伴15034.png", "2000", "0", "688"},
        {1, true, 35, ".\\guajian\\peibanni_pendant\\300\\陪伴你30000.png",
         ".\\guajian\\peibanni_pendant\\300\\陪伴你30034.png", "2000", "0", "583"},
        {2, false, 42, ".\\guajian\\qiubaobao_pendant\\150\\hug150_100.png",
         ".\\guajian\\qiubaobao_pendant\\150\\hug150_141.png", "1000", "235", "688"},
        {2, true, 42, ".\\guajian\\qiubaobao_pendant\\300\\hug300_100.png",
         ".\\guajian\\qiubaobao_pendant\\300\\hug300_141.png", "1000", "235", "583"},
        {3, false, 100, ".\\guajian\\tuhao_pendant\\150\\土豪150000.png",
         ".\\guajian\\tuhao_pendant\\150\\土豪150099.png", "3000", "766", "688"},
        {3, true, 99, ".\\guajian\\tuhao_pendant\\300\\土豪30000.png",
         ".\\guajian\\tuhao_pendant\\300\\土豪30098.png", "3000", "766", "583"},
        {4, false, 28, ".\\guajian\\qiushouhu_pendant\\150\\守护15000.png",
         ".\\guajian\\qiushouhu_pendant\\150\\守护15026.png", "2000", "532", "688"},
        {4, true, 28, ".\\guajian\\qiushouhu_pendant\\300\\守护30000.png",
         ".\\guajian\\qiushouhu_pendant\\300\\守护30026.png", "2000", "532", "583"},
        {5, false, 51, ".\\guajian\\wozuimei_pendant\\150\\最美15000.png",
         ".\\guajian\\wozuimei_pendant\\150\\最美15050.png", "2000", "766", "0"},
        {5, true, 50, ".\\guajian\\wozuimei_pendant\\300\\最美30000.png",
         ".\\guajian\\wozuimei_pendant\\300\\最美30049.png", "2000", "766", "0"},
    };
    PendantDefinitions definitions;
    std::size_t total = 0;
    std::set<std::string> distinct;
    for (const Case &c : cases) {
        const auto &definition = definitions.definition(c.kind, c.high);
        const std::vector<std::string> list = entries(definition.at("pictures"));
        // Must be fatal: front() and back() on an empty list are undefined.
        ASSERT_EQ(list.size(), c.count) << c.first;
        EXPECT_EQ(list.front(), c.first);
        EXPECT_EQ(list.back(), c.last);
        EXPECT_EQ(list, PendantDefinitions::frameFiles(c.kind, c.high));
        // The six keys are pictures, fps, loop, delay, pos_x and pos_y, so a key added to the
        // definitions has to be counted here too.
        EXPECT_EQ(definition.size(), 6u);
        EXPECT_EQ(definition.at("fps"), "10");
        EXPECT_EQ(definition.at("loop"), "true");
        EXPECT_EQ(definition.at("delay"), c.delay);
        EXPECT_EQ(definition.at("pos_x"), c.posX);
        EXPECT_EQ(definition.at("pos_y"), c.posY);
        total += list.size();
        distinct.insert(list.begin(), list.end());
    }
    EXPECT_EQ(total, 524u);
    // Two fewer than the total, because both sets of kind 4 name their first picture twice.
    EXPECT_EQ(distinct.size(), 522u);

    const auto shouhu = PendantDefinitions::frameFiles(4, false);
    // The repeated first picture shifts the rest by one: entry 2 is number 15001, and 28 entries
    // end at 15026.
    EXPECT_EQ(shouhu[0], shouhu[1]);
    EXPECT_EQ(shouhu[2], ".\\guajian\\qiushouhu_pendant\\150\\守护15001.png");
    const auto guanzhu = PendantDefinitions::frameFiles(0, false);
    // These names hold two counters running in opposite directions: entry 0 has layer 7, entry 3
    // has layer 4 and entry 6 has layer 1.
    EXPECT_EQ(guanzhu[3], ".\\guajian\\dianguanzhu_pendant\\guanzhu150\\关注2_0003_图层-4.png");
}

// Pendants added with their default places never cover each other, and stay inside the frame:
// a pendant is 150 pixels of the 640 x 480 frame and 300 of the 1280 x 720 one.
TEST(PendantDefinitions, DefaultPlacesDoNotOverlap) {
    struct Set {
        bool high;
        int width, height, side;
    } sets[] = {{false, 640, 480, 150}, {true, 1280, 720, 300}};
    PendantDefinitions definitions;
    for (const Set &set : sets) {
        struct Box {
            int left, top, right, bottom;
        };
        std::vector<Box> boxes;
        for (int kind = 0; kind < PendantDefinitions::kPendantCount; ++kind) {
            const auto &definition = definitions.definition(kind, set.high);
            // Multiplying before the integer division keeps the precision, and the result is cut
            // down to whole pixels. For 766 at width 640 this gives 490, and 490 + 150 ends
            // exactly at the right edge.
            const int left = std::stoi(definition.at("pos_x")) * set.width / 1000;
            const int top = std::stoi(definition.at("pos_y")) * set.height / 1000;
            const Box box{left, top, left + set.side, top + set.side};
            EXPECT_GE(box.left, 0) << kind;
            EXPECT_GE(box.top, 0) << kind;
            EXPECT_LE(box.right, set.width) << kind << (set.high ? " high" : " base");
            EXPECT_LE(box.bottom, set.height) << kind << (set.high ? " high" : " base");
            for (std::size_t other = 0; other < boxes.size(); ++other) {
                const Box &b = boxes[other];
                // Edges may touch, hence <= and not <. In the base set kind 4 spans 340 to 490
                // across and kind 3 starts at 490.
                const bool apart = box.right <= b.left || b.right <= box.left ||
                                   box.bottom <= b.top || b.bottom <= box.top;
                EXPECT_TRUE(apart)
                    << "kinds " << other << " and " << kind << (set.high ? " (high)" : " (base)");
            }
            boxes.push_back(box);
        }
    }
}

// Names and kinds have to convert both ways, with -1 for a name that is not in the table.
TEST(PendantDefinitions, NamesKindsAndEdits) {
    const char *names[] = {"dianguanzhu", "peibanni", "baobao", "tuhao", "shouhu", "wozuimei"};
    for (int kind = 0; kind < 6; ++kind) {
        EXPECT_EQ(PendantDefinitions::pendantName(kind), names[kind]);
        EXPECT_EQ(PendantDefinitions::kindOf(names[kind]), kind);
    }
    EXPECT_EQ(PendantDefinitions::kindOf("guanzhu"), -1);
    EXPECT_EQ(PendantDefinitions::pendantName(6), "");

    PendantDefinitions definitions;
    // definition() hands out a reference, so this edit stays in the object. It reaches the base
    // set only: the 1280 x 720 lookup after it still finds 235.
    definitions.definition(2, false)["pos_x"] = "410";
    EXPECT_EQ(definitions.definitionForOutput(2, 640, 480).at("pos_x"), "410");
    EXPECT_EQ(definitions.definitionForOutput(2, 1280, 720).at("pos_x"), "235");
    // An output of neither listed size falls back to the base set, which shows here as the edited
    // 410.
    EXPECT_EQ(definitions.definitionForOutput(2, 1920, 1080).at("pos_x"), "410");
    // Writing through the reference for an unknown kind must leave no trace: the next request has
    // to give an empty map again.
    definitions.definition(9, true)["pos_x"] = "1";
    EXPECT_TRUE(definitions.definition(9, true).empty());
    EXPECT_TRUE(definitions.definition(-1, false).empty());
    // Restores the built-in values, discarding the 410 set above.
    definitions.reset();
    EXPECT_EQ(definitions.definition(2, false).at("pos_x"), "235");
}

// Every frame the definitions name exists in the data folder as a picture of its set's size
// with transparency, and a definition handed to the overlay filter draws into a frame.
TEST(PendantDefinitions, GeneratedFramesExistAndDraw) {
    const char *data = std::getenv("VH_DATA_DIR");
    ASSERT_NE(data, nullptr);
    // The working directory belongs to the whole process, so relative paths used after this point
    // resolve inside the data folder.
    ASSERT_EQ(chdir(data), 0);
    for (int kind = 0; kind < PendantDefinitions::kPendantCount; ++kind) {
        for (bool high : {false, true}) {
            const auto files = PendantDefinitions::frameFiles(kind, high);
            for (const std::string &file : files)
                ASSERT_TRUE(platform::fileExists(platform::nativePath(file))) << file;
            for (const std::string &file : {files.front(), files.back()}) {
                // IMREAD_UNCHANGED keeps the alpha channel; the default mode would return three
                // channels and fail the check for four. Only the first and last picture of a set
                // are decoded, the others just have to exist.
                const cv::Mat picture =
                    cv::imread(platform::nativePath(file), cv::IMREAD_UNCHANGED);
                EXPECT_EQ(picture.cols, high ? 300 : 150) << file;
                EXPECT_EQ(picture.rows, high ? 300 : 150) << file;
                EXPECT_EQ(picture.channels(), 4) << file;
            }
        }
    }
    EXPECT_TRUE(platform::fileExists(platform::nativePath(".//guajian//left_bg.png")));

    PendantDefinitions definitions;
    EM::EffectManager chain;
    auto *manager = &chain;
    manager->AddFilter("baobao", "OverlayFilter", definitions.definition(2, false));
    // The frame starts all black, so any non-zero byte later on was drawn by the filter.
    std::vector<unsigned char> frame(640 * 480 * 3, 0);
    EM::EffectImage image{};
    image.pixels = frame.data();
    image.width = 640;
    image.height = 480;
    // Bytes per row: 640 pixels of 3 bytes, without padding.
    image.stride = 1920;
    image.rowOrder = EM::kRowsBottomUp;
    int changed = 0;
    // Draws again until something shows, at most 200 times with 10 ms between tries, so about two
    // seconds of waiting. The count is taken from the first frame that changed.
    for (int attempt = 0; attempt < 200 && changed == 0; ++attempt) {
        manager->DoFilter(image);
        for (unsigned char byte : frame)
            changed += byte != 0;
        if (changed == 0)
            usleep(10000); // the frames load on a worker
    }
    EXPECT_GT(changed, 1000);
    manager->Clear();
}
