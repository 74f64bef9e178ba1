/*
 * Finds per-user and program folders from the environment, user-dirs.dirs and the running
 * executable's link, and tidies path spelling. No results are cached, so each call sees the
 * current environment and disk. documentsFolder looks for its file under appDataFolder, and
 * programDataFolder searches relative to executableFolder. A folder returned as a fallback may not
 * exist; makeDirectoryChain can create it.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string homeFolder() {
    const char *home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

// Expands "$HOME/..." as user-dirs.dirs writes it.
std::string expandUserDir(std::string value) {
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    const std::string homeToken = "$HOME";
    if (value.compare(0, homeToken.size(), homeToken) == 0)
        value = homeFolder() + value.substr(homeToken.size());
    return value;
}

} // namespace

std::string appDataFolder() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config && config[0] == '/')
        return config;
    return homeFolder() + "/.config";
}

std::string documentsFolder() {
    const char *documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents)
        return documents;
    std::ifstream dirs(appDataFolder() + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(dirs, line)) {
        // Matching at position 0 skips commented-out lines. If the file cannot be opened, the loop
        // never runs and the fallback below applies.
        if (line.compare(0, key.size(), key) == 0) {
            std::string value = expandUserDir(line.substr(key.size()));
            // A documents folder set to the home folder itself means "not configured".
            if (!value.empty() && value != homeFolder() && value != homeFolder() + "/")
                return value;
        }
    }
    return homeFolder() + "/Documents";
}

bool makeDirectoryChain(const std::string &folder) {
    if (folder.empty())
        return false;
    std::error_code error;
    fs::create_directories(fs::path(folder), error);
    // create_directories also returns false for a folder that already exists, so the result comes
    // from this check instead.
    return fs::is_directory(fs::path(folder), error);
}

std::string nativePath(const std::string &dataPath) {
    std::string path;
    path.reserve(dataPath.size());
    for (char c : dataPath) {
        // Converting before comparing collapses mixed pairs too: "a\\/b" becomes "a/b".
        char slashless = c == '\\' ? '/' : c;
        // Doubled separators (".//guajian//x") collapse to one.
        if (slashless == '/' && !path.empty() && path.back() == '/')
            continue;
        path.push_back(slashless);
    }
    return path;
}

std::string executableFolder() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return ".";
    return self.parent_path().string();
}

std::string programDataFolder() {
    const fs::path bin = executableFolder();
    std::error_code error;
    // For /opt/app/bin this tries /opt/app/share/vantorelle, then /opt/share/vantorelle.
    for (const fs::path &candidate :
         {bin / ".." / "share" / "vantorelle", bin / ".." / ".." / "share" / "vantorelle"}) {
        if (fs::is_directory(candidate, error))
            return fs::weakly_canonical(candidate, error).string();
    }
    return (bin / ".." / "share" / "vantorelle").lexically_normal().string();
}

bool fileExists(const std::string &path) {
    std::error_code error;
    // Folders count as well; a lookup that fails gives false instead of throwing.
    return !path.empty() && fs::exists(fs::path(path), error);
}

} // namespace platform
