#pragma once
// The colour-look item: named look tables, a default look and a strength.
#include "BeautyItem.h"
#include "Bundle.h"
#include "LookTable.h"

#include <string>
#include <vector>

namespace nama {

struct LooksItem {
    std::vector<std::string> names;
    std::vector<LookTable> tables;
    int defaultLook = 0;
    float level = 1.0f;
    LookName filterName;

    bool load(const Bundle &bundle, std::string &error);
    // The named look, or the default look for an unknown or empty name.
    const LookTable *find(const char *name) const;
    int setNumber(const char *name, double value);
    int setText(const char *name, const char *value);
    int getNumber(const char *name, double &value) const;
};

} // namespace nama
