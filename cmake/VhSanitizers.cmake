# VH_SANITIZE=ON builds everything with the address and undefined-behaviour checkers, for the
# checked test run (`make test-sanitize`). Libraries of the system stay unchecked; what they
# leak on their own is listed in cmake/sanitizer-leaks.supp.
option(VH_SANITIZE "Build with the address and undefined-behaviour checkers" OFF)

set(VH_SANITIZER_ENV)
if(VH_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    set(VH_SANITIZER_ENV
        "ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizer-leaks.supp:print_suppressions=0")
endif()
