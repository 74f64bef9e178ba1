#include "platform/ProfileIni.h"

#include "platform/Text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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

std::vector<std::string> readLines(const std::string &file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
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

// Write next to the target and rename over it, so readers see the old file or the new one.
bool replaceFile(const std::string &file, const std::string &content) {
    std::string temporary = file + ".XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    temporary = pattern.data();
    // Per-user settings may hold the service salt: readable by the user only.
    fchmod(fd, 0600);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == content.size() && fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string getProfileString(const std::string &file, const std::string &section,
                             const std::string &key) {
    bool inSection = false;
    for (const std::string &line : readLines(file)) {
        std::string name;
        if (sectionHeader(line, name)) {
            inSection = sameName(name, section);
            continue;
        }
        std::string lineKey, value;
        if (inSection && keyLine(line, lineKey, value) && sameName(lineKey, key)) {
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return truncateUtf8(value, kProfileReadLimit);
        }
    }
    return std::string();
}

bool writeProfileEntries(const std::string &file, const ProfileEntry *entries, std::size_t count) {
    std::vector<std::string> lines = readLines(file);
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
    return std::atol(text.c_str());
}

double profileAtof(const std::string &text) {
    return std::atof(text.c_str());
}

} // namespace platform
