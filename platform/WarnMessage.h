#pragma once
// Lets any thread show a message box on the GUI thread without waiting for it to be closed.
#include <string>

namespace platform {

// Queues a modeless message box with the given caption on the GUI thread and returns at once.
// Without a running application the text goes to standard error instead.
void showWarnMessage(const std::string &text, const std::string &caption = "Warn");

} // namespace platform
