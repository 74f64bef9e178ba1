// The fixed effect tables and their lookups.
#include "effects/EffectCatalogues.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using C = EffectCatalogues;

// Positions count from zero, while the captions and pictures stand for tiles as the user sees
// them. The sampled rows are checked in three directions: position to entry, caption to click
// name, and catalogue name back to position.
TEST(Catalogues, FilterTilesAndNames) {
    const struct {
        int position;
        // Row 7 tells the two names apart: its caption yields "red tea", but only "redtea" leads
        // back to position 7.
        const char *caption, *catalogueName, *nameOnClick, *picture;
    } cases[] = {
        {0, "日系", "slowlived", "slowlived", ":/lvjing/Resources/lvjing/16slowlived.JPG"},
        {4, "自然", "nature", "nature", ":/lvjing/Resources/lvjing/19nature.JPG"},
        {7, "红茶", "redtea", "red tea", ":/lvjing/Resources/lvjing/18red tea.JPG"},
        {9, "樱花", "sakura", "sakura", ":/lvjing/Resources/lvjing/8delta.JPG"},
        {11, "黑白", "blackwhite", "blackwhite", ":/lvjing/Resources/lvjing/2blackwhite.JPG"},
    };
    for (const auto &c : cases) {
        const FilterCatalogueEntry *f = C::filterAt(c.position);
        // The fatal form of the check is needed because the next lines dereference f.
        ASSERT_NE(nullptr, f) << c.position;
        EXPECT_STREQ(c.caption, f->caption);
        EXPECT_STREQ(c.catalogueName, f->catalogueName);
        EXPECT_STREQ(c.nameOnClick, f->nameOnClick);
        EXPECT_STREQ(c.picture, f->tilePicture);
        EXPECT_EQ(c.nameOnClick, C::filterNameForCaption(c.caption));
        EXPECT_EQ(c.position, C::filterPositionForName(c.catalogueName));
    }
    // Only "红茶" clicks to a name other than its catalogue name.
    for (int i = 0; i < C::kFilterCount; ++i) {
        const FilterCatalogueEntry *f = C::filterAt(i);
        // One operand is a std::string, so the names are compared as text; two plain char pointers
        // would compare addresses.
        EXPECT_EQ(i == 7, std::string(f->catalogueName) != f->nameOnClick) << i;
    }
    // Tiles 6 and 10 share a picture.
    EXPECT_STREQ(C::filterAt(5)->tilePicture, C::filterAt(9)->tilePicture);
    EXPECT_EQ(nullptr, C::filterAt(-1));
    // Valid positions run from 0 to 11, so 12 is the first one past the end.
    EXPECT_EQ(nullptr, C::filterAt(12));
    EXPECT_EQ("", C::filterNameForCaption("复古"));
    EXPECT_EQ(-1, C::filterPositionForName("red tea"));
}

// A prop index of 0 means no prop and has no file, whereas slot 0 holds the beautification bundle.
// Index 13 and slot 13 both give item0501.bundle, and 14 is past the end of both.
TEST(Catalogues, BundleSlotsAndPropIndices) {
    EXPECT_STREQ("face_beautification.bundle", C::bundleFile(0));
    EXPECT_STREQ("hartshorn.bundle", C::bundleFile(5));
    EXPECT_STREQ("item0501.bundle", C::bundleFile(13));
    EXPECT_EQ(nullptr, C::bundleFile(14));
    EXPECT_EQ(nullptr, C::bundleFile(-1));
    EXPECT_EQ(nullptr, C::propBundleFile(0));
    EXPECT_STREQ("BeagleDog.bundle", C::propBundleFile(1));
    EXPECT_STREQ("item0501.bundle", C::propBundleFile(13));
    EXPECT_EQ(nullptr, C::propBundleFile(14));
    EXPECT_STREQ("v3.bundle", C::kTrackerBundle);
    EXPECT_STREQ("HDR_01.bundle", C::kFilterBundle);
    EXPECT_STREQ("assets/", C::kBundleFolder);
}

// Captions must match in full: "长颈鹿" gives 5, "长颈鹿2" gives 12, and the bare prefix "长颈" gives -1.
TEST(Catalogues, PropCaptionsAreDistinctKeys) {
    EXPECT_EQ(5, C::propIndexForCaption("长颈鹿"));
    EXPECT_EQ(12, C::propIndexForCaption("长颈鹿2"));
    EXPECT_EQ(1, C::propIndexForCaption("小狗"));
    EXPECT_EQ(13, C::propIndexForCaption("蝴蝶结"));
    EXPECT_EQ(-1, C::propIndexForCaption("长颈"));
    std::set<std::string> captions;
    for (int i = 0; i < C::kPropCount; ++i) {
        const PropCatalogueEntry *p = C::propAt(i);
        ASSERT_NE(nullptr, p);
        // Positions start at 0 but prop indices at 1, so position 11 carries index 12.
        EXPECT_EQ(i + 1, p->index);
        // insert() reports false in second for a caption already seen, which would make the
        // caption lookup ambiguous.
        EXPECT_TRUE(captions.insert(p->caption).second) << p->caption;
    }
    EXPECT_STREQ(":/tiezhi/Resources/tiezhi/12sdxue.png", C::propAt(11)->tilePicture);
    EXPECT_EQ(nullptr, C::propAt(13));
}

TEST(Catalogues, Pendants) {
    const char *const names[] = {"dianguanzhu", "peibanni", "baobao",
                                 "tuhao",       "shouhu",   "wozuimei"};
    // The names array has six entries in catalogue order, so a larger kPendantCount needs a
    // matching name here or the loop reads past its end.
    for (int i = 0; i < C::kPendantCount; ++i) {
        const PendantCatalogueEntry *p = C::pendantAt(i);
        ASSERT_NE(nullptr, p);
        EXPECT_STREQ(names[i], p->pendantName);
        EXPECT_EQ(names[i], C::pendantNameForCaption(p->caption));
    }
    EXPECT_STREQ("守护", C::pendantAt(4)->caption);
    EXPECT_STREQ(":/texiaowidget/qiupeiban", C::pendantAt(1)->tilePicture);
    EXPECT_EQ("", C::pendantNameForCaption("送花"));
    EXPECT_EQ(nullptr, C::pendantAt(6));
    EXPECT_STREQ(":/huamianwidget/tietu_front", C::kPropTileFrame);
}

} // namespace
