/*
 * Draws subtitles into plain frames and measures the pixels that differ from the background, so no
 * reference pictures are needed. add() installs a text filter with usual settings plus the test's
 * own, draw() runs the chain at a given time, and changed() returns the box around what was drawn.
 * Expected positions come from the frame size, with margins where the font decides the exact
 * shape. Scrolling depends on the timestamps drawn earlier, so those tests draw in rising time
 * order.
 */
#include "EffectManager.h"
#include "FontLocator.h"
#include "TestFrame.h"

#include <gtest/gtest.h>

namespace {

class Text : public ::testing::Test {
protected:
    EM::EffectManager m_chain;

    void add(const EM::ParamMap &extra) {
        EM::ParamMap params{{"text", "欢迎来到直播间"},
                            {"font_file", "fonts\\msyh.ttf"},
                            {"font_size", "24"},
                            {"color", "FFFFFFFF"},
                            {"pos_x", "0"},
                            {"pos_y", "950"},
                            {"scroll", "false"},
                            {"showback", "false"},
                            {"speed", "0"},
                            {"random_color", "false"}};
        // Entries in extra overwrite the defaults, so a test names just the settings it cares
        // about.
        for (const auto &entry : extra)
            params[entry.first] = entry.second;
        // The name is the same each time, and a repeated add() has to displace the earlier filter.
        // Otherwise old text would stay in the picture and widen the measured box.
        m_chain.AddFilter("TestText", "TextFilter", params);
    }
    void draw(TestFrame &frame, std::uint32_t timestamp) {
        frame.image.timestamp = timestamp;
        m_chain.DoFilter(frame.image);
    }
};

// Inclusive pixel coordinates; -1 means nothing was drawn. Because both ends are included, right -
// left is one less than the width.
struct Extent {
    int top = -1, bottom = -1, left = -1, right = -1;
};

// Rows and columns (upright) holding pixels other than the background.
Extent changed(TestFrame &frame, std::uint32_t background) {
    Extent e;
    for (int y = 0; y < frame.image.height; ++y)
        for (int x = 0; x < frame.image.width; ++x) {
            if (frame.rgb(x, y) == background)
                continue;
            if (e.top < 0)
                e.top = y;
            // Rows are visited from top to bottom, so the last assignment is the lowest row.
            // Columns start over on each row and therefore need comparisons.
            e.bottom = y;
            if (e.left < 0 || x < e.left)
                e.left = x;
            e.right = std::max(e.right, x);
        }
    return e;
}

} // namespace

// The band (opaque red here) sits where pos_y says, inside the frame, upright in both row
// orders; the text lies inside the band.
TEST_F(Text, BandAndTextFollowPosY) {
    // 500 thousandths of 480 rows is row 240. 950 gives row 456, which leaves 24 rows, too few for
    // a band more than 30 high, so it is moved up to end at row 479. 2000 and -300 are held at the
    // bottom and top edges.
    struct Case {
        const char *posY;
        int top; // expected band top, -1: the band ends at the last row
    } cases[] = {{"0", 0}, {"500", 240}, {"950", -1}, {"2000", -1}, {"-300", 0}};
    for (int rowOrder : {EM::kRowsTopDown, EM::kRowsBottomUp}) {
        for (const Case &c : cases) {
            // The colour text is read as blue, green, red, alpha, so 0000FFFF is opaque red.
            add({{"pos_y", c.posY}, {"showback", "true"}, {"back_color", "0000FFFF"}});
            TestFrame band(640, 480, rowOrder, 40, 40, 40);
            draw(band, 0);
            const Extent b = changed(band, 0x282828);
            ASSERT_GE(b.top, 0) << c.posY;
            if (c.top >= 0)
                EXPECT_EQ(b.top, c.top) << c.posY << " rows " << rowOrder;
            else
                EXPECT_EQ(b.bottom, 479) << c.posY << " rows " << rowOrder;
            EXPECT_GT(b.bottom - b.top, 30);
            EXPECT_LT(b.bottom - b.top, 80);
            // Row b.top + 1 is free of glyphs, since the text is expected to begin at b.top + 2 or
            // lower.
            EXPECT_EQ(band.rgb(5, b.top + 1), 0xFF0000u);

            // Drawn again without the band, so that the measured box is that of the glyphs alone.
            add({{"pos_y", c.posY}});
            TestFrame text(640, 480, rowOrder, 40, 40, 40);
            draw(text, 0);
            const Extent t = changed(text, 0x282828);
            EXPECT_GE(t.top, b.top + 2) << c.posY;
            EXPECT_LE(t.bottom, b.bottom) << c.posY;
            EXPECT_GT(t.right - t.left, 150) << "seven glyphs at 32 px";
        }
    }
}

// The glyphs are upright: in an upright "T" the bar is above the stem.
TEST_F(Text, GlyphsAreUprightInBottomUpFrames) {
    add({{"text", "T"}, {"font_size", "48"}, {"pos_y", "0"}});
    TestFrame frame(640, 480, EM::kRowsBottomUp);
    draw(frame, 0);
    const Extent e = changed(frame, 0);
    ASSERT_GE(e.top, 0);
    auto litInRow = [&](int y) {
        int count = 0;
        for (int x = e.left; x <= e.right; ++x)
            count += frame.rgb(x, y) != 0;
        return count;
    };
    // The bar of the T fills far more of its row than the stem does. A picture turned upside down
    // would reverse the ratio. Both rows lie one pixel inside the box, away from its edges.
    EXPECT_GT(litInRow(e.top + 1), 3 * litInRow(e.bottom - 1));
}

TEST_F(Text, ColourAndTransparency) {
    // A filled square has solid colour at its centre, so the pixel there is not blended with the
    // background as a glyph edge would be.
    add({{"text", "■"}, {"color", "0000FFFF"}, {"font_size", "48"}});
    TestFrame opaque(640, 480, EM::kRowsBottomUp);
    draw(opaque, 0);
    const Extent e = changed(opaque, 0);
    ASSERT_GE(e.top, 0);
    EXPECT_EQ(opaque.rgb((e.left + e.right) / 2, (e.top + e.bottom) / 2), 0xFF0000u);

    add({{"text", "■"}, {"color", "0000FF00"}, {"font_size", "48"}});
    TestFrame hidden(640, 480, EM::kRowsBottomUp);
    draw(hidden, 0);
    EXPECT_LT(changed(hidden, 0).top, 0) << "alpha 00 draws nothing";
}

// The distance travelled depends on the time stamps only, not on how many frames there were;
// the sign of the speed gives the direction.
TEST_F(Text, ScrollingFollowsTimestamps) {
    auto leftEdgeAt = [&](const char *speed, std::uint32_t step, std::uint32_t until) {
        // Adding the filter again starts the movement afresh, and the draw at 1000 ms becomes its
        // starting time.
        add({{"text", "中文字幕"}, {"scroll", "true"}, {"speed", speed}});
        TestFrame frame(640, 480, EM::kRowsBottomUp);
        for (std::uint32_t t = 1000; t <= until; t += step) {
            // Without clearing, glyphs from earlier draws would remain and the left edge would be
            // that of an old position.
            frame.fill(0);
            draw(frame, t);
        }
        return changed(frame, 0).left;
    };
    // Both runs cover 1000 to 4000 ms, one in 61 draws and the other in 16, and must end at the
    // same place within a pixel. One more second at speed 80 adds 80 pixels.
    const int at20fps = leftEdgeAt("80", 50, 4000);
    const int at5fps = leftEdgeAt("80", 200, 4000);
    // A left edge at 0 could be clipped text, which would make the differences below meaningless.
    ASSERT_GT(at20fps, 0);
    EXPECT_NEAR(at20fps, at5fps, 1);
    EXPECT_NEAR(leftEdgeAt("80", 50, 5000) - at20fps, 80, 1);

    // Moving left makes the later edge the smaller one, so the subtraction is the other way round.
    const int leftward = leftEdgeAt("-80", 50, 4000);
    EXPECT_NEAR(leftward - leftEdgeAt("-80", 50, 5000), 80, 1);
}

TEST_F(Text, StandingTextStaysAtPosX) {
    add({{"pos_x", "500"}, {"scroll", "true"}, {"speed", "0"}});
    TestFrame first(640, 480, EM::kRowsBottomUp);
    draw(first, 0);
    TestFrame later(640, 480, EM::kRowsBottomUp);
    draw(later, 60000);
    const int left = changed(first, 0).left;
    // 500 thousandths of 640 is column 320; the 20 pixels above it allow for the blank margin
    // inside the first glyph.
    EXPECT_GE(left, 320);
    EXPECT_LT(left, 340);
    EXPECT_EQ(changed(later, 0).left, left);
}

// Text scales with the frame so a subtitle keeps its share of the picture.
TEST_F(Text, FontSizeScalesWithFrameWidth) {
    add({{"text", "中"}, {"font_size", "36"}});
    TestFrame small(640, 480, EM::kRowsBottomUp);
    draw(small, 0);
    TestFrame large(1280, 720, EM::kRowsBottomUp);
    draw(large, 0);
    const Extent s = changed(small, 0);
    const Extent l = changed(large, 0);
    // The width doubles while the height grows 1.5 times, so a ratio near 2 shows that the width
    // sets the scale. The tolerance covers rounding to whole pixels.
    EXPECT_NEAR(static_cast<double>(l.right - l.left) / (s.right - s.left), 2.0, 0.15);
}

// Every font of the subtitle panel and the settings file draws Chinese text, even where the
// file is a Windows path.
TEST_F(Text, EveryKnownFontFileDrawsChinese) {
    const char *files[] = {"fonts\\msyh.ttf",
                           "C:\\Windows\\Fonts\\simhei.ttf",
                           "C:\\Windows\\Fonts\\STXINWEI.TTF",
                           "C:\\Windows\\Fonts\\Simsun.ttc",
                           "C:\\Windows\\Fonts\\simkai.ttf",
                           "C:\\Windows\\Fonts\\FZSTK.TTF",
                           "C:\\Windows\\Fonts\\SIMLI.TTF",
                           "",
                           "/no/such/font.ttf"};
    for (const char *file : files) {
        // The empty name and the path that does not exist must also resolve to a usable font.
        EXPECT_FALSE(EM::FontLocator::resolve(file).path.empty()) << file;
        add({{"font_file", file}, {"text", "欢迎"}});
        TestFrame frame(640, 480, EM::kRowsBottomUp);
        draw(frame, 0);
        const Extent e = changed(frame, 0);
        EXPECT_GT(e.right - e.left, 40) << file;
    }
}

TEST_F(Text, RandomColourChangesEverySecond) {
    add({{"text", "■"}, {"random_color", "true"}, {"font_size", "48"}});
    std::vector<std::uint32_t> seen;
    for (std::uint32_t second = 0; second < 4; ++second) {
        TestFrame frame(640, 480, EM::kRowsBottomUp);
        // Samples at 500, 1500, 2500 and 3500 ms lie in the middle of their seconds, away from the
        // moment of change.
        draw(frame, second * 1000 + 500);
        const Extent e = changed(frame, 0);
        ASSERT_GE(e.top, 0);
        seen.push_back(frame.rgb((e.left + e.right) / 2, (e.top + e.bottom) / 2));
    }
    std::sort(seen.begin(), seen.end());
    // Random picks may repeat, so three different colours out of four are enough. std::unique
    // removes neighbouring duplicates, which is why the list is sorted first.
    EXPECT_GE(std::unique(seen.begin(), seen.end()) - seen.begin(), 3);
}
