#pragma once
// The beauty item: skin model and tuning from its bundle, levels set by the application.
#include "BeautySettings.h"
#include "Bundle.h"
#include "SkinModel.h"

#include <string>

namespace nama {

constexpr std::size_t kMaxLookName = 31;

// A look name kept in a fixed buffer, so setting it every frame allocates nothing.
struct LookName {
    char text[kMaxLookName + 1] = {0};
    bool set(const char *value); // false (and empty) when longer than kMaxLookName
    bool empty() const { return text[0] == 0; }
};

struct BeautyItem {
    BeautyTuning tuning;
    SkinModel skin;
    BeautyLevels levels;
    LookName filterName;

    bool load(const Bundle &bundle, std::string &error);
    // FU_OK, or FU_ERR_ARGUMENT for an unknown name or NaN.
    int setNumber(const char *name, double value);
    int setText(const char *name, const char *value);
    int getNumber(const char *name, double &value) const;
};

} // namespace nama
