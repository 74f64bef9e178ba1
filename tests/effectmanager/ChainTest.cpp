/*
 * Checks the filter chain of the effect manager by the pixels it leaves in a frame. Small frames
 * with numbered pixels show where the mirror moved them, and larger ones show where text was drawn
 * and that odd parameters do no harm. The later tests run one chain over two layouts of the same
 * picture and demand equal results. The tests add filters by name, and adding a name again
 * replaces its filter, which the loops over mirror modes rely on.
 */
#include "EffectManager.h"
#include "OverlayFilter.h"
#include "TestFrame.h"

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <gtest/gtest.h>

namespace {

class Chain : public ::testing::Test {
protected:
    EM::EffectManager *manager() { return &m_chain; }
    EM::EffectManager m_chain;
};

// A 4 x 2 frame whose pixel (x, y) carries red = 10 * (x + 1) + y.
TestFrame numbered(int rowOrder) {
    // Byte 2 is red, as pixels are stored blue, green, red. The tens digit gives the column and
    // the units digit the row, so 41 is the last pixel of row 1.
    TestFrame frame(4, 2, rowOrder);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame.at(x, y)[2] = static_cast<unsigned char>(10 * (x + 1) + y);
    return frame;
}

// Reads through at(), so one list of expected values serves both row orders.
std::vector<int> reds(TestFrame &frame) {
    std::vector<int> values;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            values.push_back(frame.at(x, y)[2]);
    return values;
}

} // namespace

TEST_F(Chain, AddReplaceDeleteAndRef) {
    // An unknown filter type and an empty name are both refused, and the refused name must leave
    // no entry behind.
    EXPECT_FALSE(manager()->AddFilter("x", "BlurFilter", {}));
    EXPECT_FALSE(manager()->AddFilter("", "MirrorFilter", {}));
    EXPECT_EQ(manager()->Ref("x"), nullptr);

    ASSERT_TRUE(manager()->AddFilter("m", "MirrorFilter", {{"hflip", "true"}}));
    // The second add under the same name must succeed and replace the first, so one name remains.
    ASSERT_TRUE(manager()->AddFilter("m", "MirrorFilter", {{"vflip", "true"}}));
    EXPECT_EQ(manager()->Names(), std::vector<std::string>{"m"});
    ASSERT_NE(manager()->Ref("m"), nullptr);
    EXPECT_STREQ(manager()->Ref("m")->Type(), "MirrorFilter");

    EXPECT_TRUE(manager()->DelFilter("m"));
    // The name is already gone, so deleting it again reports failure.
    EXPECT_FALSE(manager()->DelFilter("m"));
    EXPECT_EQ(manager()->Ref("m"), nullptr);
}

TEST_F(Chain, MirrorModes) {
    // From a row 10 20 30 40, hflip gives 40 30 20 10, and dside keeps the left half and reflects
    // it to give 10 20 20 10; vflip swaps the rows. An empty value counts as off.
    struct Case {
        const char *dside, *hflip, *vflip;
        std::vector<int> expected; // reds, row 0 then row 1 (upright)
    } cases[] = {
        {"false", "true", "false", {40, 30, 20, 10, 41, 31, 21, 11}},
        {"false", "false", "true", {11, 21, 31, 41, 10, 20, 30, 40}},
        {"true", "false", "false", {10, 20, 20, 10, 11, 21, 21, 11}},
        {"", "true", "true", {41, 31, 21, 11, 40, 30, 20, 10}},
        {"false", "false", "false", {10, 20, 30, 40, 11, 21, 31, 41}},
    };
    for (int rowOrder : {EM::kRowsTopDown, EM::kRowsBottomUp}) {
        for (const Case &c : cases) {
            // Replaces the previous case's mirror, so no flag carries over from one case to the
            // next.
            manager()->AddFilter("TestMirror", "MirrorFilter",
                                 {{"dside", c.dside}, {"hflip", c.hflip}, {"vflip", c.vflip}});
            TestFrame frame = numbered(rowOrder);
            ASSERT_TRUE(manager()->DoFilter(frame.image));
            EXPECT_EQ(reds(frame), c.expected)
                << c.dside << c.hflip << c.vflip << " rows " << rowOrder;
        }
    }
}

TEST_F(Chain, SetParamChangesOnlyTheKeysGiven) {
    manager()->AddFilter("TestMirror", "MirrorFilter", {{"hflip", "true"}});
    // The hflip given at creation must survive this call. With both flips active the first pixel
    // is 41, the one that started in the opposite corner.
    manager()->Ref("TestMirror")->SetParam({{"vflip", "true"}});
    TestFrame frame = numbered(EM::kRowsTopDown);
    manager()->DoFilter(frame.image);
    EXPECT_EQ(reds(frame), (std::vector<int>{41, 31, 21, 11, 40, 30, 20, 10}));
}

TEST_F(Chain, UnusableFramesAreRefusedUntouched) {
    manager()->AddFilter("TestMirror", "MirrorFilter", {{"hflip", "true"}});
    TestFrame frame = numbered(EM::kRowsTopDown);
    const std::vector<int> before = reds(frame);

    // Copies the record but not the pixels, so a write through any of the bad records that keep
    // the pointer would show in the final comparison.
    EM::EffectImage bad = frame.image;
    // Shorter than a row, which needs 4 * 3 = 12 bytes.
    bad.stride = 3;
    EXPECT_FALSE(manager()->DoFilter(bad));
    // Starting again from the good record leaves one fault at a time, so each refusal has a single
    // possible cause.
    bad = frame.image;
    bad.pixelFormat = 7;
    EXPECT_FALSE(manager()->DoFilter(bad));
    bad = frame.image;
    bad.height = 0;
    EXPECT_FALSE(manager()->DoFilter(bad));
    bad = frame.image;
    bad.pixels = nullptr;
    EXPECT_FALSE(manager()->DoFilter(bad));
    EXPECT_EQ(reds(frame), before);
}

// Whatever the parameters say, a frame is filtered without a crash and keeps its size.
TEST_F(Chain, BadParametersNeverCrash) {
    const std::string corrupt = scratchFolder() + "/broken.png";
    std::ofstream(corrupt) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR garbage";
    const std::string folder = scratchFolder();
    // Covers missing, unparsable, negative and huge values, text that is not valid UTF-8, a folder
    // given as a font, and pictures that are absent or broken.
    struct Case {
        const char *type;
        EM::ParamMap params;
    } cases[] = {
        {"MirrorFilter", {}},
        {"MirrorFilter", {{"hflip", "maybe"}}},
        {"TextFilter", {}},
        {"TextFilter", {{"text", "\xFF\xFE\xC3"}, {"font_size", "-5"}}},
        {"TextFilter", {{"text", "大字"}, {"font_size", "99999999999"}, {"pos_y", "abc"}}},
        {"TextFilter", {{"text", "x"}, {"color", "zz"}, {"back_color", ""}, {"speed", "1e999"}}},
        {"TextFilter",
         {{"text", "x"}, {"font_file", folder}, {"scroll", "true"}, {"speed", "-80"}}},
        {"TextFilter", {{"text", std::string(5000, 'w')}, {"pos_x", "-999999"}}},
        {"OverlayFilter", {}},
        {"OverlayFilter", {{"pictures", ""}, {"fps", "abc"}}},
        {"OverlayFilter", {{"pictures", folder + "/none.png,"}, {"fps", "0"}, {"delay", "-5"}}},
        {"OverlayFilter", {{"pictures", corrupt + ",,"}, {"pos_x", "2000"}, {"pos_y", "-3000"}}},
    };
    int name = 0;
    // Bad values must not stop a filter from being added. Distinct names f0, f1 and so on keep all
    // the filters in one chain, so each frame below passes through the whole set.
    for (const Case &c : cases)
        EXPECT_TRUE(manager()->AddFilter("f" + std::to_string(name++), c.type, c.params));
    for (int i = 0; i < name; ++i) {
        // The cast gives null for mirror and text filters, so the wait applies to overlays alone
        // and the frames below meet them with loading finished.
        if (auto *overlay =
                dynamic_cast<EM::OverlayFilter *>(manager()->Ref("f" + std::to_string(i))))
            overlay->waitForPictures();
    }
    // One frame is a single pixel, the smallest possible, and the other is 640 x 480.
    for (int size : {1, 640}) {
        TestFrame frame(size, size == 1 ? 1 : 480, EM::kRowsBottomUp, 50, 50, 50);
        // Ten frames with timestamps 0 to 360, so filters that depend on time are run at more than
        // their first moment.
        for (std::uint32_t t = 0; t < 400; t += 40) {
            frame.image.timestamp = t;
            EXPECT_TRUE(manager()->DoFilter(frame.image));
        }
    }
}

TEST_F(Chain, MirrorIsDrawnBeforeTextWhateverTheOrderOfAdding) {
    // Text at the left edge; a mirror added afterwards must not move it to the right.
    manager()->AddFilter("TestText", "TextFilter",
                         {{"text", "WWWW"},
                          {"color", "FFFFFFFF"},
                          {"showback", "false"},
                          {"font_size", "24"},
                          {"pos_x", "0"},
                          {"pos_y", "0"}});
    manager()->AddFilter("TestMirror", "MirrorFilter", {{"hflip", "true"}});
    // Names() lists the mirror first although it was added last, so the order of the chain does
    // not follow the order of adding.
    EXPECT_EQ(manager()->Names(), (std::vector<std::string>{"TestMirror", "TestText"}));
    TestFrame frame(640, 480, EM::kRowsBottomUp);
    manager()->DoFilter(frame.image);
    // Counts bright pixels in the top 80 rows, split at the middle column 320. A mirror run after
    // the text would carry it from the left edge to the right half and show up in litRight.
    int lit = 0, litRight = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 640; ++x)
            if (frame.at(x, y)[0] > 128)
                ++(x < 320 ? lit : litRight);
    // Proves that text was drawn at all; without this a blank frame would pass the next check.
    EXPECT_GT(lit, 50);
    EXPECT_EQ(litRight, 0);
}

// The row reversal works in blocks of pixels; every width must come out exact.
TEST_F(Chain, MirrorIsExactAtAnyWidth) {
    // The list has widths below, at and next to small multiples of four and six, so leftover
    // pixels after whole blocks are covered, and a single column, where nothing can move.
    for (int width : {1, 2, 5, 6, 7, 11, 12, 13, 16, 17, 640, 641}) {
        for (const char *mode : {"hflip", "dside"}) {
            // The new filter replaces the old one, so the hflip of the first mode is off when
            // dside is tested.
            manager()->AddFilter("TestMirror", "MirrorFilter", {{mode, "true"}});
            TestFrame frame(width, 3, EM::kRowsBottomUp);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        frame.at(x, y)[c] = static_cast<unsigned char>(x * 7 + y * 3 + c);
            manager()->DoFilter(frame.image);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    // The source column for hflip. For dside the left half, with the middle column
                    // of an odd width, stays in place: at width 5 columns 0 to 2 keep their
                    // pixels, column 3 takes column 1 and column 4 takes column 0.
                    int from = width - 1 - x;
                    if (std::string(mode) == "dside")
                        from = x < (width + 1) / 2 ? x : width - 1 - x;
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(frame.at(x, y)[c],
                                  static_cast<unsigned char>(from * 7 + y * 3 + c))
                            << mode << " width " << width << " x " << x;
                }
        }
    }
}

// Camera frames already widened to four bytes are drawn into in place: every filter gives the
// colours it gives a three-byte frame, and the fourth byte travels with its pixel under the
// mirror and is left alone by text and pendants. Widths around the mirror's blocks of four and
// a full camera width, with a half-transparent pendant and text on a half-transparent band.
TEST_F(Chain, FourBytePixelsGetTheColoursOfThreeBytePixels) {
    const std::string pendant = scratchFolder() + "/four-byte-pendant.png";
    // Alpha rises by 19 per step right or down, from 0 to 247 where x + y is 13, then wraps to 10,
    // so the pendant has transparent, partly covering and nearly opaque pixels.
    cv::Mat picture(9, 14, CV_8UC4);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec4b>(y, x) =
                cv::Vec4b(static_cast<unsigned char>(x * 17), static_cast<unsigned char>(y * 23),
                          200, static_cast<unsigned char>((x + y) * 19));
    ASSERT_TRUE(cv::imwrite(pendant, picture));

    struct Mirror {
        const char *dside, *hflip, *vflip;
    } mirrors[] = {{"false", "true", "false"},
                   {"true", "false", "false"},
                   {"false", "false", "true"},
                   {"true", "true", "true"}};
    for (const Mirror &m : mirrors) {
        // Starts each mirror combination from an empty chain, so the text and pendant are added
        // afresh as well.
        manager()->Clear();
        manager()->AddFilter("TestMirror", "MirrorFilter",
                             {{"dside", m.dside}, {"hflip", m.hflip}, {"vflip", m.vflip}});
        manager()->AddFilter("TestText", "TextFilter",
                             {{"text", "Wx"},
                              {"color", "30C0F0FF"},
                              {"back_color", "20406080"},
                              {"showback", "true"},
                              {"font_size", "12"},
                              {"pos_x", "100"},
                              {"pos_y", "300"}});
        manager()->AddFilter("pendant", "OverlayFilter", {{"pictures", pendant + ","}});
        // Both frames must be drawn with the picture loaded; if it arrived between the two calls,
        // their colours would differ for a reason unrelated to the pixel format.
        dynamic_cast<EM::OverlayFilter *>(manager()->Ref("pendant"))->waitForPictures();

        for (int width : {3, 4, 7, 8, 9, 13, 1280}) {
            const int height = 40;
            TestFrame narrow(width, height, EM::kRowsBottomUp);
            // Packed rows of four bytes per pixel, matching the stride of width * 4 set below.
            std::vector<unsigned char> wide(static_cast<std::size_t>(width) * height * 4);
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x) {
                    // Addresses the buffers by row in memory, not by upright row as at() does, so
                    // the same index means the same pixel in both.
                    unsigned char *three =
                        narrow.bytes.data() + (static_cast<std::size_t>(row) * width + x) * 3;
                    unsigned char *four =
                        wide.data() + (static_cast<std::size_t>(row) * width + x) * 4;
                    for (int c = 0; c < 3; ++c)
                        three[c] = four[c] = static_cast<unsigned char>(x * 5 + row * 11 + c * 70);
                    // A pattern of its own for the fourth byte, so its value after filtering tells
                    // which pixel it came from.
                    four[3] = static_cast<unsigned char>(x * 3 + row * 7);
                }
            // The copy keeps the size and row order of the three-byte frame; pixels, stride and
            // format are what differ.
            EM::EffectImage wideImage = narrow.image;
            wideImage.pixels = wide.data();
            wideImage.stride = width * 4;
            wideImage.pixelFormat = EM::kFormatBgra32;
            // Equal timestamps keep anything that depends on time the same in both runs.
            narrow.image.timestamp = wideImage.timestamp = 1000;
            ASSERT_TRUE(manager()->DoFilter(narrow.image));
            ASSERT_TRUE(manager()->DoFilter(wideImage));

            const bool dside = std::string(m.dside) == "true";
            const bool hflip = std::string(m.hflip) == "true";
            const bool vflip = std::string(m.vflip) == "true";
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x) {
                    const unsigned char *three =
                        narrow.bytes.data() + (static_cast<std::size_t>(row) * width + x) * 3;
                    const unsigned char *four =
                        wide.data() + (static_cast<std::size_t>(row) * width + x) * 4;
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(four[c], three[c]) << m.dside << m.hflip << m.vflip << " width "
                                                     << width << " at " << x << "," << row;
                    // Where the fourth byte came from: the mirror's steps in their order.
                    int fromX = x;
                    // Works back from a result pixel to its source. Rows and columns are
                    // independent, so the row can be settled first.
                    int fromRow = vflip ? height - 1 - row : row;
                    if (hflip)
                        fromX = width - 1 - fromX;
                    // The fold comes after the turn is undone, so the left half of the source is
                    // the one that survives. At width 7 with hflip and dside, column 0 goes to 6
                    // and then back to 0.
                    if (dside && fromX >= (width + 1) / 2)
                        fromX = width - 1 - fromX;
                    ASSERT_EQ(four[3], static_cast<unsigned char>(fromX * 3 + fromRow * 7))
                        << m.dside << m.hflip << m.vflip << " width " << width << " at " << x << ","
                        << row;
                }
        }
    }
}

// A writer that turns frames left-right while it fills them hands them to DoFilterTurned; the
// result is DoFilter's on the unturned frame for every chain, also one whose mirror does not
// start with the turn (the frame is turned back first) and one without a mirror.
TEST_F(Chain, TurnedFramesComeOutAsUnturnedOnes) {
    // startsWithTurn is expected where hflip is on and dside is off. With dside on, the fold comes
    // first, so a frame turned beforehand would have the wrong half kept. A vflip does not matter,
    // since it moves rows only.
    struct Case {
        const char *dside, *hflip, *vflip; // null: no mirror in the chain
        bool startsWithTurn;
    } cases[] = {
        {"false", "true", "false", true},  {"false", "true", "true", true},
        {"true", "true", "false", false},  {"true", "false", "false", false},
        {"false", "false", "true", false}, {nullptr, nullptr, nullptr, false},
    };
    constexpr int kWidth = 13, kHeight = 6;
    for (const Case &c : cases) {
        // Without this the case that has no mirror would still hold the one from the case before.
        manager()->Clear();
        if (c.dside)
            manager()->AddFilter("TestMirror", "MirrorFilter",
                                 {{"dside", c.dside}, {"hflip", c.hflip}, {"vflip", c.vflip}});
        manager()->AddFilter("TestText", "TextFilter",
                             {{"text", "W"}, {"font_size", "4"}, {"pos_x", "0"}, {"pos_y", "0"}});
        EXPECT_EQ(manager()->StartsWithLeftRightTurn(), c.startsWithTurn) << c.dside << c.hflip;

        std::vector<unsigned char> plain(kWidth * kHeight * 4), turned(plain.size());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int b = 0; b < 4; ++b) {
                    const auto value = static_cast<unsigned char>(x * 19 + y * 7 + b * 50);
                    plain[(y * kWidth + x) * 4 + b] = value;
                    // The same picture with its columns reversed: at width 13 the pixel of column
                    // 0 is stored in column 12, with its four bytes in their usual order.
                    turned[(y * kWidth + kWidth - 1 - x) * 4 + b] = value;
                }
        // Zeroed first, so the timestamp is 0 in both runs.
        EM::EffectImage image{};
        image.width = kWidth;
        image.height = kHeight;
        image.stride = kWidth * 4;
        image.pixelFormat = EM::kFormatBgra32;
        image.rowOrder = EM::kRowsBottomUp;
        image.pixels = plain.data();
        ASSERT_TRUE(manager()->DoFilter(image));
        // The same record is used again with nothing but the buffer changed, so the two calls
        // differ in how the columns are stored and in no other way.
        image.pixels = turned.data();
        ASSERT_TRUE(manager()->DoFilterTurned(image));
        // Compares whole buffers, so the fourth bytes must match as well as the colours.
        EXPECT_EQ(turned, plain) << (c.dside ? c.dside : "no mirror") << (c.hflip ? c.hflip : "")
                                 << (c.vflip ? c.vflip : "");
    }
}
