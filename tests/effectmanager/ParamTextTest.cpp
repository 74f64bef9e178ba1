/*
 * Checks how text parameters become integers, flags, colours, lists and code points, with emphasis
 * on what malformed input yields. The calls are independent of one another and share no state.
 */
#include "ParamText.h"

#include <gtest/gtest.h>

using EM::ParamMap;
using EM::ParamText;

TEST(ParamText, IntegersFallBackOrClamp) {
    // Text that is not wholly a number gives the fallback 5, while a number out of range is
    // clamped. The 20-digit value exceeds 64 bits and must still clamp to 100, not fall back.
    struct Case {
        const char *value;
        int expected;
    } cases[] = {{"42", 42},   {" -7 ", -7},   {"abc", 5},       {"", 5},
                 {"12abc", 5}, {"99999", 100}, {"-99999", -100}, {"99999999999999999999", 100}};
    for (const Case &c : cases) {
        const ParamMap params{{"n", c.value}};
        EXPECT_EQ(ParamText::integer(params, "n", 5, -100, 100), c.expected) << c.value;
    }
    EXPECT_EQ(ParamText::integer({}, "n", 5, -100, 100), 5);
}

TEST(ParamText, FlagsAndColours) {
    EXPECT_TRUE(ParamText::flag({{"f", "TRUE"}}, "f", false));
    // The fallback applies to a missing key; a present but empty or unknown value is false.
    EXPECT_FALSE(ParamText::flag({{"f", ""}}, "f", true));
    EXPECT_FALSE(ParamText::flag({{"f", "yes"}}, "f", true));
    EXPECT_TRUE(ParamText::flag({}, "f", true));

    EXPECT_EQ(ParamText::colour({{"c", "0080FF7F"}}, "c", 1), 0x0080FF7Fu);
    // Six digits get an opaque alpha appended, so 050a0f becomes 050A0FFF.
    EXPECT_EQ(ParamText::colour({{"c", "050a0f"}}, "c", 1), 0x050A0FFFu);
    EXPECT_EQ(ParamText::colour({{"c", "zz80FF7F"}}, "c", 1), 1u);
    EXPECT_EQ(ParamText::colour({{"c", "80FF7F"}}, "c", 1), 0x80FF7FFFu);
    EXPECT_EQ(ParamText::colour({{"c", "123"}}, "c", 1), 1u);
}

TEST(ParamText, PictureListsEndWithComma) {
    EXPECT_EQ(ParamText::list("a.png,b.png,"), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(ParamText::list(" a.png , ,b.png"), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(ParamText::list(",,").empty());
}

TEST(ParamText, Utf8DecodingSkipsMalformedBytes) {
    EXPECT_EQ(ParamText::decodeUtf8("a中!"), std::u32string(U"a中!"));
    // A stray continuation byte, a truncated sequence, an overlong form and a surrogate.
    EXPECT_EQ(ParamText::decodeUtf8("x\x80y\xE4\xB8"), std::u32string(U"xy"));
    // C0 AF is an overlong slash and must not come out as one; ED A0 80 encodes the surrogate
    // U+D800.
    EXPECT_EQ(ParamText::decodeUtf8("\xC0\xAF|\xED\xA0\x80|"), std::u32string(U"||"));
}
