/*
 * Loads a beauty item from its bundle and lets an application set and read its levels by name.
 * setNumber and getNumber share the table kFields, so a row added there serves both. load fills
 * only the tuning and the skin model; levels and filter name keep their values.
 */
#include "BeautyItem.h"

#include "Manifest.h"
#include "funama.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nama {
namespace {

struct LevelField {
    const char *name;
    float BeautyLevels::*member;
    float high;
};

// The lower limit is 0 for each level, so only the upper one is listed.
const LevelField kFields[] = {
    {"color_level", &BeautyLevels::color, 1.0f},
    {"red_level", &BeautyLevels::red, 1.0f},
    {"blur_level", &BeautyLevels::blur, 5.0f},
    {"cheek_thinning", &BeautyLevels::cheek, 1.0f},
    {"eye_enlarging", &BeautyLevels::eye, 1.0f},
    {"face_shape_level", &BeautyLevels::shape, 1.0f},
    {"filter_level", &BeautyLevels::filterLevel, 1.0f},
};

} // namespace

bool LookName::set(const char *value) {
    const std::size_t n = std::strlen(value);
    // A name that is too long empties the stored one instead of being cut.
    if (n > kMaxLookName) {
        text[0] = 0;
        return false;
    }
    std::memcpy(text, value, n + 1);
    return true;
}

bool BeautyItem::load(const Bundle &bundle, std::string &error) {
    const BundleEntry *manifestEntry = bundle.find("manifest");
    const BundleEntry *skinEntry = bundle.find("skin");
    Manifest manifest;
    if (manifestEntry == nullptr || skinEntry == nullptr) {
        error = "beauty bundle lacks its manifest or skin table";
        return false;
    }
    // Stops at the first part that fails, so error tells of that one.
    return manifest.parse(reinterpret_cast<const char *>(manifestEntry->data), manifestEntry->size,
                          error) &&
           tuning.read(manifest, error) && skin.load(skinEntry->data, skinEntry->size, error);
}

int BeautyItem::setNumber(const char *name, double value) {
    // Accepted without effect, whatever the value; getNumber does not know this name.
    if (std::strcmp(name, "is_opengl_es") == 0)
        return FU_OK;
    // Must come before the clamp, whose comparisons NaN would pass through unchanged.
    if (std::isnan(value))
        return FU_ERR_ARGUMENT;
    for (const LevelField &f : kFields) {
        if (std::strcmp(name, f.name) == 0) {
            // Out-of-range values are pulled in, not refused: a blur_level of 7 is stored as 5.
            levels.*f.member =
                static_cast<float>(std::clamp(value, 0.0, static_cast<double>(f.high)));
            return FU_OK;
        }
    }
    return FU_ERR_ARGUMENT;
}

int BeautyItem::setText(const char *name, const char *value) {
    if (std::strcmp(name, "filter_name") != 0)
        return FU_ERR_ARGUMENT;
    return filterName.set(value) ? FU_OK : FU_ERR_ARGUMENT;
}

int BeautyItem::getNumber(const char *name, double &value) const {
    for (const LevelField &f : kFields) {
        if (std::strcmp(name, f.name) == 0) {
            value = levels.*f.member;
            return FU_OK;
        }
    }
    return FU_ERR_ARGUMENT;
}

} // namespace nama
