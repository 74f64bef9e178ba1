# VH_FUZZ=ON builds the fuzz targets of fuzz/ with libFuzzer, and everything they reach with the
# address and undefined-behaviour checkers and libFuzzer's coverage. Clang only; `make fuzz`
# configures such a folder (build-fuzz) with the libraries the targets need.
option(VH_FUZZ "Build the fuzz targets with libFuzzer (clang)" OFF)
if(VH_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VH_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
