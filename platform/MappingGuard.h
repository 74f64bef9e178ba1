#pragma once
// Keeps the program alive when a shared object it has mapped is cut short under it.
//
// Any program of this user can shrink a shared-memory object we have mapped, and the next load
// or store past the new end raises SIGBUS, however recently the size was checked. For a range
// registered here, the SIGBUS handler puts private zero pages over the whole range instead, so
// the access that faulted (and every later one) completes harmlessly, and marks the range cut.
// The owner notices with takeCut(), grows the object back and maps it again. This is how
// compositors survive clients that shrink their shared buffers.
//
// A SIGBUS anywhere else goes to whatever handled it before (or ends the program as usual).
#include <cstddef>

namespace platform {

class MappingGuard {
public:
    // How many ranges can be guarded at once; the feed needs three, the single-instance guard one.
    static constexpr int kSlots = 16;

    // Guards [start, start + length); installs the handler on first use. The slot, or -1 when
    // every slot is taken (the range is then unguarded).
    static int add(void *start, std::size_t length);
    // Stops guarding; call before the range is unmapped.
    static void remove(int slot);
    // True once after a fault in the slot's range was absorbed (the range now holds private
    // pages); the owner maps its object there again.
    static bool takeCut(int slot);
};

} // namespace platform
