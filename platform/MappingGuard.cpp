/*
 * Absorbs SIGBUS faults inside registered memory ranges. add claims a free slot in a fixed table
 * and installs the handler once; on a fault the handler scans the table, maps private zero pages
 * over the matching range and sets its cut flag, which the owner collects with takeCut. Other
 * faults go to the earlier handler. A mutex keeps add and remove apart, while the handler reads
 * the table through atomics alone.
 */
#include "platform/MappingGuard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>

namespace platform {

namespace {

// Read by the signal handler, so only lock-free atomics: a slot is live while start is set.
struct GuardedRange {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> cut{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free, "used from a signal handler");

GuardedRange g_ranges[MappingGuard::kSlots];
std::mutex g_slotsLock; // between add and remove; never taken by the handler
struct sigaction g_previous {};
std::once_flag g_installed;

void passOn(int signal, siginfo_t *info, void *context) {
    if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    // SIG_DFL and SIG_IGN are markers, not functions to call. Both end in the default action
    // below, since ignoring the fault would only repeat it.
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: the access repeats on return and ends the program as it would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void onBusError(int signal, siginfo_t *info, void *context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedRange &range : g_ranges) {
        const std::uintptr_t start = range.start.load(std::memory_order_acquire);
        const std::size_t length = range.length.load(std::memory_order_acquire);
        // Subtracting avoids an overflow in start + length. With start 0x1000 and length 0x1000,
        // address 0x1fff is inside and 0x2000 is not.
        if (start == 0 || address < start || address - start >= length)
            continue;
        // mmap is a plain system call here; nothing it does can deadlock with the interrupted
        // code.
        void *replaced = mmap(reinterpret_cast<void *>(start), length, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        // MAP_FIXED kept the addresses, so on success the owner's pointers stay valid and the
        // access works when it repeats. On failure the signal is passed on.
        if (replaced == MAP_FAILED)
            break;
        range.cut.store(true, std::memory_order_release);
        return;
    }
    passOn(signal, info, context);
}

void install() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previous);
}

} // namespace

int MappingGuard::add(void *start, std::size_t length) {
    if (start == nullptr || length == 0)
        return -1;
    std::call_once(g_installed, install);
    std::lock_guard<std::mutex> guard(g_slotsLock);
    for (int slot = 0; slot < kSlots; ++slot) {
        GuardedRange &range = g_ranges[slot];
        if (range.start.load(std::memory_order_relaxed) != 0)
            continue;
        range.cut.store(false, std::memory_order_relaxed);
        range.length.store(length, std::memory_order_release);
        // Stored last because it makes the slot live: a handler that sees this start also sees the
        // length and the cleared flag.
        range.start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_release);
        return slot;
    }
    return -1;
}

void MappingGuard::remove(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> guard(g_slotsLock);
    // start goes first, which frees the slot before its length is dropped. The cut flag is left
    // alone until add reuses the slot.
    g_ranges[slot].start.store(0, std::memory_order_release);
    g_ranges[slot].length.store(0, std::memory_order_release);
}

bool MappingGuard::takeCut(int slot) {
    if (slot < 0 || slot >= kSlots)
        return false;
    // Reading and clearing in one step means a cut marked at the same moment is not lost.
    return g_ranges[slot].cut.exchange(false, std::memory_order_acq_rel);
}

} // namespace platform
