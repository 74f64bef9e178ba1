#pragma once
#include <string>

namespace platform {

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 character.
std::string truncateUtf8(const std::string &text, std::size_t maxBytes);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const std::string &text);

} // namespace platform
