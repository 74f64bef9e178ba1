/*
 * Moves a finished recording to the place the user chose by copying it and then deleting the
 * original. The checks run in a fixed order: an empty target discards the recording, then a
 * missing source and a target that is the same file end the call early. The original is removed
 * only after the copy has been committed, so a failed copy leaves it where it was.
 */
#include "engine/RecordingStore.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isRegularFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Comparing device and inode also catches links and different spellings of one path. A target that
// does not exist yet fails stat and counts as different.
bool sameFile(const std::string &a, const std::string &b) {
    if (a == b) {
        return true;
    }
    struct stat first;
    struct stat second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Copies into a hidden temporary beside the target and renames it over the target only when
// every byte is on disk, so a failed copy never costs an existing target either.
bool copyFile(const std::string &source, const std::string &target, std::string &reason,
              const StoreProgress &progress) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = std::strerror(errno);
        return false;
    }
    platform::AtomicFile out(target, 0644);
    if (!out.open()) {
        reason = std::strerror(out.errorNumber());
        ::close(in);
        return false;
    }
    struct stat sourceInfo;
    const long long total = ::fstat(in, &sourceInfo) == 0 ? sourceInfo.st_size : 0;
    int lastPercent = -1;
    bool ok = out.copyFrom(in, [&](long long copied) {
        // 3,000,000 of 12,000,000 bytes gives 25. An unknown or zero size reports 100.
        const int percent = total > 0 ? static_cast<int>(copied * 100 / total) : 100;
        // Reports only changes; starting from -1 lets 0 through as well.
        if (progress && percent != lastPercent) {
            lastPercent = percent;
            progress(std::min(percent, 100));
        }
    });
    ::close(in);
    if (ok)
        ok = out.commit();
    // Read before discard runs, so the reason is the copy's or commit's own error.
    if (!ok)
        reason = std::strerror(out.errorNumber());
    if (!ok)
        out.discard();
    return ok;
}

} // namespace

StoreResult storeRecording(const std::string &recordingPath, const std::string &target,
                           const StoreProgress &progress) {
    StoreResult result;
    if (target.empty()) {
        std::remove(recordingPath.c_str());
        result.outcome = StoreOutcome::Discarded;
        return result;
    }
    std::string destination = target;
    // Turns "videos\a.mp4" into "videos/a.mp4" before the path is compared or opened.
    std::replace(destination.begin(), destination.end(), '\\', '/');
    if (!isRegularFile(recordingPath)) {
        result.outcome = StoreOutcome::Missing;
        result.reason = "no recording at " + recordingPath;
        return result;
    }
    if (sameFile(recordingPath, destination)) {
        // Removing the "temporary" file here would delete the only copy.
        result.outcome = StoreOutcome::SamePath;
        result.location = recordingPath;
        return result;
    }
    std::string reason;
    if (!copyFile(recordingPath, destination, reason, progress)) {
        result.outcome = StoreOutcome::Failed;
        // The location names where the recording still is, so the caller can tell the user.
        result.location = recordingPath;
        result.reason = reason;
        return result;
    }
    std::remove(recordingPath.c_str());
    result.outcome = StoreOutcome::Stored;
    result.location = destination;
    return result;
}
