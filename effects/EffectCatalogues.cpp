/*
 * Holds the fixed tables of filters, bundles, props and pendants and answers lookups in them by
 * position, caption or name. A clicked caption is turned into the value that the rest of the
 * program works with: a filter name, a prop index or a pendant name. Prop indexes lead on into the
 * bundle table, whose order is the slot order CFaceBeauty loads by. The returned pointers refer to
 * constant static tables, so they stay valid for the whole run and are not to be freed.
 */
#include "effects/EffectCatalogues.h"

#include "platform/TranslationMark.h"

namespace {

// The second and third columns differ for one entry: a click on the "redtea" filter sets "red
// tea", with a space, while filterPositionForName compares with "redtea". The array size is fixed
// by kFilterCount; raising the count without adding an entry would leave null captions, which the
// caption search must not meet.
const FilterCatalogueEntry kFilters[EffectCatalogues::kFilterCount] = {
    {QT_TRANSLATE_NOOP("EffectCatalogues", "日系"), "slowlived", "slowlived",
     ":/lvjing/Resources/lvjing/16slowlived.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "阳光"), "dry", "dry",
     ":/lvjing/Resources/lvjing/17dry.JPG"},
    {"HDR", "HDR", "HDR", ":/lvjing/Resources/lvjing/10HDR.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "粉色"), "pink", "pink",
     ":/lvjing/Resources/lvjing/12pink.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "自然"), "nature", "nature",
     ":/lvjing/Resources/lvjing/19nature.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "温暖"), "delta", "delta",
     ":/lvjing/Resources/lvjing/8delta.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "女神"), "girly", "girly",
     ":/lvjing/Resources/lvjing/14girly.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "红茶"), "redtea", "red tea",
     ":/lvjing/Resources/lvjing/18red tea.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "清爽"), "refreshing", "refreshing",
     ":/lvjing/Resources/lvjing/15refreshing.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "樱花"), "sakura", "sakura",
     ":/lvjing/Resources/lvjing/8delta.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "网红"), "abao", "abao",
     ":/lvjing/Resources/lvjing/1abao.JPG"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "黑白"), "blackwhite", "blackwhite",
     ":/lvjing/Resources/lvjing/2blackwhite.JPG"},
};

// The position in this table is the slot number. CFaceBeauty takes slot 0 as its beauty item and
// passes a prop index as the slot, so moving a row makes a tile draw another prop.
const BundleCatalogueEntry kBundles[EffectCatalogues::kBundleCount] = {
    {"face_beautification.bundle", "beauty item"},
    {"BeagleDog.bundle", "prop 1"},
    {"ColorCrown.bundle", "prop 2"},
    {"Deer.bundle", "prop 3"},
    {"HappyRabbi.bundle", "prop 4"},
    {"hartshorn.bundle", "prop 5"},
    {"Mood.bundle", "prop 6"},
    {"PrincessCrown.bundle", "prop 7"},
    {"tiara.bundle", "prop 8"},
    {"YellowEar.bundle", "prop 9"},
    {"item0204.bundle", "prop 10"},
    {"item0208.bundle", "prop 11"},
    {"item0210.bundle", "prop 12"},
    {"item0501.bundle", "prop 13"},
};

// `index` is the position plus one and must name the matching row of kBundles: propAt(0) has index
// 1, which is BeagleDog.bundle. Code that starts from a position has to go through `index` to
// reach the bundle.
const PropCatalogueEntry kProps[EffectCatalogues::kPropCount] = {
    {1, QT_TRANSLATE_NOOP("EffectCatalogues", "小狗"), ":/tiezhi/Resources/tiezhi/1aixingou.png"},
    {2, QT_TRANSLATE_NOOP("EffectCatalogues", "五彩皇冠"),
     ":/tiezhi/Resources/tiezhi/2ColorCrown.png"},
    {3, QT_TRANSLATE_NOOP("EffectCatalogues", "麋鹿"), ":/tiezhi/Resources/tiezhi/3Deer.png"},
    {4, QT_TRANSLATE_NOOP("EffectCatalogues", "兔子"), ":/tiezhi/Resources/tiezhi/4sdtu.png"},
    {5, QT_TRANSLATE_NOOP("EffectCatalogues", "长颈鹿"), ":/tiezhi/Resources/tiezhi/5sdlu.png"},
    {6, QT_TRANSLATE_NOOP("EffectCatalogues", "心情气泡"), ":/tiezhi/Resources/tiezhi/6tears.png"},
    {7, QT_TRANSLATE_NOOP("EffectCatalogues", "公主皇冠"),
     ":/tiezhi/Resources/tiezhi/7PrincessCrown.png"},
    {8, QT_TRANSLATE_NOOP("EffectCatalogues", "花环"), ":/tiezhi/Resources/tiezhi/8tiara.png"},
    {9, QT_TRANSLATE_NOOP("EffectCatalogues", "黄鼻子"),
     ":/tiezhi/Resources/tiezhi/9YellowEar.png"},
    {10, QT_TRANSLATE_NOOP("EffectCatalogues", "小兔吃萝卜"),
     ":/tiezhi/Resources/tiezhi/10item0204.png"},
    {11, QT_TRANSLATE_NOOP("EffectCatalogues", "海豚"), ":/tiezhi/Resources/tiezhi/11item0208.png"},
    {12, QT_TRANSLATE_NOOP("EffectCatalogues", "长颈鹿2"), ":/tiezhi/Resources/tiezhi/12sdxue.png"},
    {13, QT_TRANSLATE_NOOP("EffectCatalogues", "蝴蝶结"),
     ":/tiezhi/Resources/tiezhi/13aixinniao.png"},
};

// The names and their order match kNames in PendantDefinitions.cpp, so a position here is also the
// pendant kind there, and PendantDefinitions::kindOf finds each of these names.
const PendantCatalogueEntry kPendants[EffectCatalogues::kPendantCount] = {
    {QT_TRANSLATE_NOOP("EffectCatalogues", "点关注"), "dianguanzhu", ":/texiaowidget/guanzhu"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "陪伴你"), "peibanni", ":/texiaowidget/qiupeiban"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "抱抱"), "baobao", ":/texiaowidget/baobao"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "土豪"), "tuhao", ":/texiaowidget/tuhao"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "守护"), "shouhu", ":/texiaowidget/shouhu"},
    {QT_TRANSLATE_NOOP("EffectCatalogues", "我最美"), "wozuimei", ":/texiaowidget/wozuimei"},
};

// N is deduced from the array, so the check follows the table's real length: for the 12 filters
// position 11 is the last and 12 gives null.
template <typename T, int N> const T *at(const T (&table)[N], int position) {
    return position >= 0 && position < N ? &table[position] : nullptr;
}

} // namespace

const FilterCatalogueEntry *EffectCatalogues::filterAt(int position) {
    return at(kFilters, position);
}

const PropCatalogueEntry *EffectCatalogues::propAt(int position) {
    return at(kProps, position);
}

const PendantCatalogueEntry *EffectCatalogues::pendantAt(int position) {
    return at(kPendants, position);
}

const char *EffectCatalogues::bundleFile(int slot) {
    // The null test covers slots outside the table, as `at` returns no entry for them.
    const BundleCatalogueEntry *entry = at(kBundles, slot);
    return entry != nullptr ? entry->file : nullptr;
}

const char *EffectCatalogues::propBundleFile(int propIndex) {
    // The upper bound is the bundle table's size, because the index goes straight into kBundles:
    // 13 gives item0501.bundle and 14 gives null.
    return propIndex >= 1 && propIndex < kBundleCount ? kBundles[propIndex].file : nullptr;
}

const FilterCatalogueEntry *EffectCatalogues::filterByCaption(const std::string &caption) {
    for (const FilterCatalogueEntry &f : kFilters) {
        // Compares the bytes with the untranslated caption, so a caller has to pass the tile's key
        // and not the translated text a window shows.
        if (caption == f.caption)
            return &f;
    }
    return nullptr;
}

std::string EffectCatalogues::filterNameForCaption(const std::string &caption) {
    const FilterCatalogueEntry *f = filterByCaption(caption);
    // Takes the name for the click, not the catalogue name, so the two must not be swapped here.
    return f != nullptr ? f->nameOnClick : "";
}

int EffectCatalogues::propIndexForCaption(const std::string &caption) {
    for (const PropCatalogueEntry &p : kProps) {
        // Returns the stored index and not the loop position, so the result can go to
        // propBundleFile or CFaceBeauty::Render as it is. With -1 the former returns null and the
        // latter draws no prop.
        if (caption == p.caption)
            return p.index;
    }
    return -1;
}

std::string EffectCatalogues::pendantNameForCaption(const std::string &caption) {
    for (const PendantCatalogueEntry &p : kPendants) {
        if (caption == p.caption)
            return p.pendantName;
    }
    // An empty name matches no pendant, so PendantDefinitions::kindOf answers it with -1.
    return "";
}

// The result fits filterAt: "nature" gives 4 and "redtea" gives 7. At six tiles to a page, 7 is
// the second tile of the second page.
int EffectCatalogues::filterPositionForName(const std::string &catalogueName) {
    for (int i = 0; i < kFilterCount; ++i) {
        if (catalogueName == kFilters[i].catalogueName)
            return i;
    }
    return -1;
}
