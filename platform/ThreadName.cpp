/*
 * Sets and reads the calling thread's name through pthreads.
 */
#include "platform/ThreadName.h"

#include <algorithm>
#include <pthread.h>

namespace platform {

void nameThisThread(const std::string &name) {
    std::size_t cut = std::min(name.size(), kThreadNameBytes);
    if (cut < name.size()) {
        // name[cut] is the first byte dropped. If a three-byte character fills bytes 13 to 15, cut
        // moves from 15 to 13 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // a continuation byte: the character starts earlier
    }
    pthread_setname_np(pthread_self(), name.substr(0, cut).c_str());
}

std::string thisThreadName() {
    char name[kThreadNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0)
        return {};
    return name;
}

} // namespace platform
