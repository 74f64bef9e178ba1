#pragma once
// A library loaded by name at run time; it stays loaded for the life of the process.
#include <string>

namespace platform {

class DynamicLibrary {
public:
    // Looks in the executable's folder, its ../lib, then the normal search path.
    bool load(const std::string &fileName);
    void *symbol(const char *name) const;
    bool isLoaded() const { return m_handle != nullptr; }
    const std::string &errorText() const { return m_error; }

private:
    void *m_handle = nullptr;
    std::string m_error;
};

} // namespace platform
