/*
 * Settles on one folder per process at first use, then places data files and renamed program
 * copies beneath it.
 */
#include "Scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string scratchFolder() {
    static const std::string folder = [] {
        if (const char *given = std::getenv("VH_TEST_SCRATCH"))
            return std::string(given);
        std::string pattern = (fs::temp_directory_path() / "ostrelid-test.XXXXXX").string();
        // mkdtemp fills in the X's in place, so afterwards the pattern is the path of the created
        // folder.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder");
        return pattern;
    }();
    return folder;
}

std::string makeScratchFile(const std::string &name, const std::string &content) {
    const std::string path = scratchFolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string holderCopy(const std::string &name) {
    const fs::path folder = fs::path(scratchFolder()) / "programs";
    fs::create_directories(folder);
    const fs::path copy = folder / name;
    // Tests ask for the same name repeatedly; the first copy is reused, as Linux refuses to write
    // to an executable that is running.
    if (!fs::exists(copy))
        fs::copy_file(OSTRELID_TEST_HOLDER, copy);
    return copy.string();
}
