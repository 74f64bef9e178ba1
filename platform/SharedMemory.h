#pragma once
// Named shared memory that another process can open by the same name (POSIX shm, mode 0600).
// Mapped once and kept for the life of the object.
#include <cstddef>
#include <string>

namespace platform {

class NamedSharedMemory {
public:
    NamedSharedMemory() = default;
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory &) = delete;
    NamedSharedMemory &operator=(const NamedSharedMemory &) = delete;

    // Opens the segment, creating it with this size when missing. 0 on success, -1 on failure.
    int openOrCreate(const std::string &name, std::size_t size);
    // Opens an existing segment only (a reader in another process). 0 on success, -1 otherwise.
    int openExisting(const std::string &name, std::size_t size);
    void close();
    // Removes the name from the system; the mapping stays valid until close().
    static void unlink(const std::string &name);

    unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isOpen() const { return m_data != nullptr; }

    // The name as the system sees it: "/" + prefix + name. The prefix lets tests running side
    // by side keep their segments apart; it is empty for the program.
    static std::string systemName(const std::string &name);

private:
    int map(const std::string &name, std::size_t size, bool create);
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace platform
