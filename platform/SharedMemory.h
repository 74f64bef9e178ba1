#pragma once
// Named shared memory that another process can open by the same name (POSIX shm, mode 0600).
// Mapped once and kept for the life of the object.
//
// The names are global to the machine, so an object found under one of them may have been made
// by someone else. Only objects that belong to this user are used: one owned by another user is
// refused (it could read every picture, or write into what we show), and one of ours that others
// may open is narrowed to 0600 first.
#include <cstddef>
#include <string>

namespace platform {

class NamedSharedMemory {
public:
    enum class Failure {
        None,
        Missing,      // no object by that name (openExisting)
        ForeignOwner, // it belongs to another user, or cannot be examined
        NotAnObject,  // something else has the name (a FIFO, a link, a device)
        OpenToOthers, // ours, but others may open it and it could not be narrowed
        WrongSize,    // smaller than asked for (or could not be grown)
        System,       // the system refused (no memory, no shm, ...)
    };

    NamedSharedMemory() = default;
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory &) = delete;
    NamedSharedMemory &operator=(const NamedSharedMemory &) = delete;

    // Opens the segment, creating it with this size when missing. 0 on success, -1 on failure
    // (failure() and error() say why).
    int openOrCreate(const std::string &name, std::size_t size);
    // Opens an existing segment only (a reader in another process). 0 on success, -1 otherwise.
    int openExisting(const std::string &name, std::size_t size);
    void close();
    // Removes the name from the system; the mapping stays valid until close().
    static void unlink(const std::string &name);

    unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isOpen() const { return m_data != nullptr; }
    // True when the last open made the object (it did not exist before).
    bool created() const { return m_created; }
    Failure failure() const { return m_failure; }
    // Why the last open failed, in words for a log; empty after a successful open.
    const std::string &error() const { return m_error; }

    // Another program of this user can shrink the object at any time, and touching a page past
    // its new end raises SIGBUS; a check before touching still races with the shrink. So the
    // mapping is guarded (platform/MappingGuard.h): a fault there lands in private pages instead
    // of ending the program. A writer through data() calls keepWhole() before and after
    // writing; readers of other programs' objects use readAt, which goes through the
    // descriptor.
    bool stillWhole() const;
    // Grows a shrunk object back to its size and maps it again where a fault replaced the
    // mapping. False when the object cannot be restored (no memory); `wasCut` tells whether a
    // write since the last call went to private pages instead of the object.
    bool keepWhole(bool *wasCut = nullptr);
    // Copies `length` bytes to `offset` through the descriptor. A shrunk object grows back to
    // hold them. False when the system refused (no memory for the object).
    bool writeAt(std::size_t offset, const void *source, std::size_t length);
    // Copies `length` bytes from `offset` through the descriptor. False (and `target` partly
    // written) when the object no longer holds that many bytes.
    bool readAt(std::size_t offset, void *target, std::size_t length) const;

    // Size of the object now, or -1 when it is gone or cannot be examined.
    long long currentSize() const;

    // What is known of an object by name without opening it for writing: whether it exists,
    // its size and whether it is this user's. false when there is none or it cannot be looked at.
    struct Info {
        long long size = 0;
        bool ours = false;
    };
    static bool inspect(const std::string &name, Info &info);

    // The name as the system sees it: "/" + prefix + name. The prefix lets tests running side
    // by side keep their segments apart; it is empty for the program.
    static std::string systemName(const std::string &name);

private:
    int map(const std::string &name, std::size_t size, bool create);
    int fail(Failure failure, const std::string &error);
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    int m_fd = -1;
    int m_guardSlot = -1;
    bool m_remapPending = false; // a fault replaced the mapping; keepWhole maps the object again
    bool m_created = false;
    Failure m_failure = Failure::None;
    std::string m_error;
};

} // namespace platform
