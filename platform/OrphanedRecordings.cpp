/*
 * Moves recordings left in the log folder to the video folder. rescue first lists the folder,
 * deleting empty recordings and collecting the names of the others, then gives each one the first
 * free name it finds. The move is a hard link followed by an unlink; where linking is not
 * possible, an AtomicFile copy takes over. The outcome carries the new paths, the failures with
 * their reasons and the number of empty files removed.
 */
#include "platform/OrphanedRecordings.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kNumberGroups = 7;
constexpr int kNameAttempts = 1000;

std::string withSlash(const std::string &folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// "name.mp4", then "name_1.mp4", "name_2.mp4", ...
std::string candidateName(const std::string &name, int attempt) {
    if (attempt == 0)
        return name;
    // Drops the four characters of ".mp4", which isRecordingName has already required:
    // "1_2_3_4_5_6_7.mp4" at attempt 2 becomes "1_2_3_4_5_6_7_2.mp4".
    const std::string stem = name.substr(0, name.size() - 4);
    return stem + "_" + std::to_string(attempt) + ".mp4";
}

bool exists(const std::string &path) {
    struct stat info {};
    // lstat looks at the link itself, so even a symbolic link that points nowhere counts as a
    // taken name.
    return lstat(path.c_str(), &info) == 0;
}

// Across file systems: a copy under a hidden name, renamed into place when whole.
bool copyAcross(const std::string &from, const std::string &to, std::string &reason) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // commit flushes the copy before giving it its name, so the caller can delete the source once
    // this has succeeded.
    AtomicFile out(to, 0644);
    const bool ok = out.open() && out.copyFrom(in) && out.commit();
    ::close(in);
    if (!ok)
        reason = out.error();
    return ok;
}

} // namespace

bool OrphanedRecordings::isRecordingName(const std::string &name) {
    const std::string extension = ".mp4";
    if (name.size() <= extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    int groups = 0;
    // A digit outside a number opens a new group, and an underscore is accepted only straight
    // after a digit, so "1__2.mp4" and "_1.mp4" are refused.
    bool inNumber = false;
    for (std::size_t i = 0; i + extension.size() < name.size(); ++i) {
        const char c = name[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (!inNumber)
                ++groups;
            inNumber = true;
        } else if (c == '_' && inNumber) {
            inNumber = false;
        } else {
            return false;
        }
    }
    // The name must end in a number: "1_2_3_4_5_6_7_.mp4" also counts seven groups but fails on
    // its last underscore. The numbers' ranges are not checked.
    return inNumber && groups == kNumberGroups;
}

OrphanedRecordings::Outcome OrphanedRecordings::rescue(const std::string &logFolder,
                                                       const std::string &videoFolder) {
    Outcome outcome;
    const std::string source = withSlash(logFolder);
    const std::string target = withSlash(videoFolder);
    DIR *dir = opendir(source.c_str());
    if (!dir)
        return outcome;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (!isRecordingName(name) ||
            fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        if (info.st_size == 0) {
            if (unlinkat(dirfd(dir), entry->d_name, 0) == 0)
                ++outcome.emptyRemoved;
            continue;
        }
        // Moving waits until the directory has been read and closed, so new names and unlinks do
        // not disturb the listing.
        names.push_back(name);
    }
    closedir(dir);
    if (names.empty())
        return outcome;
    makeDirectoryChain(target);
    for (const std::string &name : names) {
        const std::string from = source + name;
        // This reason stands only when all 1000 candidates, up to "_999", are taken; any other
        // failure replaces it.
        std::string reason = "no free name in " + target;
        bool done = false;
        for (int attempt = 0; attempt < kNameAttempts && !done; ++attempt) {
            const std::string to = target + candidateName(name, attempt);
            if (exists(to))
                continue;
            // A link, not a rename: it fails on a name taken meanwhile instead of replacing it.
            if (::link(from.c_str(), to.c_str()) == 0) {
                ::unlink(from.c_str());
                outcome.moved.push_back(to);
                done = true;
            } else if (errno == EEXIST) {
                continue;
            } else if (errno == EXDEV || errno == EPERM || errno == EMLINK) {
                // Linking fails across file systems (EXDEV), where links are not supported or
                // permitted (EPERM), or at the link limit (EMLINK); a copy can still work. It is
                // tried for this one name only, and if it fails the recording stays where it is.
                reason.clear();
                if (copyAcross(from, to, reason)) {
                    ::unlink(from.c_str());
                    outcome.moved.push_back(to);
                    done = true;
                }
                break;
            } else {
                // Other errors, such as a full disk or a missing permission, would most likely
                // meet the next name too, so no more are tried.
                reason = std::strerror(errno);
                break;
            }
        }
        if (!done)
            outcome.failed.push_back(from + ": " + reason);
    }
    return outcome;
}

} // namespace platform
