// The settings reader on any file content: look-ups, and a write that must find its place in
// whatever lines are there.
#include "platform/ProfileIni.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// The process id keeps fuzzers running side by side from writing each other's file.
std::string scratchFile(const char *kind) {
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/vh-fuzz-" + kind + "-" +
           std::to_string(::getpid()) + ".ini";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::string file = scratchFile("profile");
    // "wb" empties the file first, so nothing of the previous input or of the writes below carries
    // over.
    if (FILE *out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    // The empty section name is looked up like the others.
    for (const char *section : {"Capture", "beauty", "Service", ""}) {
        for (const char *key : {"width", "ServiceHost", "filter", "a"}) {
            const std::string value = platform::getProfileString(file, section, key);
            platform::profileTextToInt(value);
            platform::profileNumberToInt(platform::profileAtof(value), 0);
        }
    }
    // The writes follow the look-ups, which therefore see the input's own lines.
    platform::writeProfileString(file, "Capture", "width", "640.000000");
    const platform::ProfileEntry entries[] = {{"beauty", "blur", "1"}, {"New", "key", "v"}};
    // The count must match the array above.
    platform::writeProfileEntries(file, entries, 2);
    std::string reason;
    // Checked last, on the file as the writes left it.
    platform::profileAccess(file, reason);
    return 0;
}
