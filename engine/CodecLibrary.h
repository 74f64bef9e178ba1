#pragma once
// The recorder library, loaded by name once at start-up and kept loaded: its five entry points
// resolved by name, plus the optional log hook.
#include "libs/flashx/FlashX.h"
#include "platform/DynamicLibrary.h"
#include "platform/TranslationMark.h"

#include <string>

struct CodecEntryPoints {
    int (*startup)(void *user) = nullptr;
    int (*destroy)() = nullptr;
    int (*createCodec)() = nullptr;
    int (*exec)(int handle, int argc, const char *const *argv,
                CODECLIB_Callback callback) = nullptr;
    int (*closeCodec)(int handle) = nullptr;
    void (*setLogHandler)(CODECLIB_LogHandler handler) = nullptr; // may be absent
};

class CodecLibrary {
public:
    static constexpr const char *kFileName = "libFlashX.so";
    // What the program says when the library cannot be loaded (it then ends).
    static constexpr const char *kLoadFailedMessage =
        QT_TRANSLATE_NOOP("EngineMessage", "加载动态库失败！");

    CodecLibrary() = default;
    // Entry points that are already in the process (a library linked in, or a test's own).
    explicit CodecLibrary(const CodecEntryPoints &entryPoints) : m_entry(entryPoints) {}

    // Loads the library and resolves the entry points. 0, or -1 when the file cannot be loaded
    // or one of the five entry points is missing (the reason is in errorText()).
    int load(const std::string &fileName = kFileName);

    bool isLoaded() const;
    const std::string &errorText() const { return m_error; }
    const CodecEntryPoints &entryPoints() const { return m_entry; }

private:
    platform::DynamicLibrary m_library;
    CodecEntryPoints m_entry;
    std::string m_error;
};
