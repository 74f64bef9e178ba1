#pragma once
// User-visible texts of the libraries built without Qt. Qt's lupdate collects every text marked
// with QT_TRANSLATE_NOOP into the studio's translation; the window that shows the text
// translates it (engine/EngineMessageText for the engine's messages). The macro is Qt's own,
// defined here the same way for code that does not include Qt.
//
// A text with a variable part is one template with "%1", "%2" (as Qt's QString::arg), filled by
// fillTemplate, so that a translation can reorder the parts.
#include <initializer_list>
#include <string>

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace platform {

// The template with "%1".."%9" replaced by the arguments in order, in one pass: an argument
// that itself contains "%2" stays as it is.
inline std::string fillTemplate(const char *text, std::initializer_list<std::string> arguments) {
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(p[1] - '1');
            if (index < arguments.size()) {
                out += *(arguments.begin() + index);
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

} // namespace platform
