#pragma once
// The effects a user can pick, fixed at build time: colour filters, face-tracked props with
// their bundle files, the fixed bundles of the face-beauty renderer, and pendants. Tables are
// in tile order; positions below are 0-based tile positions. Captions are the program's own
// Chinese names and the keys of the tiles; windows show their translation (context
// "EffectCatalogues").
#include <string>

struct FilterCatalogueEntry {
    const char *caption;       // tile caption, also the click key
    const char *catalogueName; // compared with the engine's filter at start-up
    const char *nameOnClick;   // written into the engine's filter list on a click
    const char *tilePicture;
};

struct BundleCatalogueEntry {
    const char *file; // file name inside the bundle folder
    const char *role;
};

struct PropCatalogueEntry {
    int index; // prop index and bundle slot, 1..13
    const char *caption;
    const char *tilePicture;
};

struct PendantCatalogueEntry {
    const char *caption;
    const char *pendantName; // instance name of the pendant's overlay filter
    const char *tilePicture;
};

class EffectCatalogues {
public:
    static constexpr int kFilterCount = 12;
    static constexpr int kFiltersPerPage = 6;
    static constexpr int kBundleCount = 14; // slot 0 beauty item, 1..13 props
    static constexpr int kPropCount = 13;
    static constexpr int kPendantCount = 6;

    static constexpr const char *kBundleFolder = "assets/";
    static constexpr const char *kTrackerBundle = "v3.bundle";
    static constexpr const char *kFilterBundle = "HDR_01.bundle";
    static constexpr const char *kBeautyBundle = "face_beautification.bundle";
    static constexpr const char *kDefaultFilterName = "nature";

    static constexpr const char *kFilterTileFrame = ":/huamianwidget/lvjing_front";
    static constexpr const char *kPropTileFrame = ":/huamianwidget/tietu_front";
    static constexpr const char *kPendantTileFrame = ":/texiaowidget/guard_front";

    // By tile position; null when the position is outside the table.
    static const FilterCatalogueEntry *filterAt(int position);
    static const PropCatalogueEntry *propAt(int position);
    static const PendantCatalogueEntry *pendantAt(int position);

    // By bundle slot (0..13); null outside the table. Prop index 0 names no bundle here as
    // slot 0 is the beauty item: ask propBundleFile for props.
    static const char *bundleFile(int slot);
    // Bundle file of a prop index 1..13; null for 0 (no prop) and anything outside.
    static const char *propBundleFile(int propIndex);

    // By caption (UTF-8, exact match).
    static const FilterCatalogueEntry *filterByCaption(const std::string &caption);
    // The filter name a click on that caption sets; "" when the caption is no filter.
    static std::string filterNameForCaption(const std::string &caption);
    // Prop index of a caption, -1 when it is no prop.
    static int propIndexForCaption(const std::string &caption);
    // Pendant name of a caption, "" when it is no pendant.
    static std::string pendantNameForCaption(const std::string &caption);
    // Tile position of the filter whose catalogue name this is, -1 when none.
    static int filterPositionForName(const std::string &catalogueName);
};
