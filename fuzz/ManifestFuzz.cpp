// The bundle manifest's records and fields on any text.
#include "Manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    nama::Manifest manifest;
    std::string error;
    // The result is not checked, so the kind and records are also read from whatever a failed
    // parse left behind.
    manifest.parse(reinterpret_cast<const char *>(data), size, error);
    manifest.kind();
    double a = 0, b = 0;
    for (const nama::ManifestRecord &record : manifest.records()) {
        // Every field is read both as one number and as a pair, whatever its text holds.
        for (const auto &field : record.fields) {
            record.number(field.first, a);
            record.pair(field.first, a, b);
        }
        for (const std::string &arg : record.args)
            nama::parseNumber(arg, a);
    }
    return 0;
}
