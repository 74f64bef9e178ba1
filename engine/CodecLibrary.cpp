/*
 * Opens the codec library through m_library and fills a table of function pointers by symbol name.
 * load() must return 0 before isLoaded() can be true, unless ready-made entry points were given to
 * the constructor.
 */
#include "engine/CodecLibrary.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Casts the symbol's address to the type of the pointer passed in, so the declaration in
// CodecEntryPoints decides the signature. Nothing checks it against the library.
template <typename Function>
bool resolve(const platform::DynamicLibrary &library, const char *name, Function &target) {
    target = reinterpret_cast<Function>(library.symbol(name));
    return target != nullptr;
}

} // namespace

int CodecLibrary::load(const std::string &fileName) {
    if (!m_library.load(fileName)) {
        m_error = m_library.errorText();
        return -1;
    }
    // Filled locally first: m_entry is replaced only by a table with all five required functions.
    CodecEntryPoints entry;
    const char *missing = nullptr;
    if (!resolve(m_library, "CODECLIB_Startup", entry.startup)) {
        missing = "CODECLIB_Startup";
    } else if (!resolve(m_library, "CODECLIB_Destroy", entry.destroy)) {
        missing = "CODECLIB_Destroy";
    } else if (!resolve(m_library, "CODECLIB_CreateCodecN", entry.createCodec)) {
        missing = "CODECLIB_CreateCodecN";
    } else if (!resolve(m_library, "CODECLIB_ExecN", entry.exec)) {
        missing = "CODECLIB_ExecN";
    } else if (!resolve(m_library, "CODECLIB_CloseCodecN", entry.closeCodec)) {
        missing = "CODECLIB_CloseCodecN";
    }
    if (missing) {
        m_error = fileName + " has no entry point " + missing;
        return -1;
    }
    // The result is ignored because this hook is optional; callers must test setLogHandler for
    // null.
    resolve(m_library, "CODECLIB_SetLogHandler", entry.setLogHandler);
    m_entry = entry;
    m_error.clear();
    return 0;
}

bool CodecLibrary::isLoaded() const {
    return m_entry.startup && m_entry.destroy && m_entry.createCodec && m_entry.exec &&
           m_entry.closeCodec;
}
