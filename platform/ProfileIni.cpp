#include "platform/ProfileIni.h"

#include "platform/AtomicFile.h"
#include "platform/Text.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string trim(const std::string &text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// "[name]" -> name; anything else -> false.
bool sectionHeader(const std::string &line, std::string &name) {
    const std::string text = trim(line);
    if (text.size() < 2 || text.front() != '[')
        return false;
    const std::size_t close = text.find(']');
    if (close == std::string::npos)
        return false;
    name = trim(text.substr(1, close - 1));
    return true;
}

bool keyLine(const std::string &line, std::string &key, std::string &value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = trim(line.substr(0, equals));
    value = trim(line.substr(equals + 1));
    return !key.empty();
}

// Splits the file into lines. A missing file is an empty one; any other failure to read is
// reported, so that no caller mistakes an unreadable file for an empty one.
bool readLines(const std::string &file, std::vector<std::string> &lines, std::string *reason) {
    lines.clear();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        if (reason)
            *reason = std::strerror(errno);
        return false;
    }
    std::string content;
    char buffer[16384];
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (reason)
                *reason = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return false;
    // Editors on other systems put a byte-order mark in front; it is not part of the first line.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        content.erase(0, 3);
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find('\n', begin);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        begin = end + 1;
    }
    return true;
}

// The value as a read returns it before the length limit: trimmed, outer quotes removed.
std::string unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Writing back what a read returned does not change the value: the line is left as it is. This
// keeps values longer than a read returns, which would otherwise be cut.
bool unchangedByWrite(const std::string &storedValue, const std::string &newValue) {
    const std::string full = unquoted(storedValue);
    return full == newValue || truncateUtf8(full, kProfileReadLimit) == newValue;
}

void setValue(std::vector<std::string> &lines, const ProfileEntry &entry) {
    const std::string newLine = entry.key + "=" + entry.value;
    bool inSection = false;
    std::size_t sectionEnd = 0; // index after the section's last non-blank line
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionHeader(lines[i], name)) {
            if (inSection)
                break;
            inSection = sameName(name, entry.section);
            if (inSection) {
                sectionFound = true;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        std::string key, value;
        if (keyLine(lines[i], key, value) && sameName(key, entry.key)) {
            if (!unchangedByWrite(value, entry.value))
                lines[i] = newLine;
            return;
        }
        if (!trim(lines[i]).empty())
            sectionEnd = i + 1;
    }
    if (sectionFound) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), newLine);
        return;
    }
    lines.push_back("[" + entry.section + "]");
    lines.push_back(newLine);
}

// Where a write really goes: a symbolic link is followed to its target (also one that does not
// exist yet), so renaming over the target keeps the link the user made.
std::string writeTarget(const std::string &file) {
    std::string path = file;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n <= 0)
            return path;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.front() != '/') {
            const std::size_t slash = path.find_last_of('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = next;
    }
    return path; // a loop of links: the rename below fails on it and nothing is written
}

// Written beside the target and renamed over it, so readers see the old file or the new one.
bool replaceFile(const std::string &linkOrFile, const std::string &content) {
    // Per-user settings may hold the service salt: readable by the user only.
    return AtomicFile::writeWhole(writeTarget(linkOrFile), content.data(), content.size(), 0600);
}

std::mutex g_protectedMutex;
std::map<std::string, std::string> &protectedFiles() {
    static std::map<std::string, std::string> files;
    return files;
}

int removeTemporariesBeside(const std::string &file) {
    const std::size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    return AtomicFile::removeStaleTemporaries(folder, base);
}

} // namespace

bool findProfileString(const std::string &file, const std::string &section, const std::string &key,
                       std::string &value) {
    value.clear();
    std::vector<std::string> lines;
    if (!readLines(file, lines, nullptr))
        return false;
    bool inSection = false;
    for (const std::string &line : lines) {
        std::string name;
        if (sectionHeader(line, name)) {
            inSection = sameName(name, section);
            continue;
        }
        std::string lineKey, lineValue;
        if (inSection && keyLine(line, lineKey, lineValue) && sameName(lineKey, key)) {
            value = truncateUtf8(unquoted(lineValue), kProfileReadLimit);
            return true;
        }
    }
    return false;
}

std::string getProfileString(const std::string &file, const std::string &section,
                             const std::string &key) {
    std::string value;
    findProfileString(file, section, key, value);
    return value;
}

ProfileAccess profileAccess(const std::string &file, std::string &reason) {
    reason.clear();
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 && errno == ENOENT) {
        struct stat link {};
        // A link to nothing is written through, like a missing file.
        if (lstat(file.c_str(), &link) != 0 || S_ISLNK(link.st_mode))
            return ProfileAccess::Missing;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "it is a folder";
        return ProfileAccess::Unreadable;
    }
    std::vector<std::string> lines;
    return readLines(file, lines, &reason) ? ProfileAccess::Readable : ProfileAccess::Unreadable;
}

void protectProfile(const std::string &file, const std::string &reason) {
    std::lock_guard<std::mutex> lock(g_protectedMutex);
    protectedFiles()[file] = reason.empty() ? std::string("it could not be read") : reason;
}

std::string profileReadOnlyReason(const std::string &file) {
    std::lock_guard<std::mutex> lock(g_protectedMutex);
    const auto found = protectedFiles().find(file);
    return found == protectedFiles().end() ? std::string() : found->second;
}

std::string profileUnreadableNotice(const std::string &file) {
    const std::string reason = profileReadOnlyReason(file);
    if (reason.empty())
        return std::string();
    return fillTemplate(kProfileUnreadableText, {reason, file});
}

int removeStaleProfileTemporaries(const std::string &file) {
    int removed = removeTemporariesBeside(file);
    const std::string target = writeTarget(file);
    if (target != file)
        removed += removeTemporariesBeside(target);
    return removed;
}

bool writeProfileEntries(const std::string &file, const ProfileEntry *entries, std::size_t count) {
    if (!profileReadOnlyReason(file).empty())
        return false;
    std::vector<std::string> lines;
    // A file that is there but cannot be read is not replaced by one made from nothing.
    if (!readLines(file, lines, nullptr))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        setValue(lines, entries[i]);
    std::string content;
    for (const std::string &line : lines) {
        content += line;
        content += '\n';
    }
    return replaceFile(file, content);
}

bool writeProfileString(const std::string &file, const std::string &section, const std::string &key,
                        const std::string &value) {
    const ProfileEntry entry{section, key, value};
    return writeProfileEntries(file, &entry, 1);
}

std::string formatProfileNumber(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

long profileAtol(const std::string &text) {
    // strtol saturates where atol's result would be undefined.
    return std::strtol(text.c_str(), nullptr, 10);
}

double profileAtof(const std::string &text) {
    return std::atof(text.c_str());
}

int profileNumberToInt(double value, int fallback) {
    if (!std::isfinite(value))
        return fallback;
    value = std::trunc(value);
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

int profileTextToInt(const std::string &text) {
    const long value = profileAtol(text);
    if (value < INT_MIN)
        return INT_MIN;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace platform
