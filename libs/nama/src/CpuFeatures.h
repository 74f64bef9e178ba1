#pragma once
// Which vector instructions the processor offers, asked once; the library is built for the
// plain x86-64 base, and its wider loops are chosen at run time.

namespace nama {

#if defined(__x86_64__)
inline bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init(); // may run before the library's own start-up code
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace nama
