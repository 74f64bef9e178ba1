/*
 * Fills the beauty tuning from manifest records, holding each number to a range of its own.
 * BeautyTuning::read chains readField calls, so the first bad field ends the reading, with the
 * fields before it already changed.
 */
#include "BeautySettings.h"

namespace nama {
namespace {

bool readField(const ManifestRecord *record, const char *key, float low, float high, float &value,
               std::string &error) {
    // A missing record or field is a success that leaves the default in place; the record is
    // tested first because it may be null.
    if (record == nullptr || record->field(key) == nullptr)
        return true;
    double v = 0;
    if (!record->number(key, v) || v < low || v > high) {
        error = "beauty setting '" + record->type + " " + key + "' is out of range";
        return false;
    }
    // Reached only after the checks, so a refused number, such as a rosy strength of 0.6, never
    // replaces the old value.
    value = static_cast<float>(v);
    return true;
}

} // namespace

bool BeautyTuning::read(const Manifest &m, std::string &error) {
    const ManifestRecord *whiten = m.first("whiten");
    const ManifestRecord *rosy = m.first("rosy");
    const ManifestRecord *smooth = m.first("smooth");
    const ManifestRecord *warp = m.first("warp");
    return readField(whiten, "strength", 0.0f, 20.0f, whitenStrength, error) &&
           readField(whiten, "background", 0.0f, 1.0f, whitenBackground, error) &&
           readField(rosy, "strength", 0.0f, 0.5f, rosyStrength, error) &&
           readField(smooth, "radius", 0.005f, 0.3f, smoothRadius, error) &&
           readField(smooth, "edge", 0.005f, 0.5f, smoothEdge, error) &&
           readField(smooth, "amount", 0.0f, 1.0f, smoothAmount, error) &&
           readField(warp, "eye", 0.0f, 0.45f, eyeStrength, error) &&
           readField(warp, "cheek", 0.0f, 0.2f, cheekStrength, error);
}

} // namespace nama
