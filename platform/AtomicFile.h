#pragma once
// A file replaced all at once. The new content goes into a hidden temporary of our own naming
// in the target's folder (".<name>.vh-unsaved-XXXXXX"), is flushed to disk, and is renamed over
// the target only when every byte is there. Readers see the old file or the whole new one, and
// where the user looks (a file manager, a picture folder) nothing half-written ever shows.
//
// A write cut short by a crash leaves only such a temporary behind. Its name is one no user
// would pick, so removeStaleTemporaries can clear them without touching anything else beside
// the target ("config.ini.backup" stays).
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

namespace platform {

class AtomicFile {
public:
    // The target is written as given: a symbolic link at its place is replaced, not followed.
    explicit AtomicFile(std::string target, mode_t mode = 0600);
    // Removes the temporary of a write that was not committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Makes the temporary. false (error() and errorNumber() say why) when it cannot be made.
    bool open();
    // Appends bytes. false on the first failure; later writes and commit then fail too.
    bool write(const void *data, std::size_t size);
    // Appends everything the descriptor still holds, up to its end; `copied` hears the bytes
    // appended so far after each piece. false on a failed read or write, as write.
    bool copyFrom(int sourceFd, const std::function<void(long long copied)> &copied = nullptr);
    // Flushes, closes and renames over the target. false (the target unchanged) on any failure.
    bool commit();
    // Drops what was written; the target is unchanged.
    void discard();

    const std::string &target() const { return m_target; }
    const std::string &temporaryPath() const { return m_temporary; }
    // The system's error number of the first failure (ENOSPC, EDQUOT, ...), 0 while none.
    int errorNumber() const { return m_errorNumber; }
    const std::string &error() const { return m_error; }

    // open, write and commit in one; `error` (when not null) gets the reason of a failure.
    static bool writeWhole(const std::string &target, const void *data, std::size_t size,
                           mode_t mode = 0600, std::string *error = nullptr);

    // Whether `name` (a bare file name) is a temporary this class made for `targetName`, or for
    // any target when targetName is empty.
    static bool isTemporaryName(const std::string &name, const std::string &targetName = {});
    // Removes the temporaries an interrupted write left in `folder`: only names of the exact
    // form above, only regular files of this user's. For one target when targetName is given.
    // Returns how many were removed.
    static int removeStaleTemporaries(const std::string &folder,
                                      const std::string &targetName = {});

private:
    bool fail(int errorNumber, const std::string &what);
    std::string m_target;
    std::string m_temporary;
    mode_t m_mode;
    int m_fd = -1;
    int m_errorNumber = 0;
    std::string m_error;
};

} // namespace platform
