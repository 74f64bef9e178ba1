#pragma once

#include "Ostrelid.h"

#include <string>

namespace ostrelid {

extern const char kPromptCaption[];

// The question shown for one program; the name is kept whole, however long.
std::string buildQuestion(const std::string &appName);

void setPromptHook(OstrelidPromptHook hook, void *context);

// True only when the user answered OK: through the hook when one is set, else the desktop dialog.
bool askToClose(const std::string &question);

} // namespace ostrelid
