#pragma once
// Names the calling thread, so that `top -H`, `perf` and debuggers tell the program's threads
// apart. The kernel keeps 15 bytes of a name; longer names are cut there, never between the
// bytes of one character.
#include <string>

namespace platform {

constexpr std::size_t kThreadNameBytes = 15;

void nameThisThread(const std::string &name);

// The calling thread's name as the kernel holds it (empty when it cannot be read).
std::string thisThreadName();

} // namespace platform
