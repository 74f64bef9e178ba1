#include "platform/DynamicLibrary.h"

#include "platform/Paths.h"

#include <dlfcn.h>

namespace platform {

bool DynamicLibrary::load(const std::string &fileName) {
    if (m_handle)
        return true;
    // Only a bare file name is looked up in our own folders; the caller never passes user input.
    const std::string folder = executableFolder();
    for (const std::string &candidate :
         {folder + "/" + fileName, folder + "/../lib/" + fileName, fileName}) {
        if (candidate != fileName && !fileExists(candidate))
            continue;
        m_handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_error.clear();
            return true;
        }
        const char *error = dlerror();
        m_error = error ? error : "unknown dlopen failure";
    }
    return false;
}

void *DynamicLibrary::symbol(const char *name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

} // namespace platform
