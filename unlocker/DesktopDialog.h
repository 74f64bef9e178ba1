#pragma once

#include <string>

namespace ostrelid {

// Shows an OK/Cancel question on the user's desktop and waits for the answer. True only for OK;
// false as well when no dialog can be shown, so nobody's program is closed unasked.
bool askWithDesktopDialog(const std::string &question, const char *caption);

} // namespace ostrelid
