/*
 * Gathers the looks of a bundle into parallel lists of names and tables, picks a default from the
 * manifest, and holds the filter settings callers change by name. Lookups rely on a load that
 * returned true, since that guarantees at least one table and a valid default index.
 */
#include "LooksItem.h"

#include "Manifest.h"
#include "funama.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nama {

bool LooksItem::load(const Bundle &bundle, std::string &error) {
    names.clear();
    tables.clear();
    for (const BundleEntry &e : bundle.entries()) {
        if (e.name.compare(0, 5, "look:") != 0)
            continue;
        const std::string name = e.name.substr(5);
        // An entry called just "look:" leaves an empty name and fails the whole load.
        if (name.empty() || name.size() > kMaxLookName) {
            error = "look name '" + name + "' is empty or too long";
            return false;
        }
        LookTable table;
        if (!table.load(e.data, e.size, error))
            return false;
        // Added together, and only after the table has loaded, so one index serves both lists.
        names.push_back(name);
        tables.push_back(std::move(table));
    }
    if (tables.empty()) {
        error = "look bundle holds no looks";
        return false;
    }
    const BundleEntry *manifestEntry = bundle.find("manifest");
    Manifest manifest;
    if (manifestEntry == nullptr ||
        !manifest.parse(reinterpret_cast<const char *>(manifestEntry->data), manifestEntry->size,
                        error))
        return false;
    // Without a "default" record the first look in bundle order is used; a record whose name is
    // absent or unknown is an error.
    defaultLook = 0;
    if (const ManifestRecord *d = manifest.first("default")) {
        const std::string *name = d->field("name");
        const auto it =
            name != nullptr ? std::find(names.begin(), names.end(), *name) : names.end();
        if (it == names.end()) {
            error = "default look is not in the bundle";
            return false;
        }
        defaultLook = static_cast<int>(it - names.begin());
    }
    return true;
}

// An unknown name gives the default look, and of duplicates the first wins. The pointer goes into
// the table list, so another load invalidates it.
const LookTable *LooksItem::find(const char *name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::strcmp(names[i].c_str(), name) == 0)
            return &tables[i];
    }
    return &tables[defaultLook];
}

int LooksItem::setNumber(const char *name, double value) {
    // NaN is refused here because the clamp below would let it through; other values are limited,
    // so 1.7 becomes 1.
    if (std::strcmp(name, "filter_level") != 0 || std::isnan(value))
        return FU_ERR_ARGUMENT;
    level = static_cast<float>(std::clamp(value, 0.0, 1.0));
    return FU_OK;
}

int LooksItem::setText(const char *name, const char *value) {
    if (std::strcmp(name, "filter_name") != 0)
        return FU_ERR_ARGUMENT;
    return filterName.set(value) ? FU_OK : FU_ERR_ARGUMENT;
}

int LooksItem::getNumber(const char *name, double &value) const {
    if (std::strcmp(name, "filter_level") != 0)
        return FU_ERR_ARGUMENT;
    value = level;
    return FU_OK;
}

} // namespace nama
