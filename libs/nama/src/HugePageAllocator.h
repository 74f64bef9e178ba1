#pragma once
// An allocator for the large tables that are read at random on every frame (the landmark
// trees' leaves: some 20 MB, each leaf on a page of its own). With 4 KiB pages nearly every
// leaf read also misses the address-translation cache; on 2 MiB pages the whole table needs a
// few entries. Blocks of 2 MiB or more are aligned to 2 MiB and offered to the kernel as huge
// pages (transparent huge pages, when the system allows them on request); smaller blocks, and
// systems without huge pages, get plain memory and behave as before.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace nama {

template <typename T> struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;

    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U> &) {}

    T *allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kHugePage) {
            // Records aligned to cache lines keep that alignment in a small block too.
            void *plain = nullptr;
            const std::size_t alignment = alignof(T) > sizeof(void *) ? alignof(T) : sizeof(void *);
            if (posix_memalign(&plain, alignment, bytes == 0 ? 1 : bytes) != 0)
                throw std::bad_alloc();
            return static_cast<T *>(plain);
        }
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void *block = nullptr;
        if (posix_memalign(&block, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        // A refusal leaves ordinary pages: the table works the same, only slower to read.
        madvise(block, rounded, MADV_HUGEPAGE);
        return static_cast<T *>(block);
    }
    void deallocate(T *block, std::size_t) noexcept { std::free(block); }

    template <typename U> bool operator==(const HugePageAllocator<U> &) const { return true; }
    template <typename U> bool operator!=(const HugePageAllocator<U> &) const { return false; }
};

} // namespace nama
