# vh_add_test(NAME <name> COMMAND <cmd...> [GUI] [TIMEOUT <s>])
# Every test runs through tests/isolated.sh, which gives it a throw-away HOME, XDG folders and
# runtime folder, so no test reads or writes the real user's files. GUI tests get an X server
# of their own through xvfb-run.
set(VH_TEST_WRAPPER ${CMAKE_SOURCE_DIR}/tests/isolated.sh)
# A moving face for the camera that plays a file, made from the test portrait by
# tools/faceclip.cmake (target vh_face_clip); tests find it in VH_FACE_CLIP.
set(VH_FACE_CLIP ${CMAKE_BINARY_DIR}/test-data/face-clip.mp4)

# vh_use_run_time_data(<target> <dependency>...)
# The target is built after each dependency that this build has (the recorder library FlashX,
# the generated data vh_data, the sounds, the face clip): the test loads them when it runs.
function(vh_use_run_time_data target)
    foreach(dependency ${ARGN})
        if(TARGET ${dependency})
            add_dependencies(${target} ${dependency})
        endif()
    endforeach()
endfunction()

function(vh_add_test)
    cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "COMMAND" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(mode plain)
    if(T_GUI)
        set(mode gui)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${VH_TEST_WRAPPER} ${mode} ${T_COMMAND})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "VH_DATA_DIR=${VH_DATA_DIR};VH_TESTDATA_DIR=${CMAKE_SOURCE_DIR}/tests/data;VH_FACE_CLIP=${VH_FACE_CLIP};${VH_SANITIZER_ENV}")
endfunction()

# vh_add_gtest(<target> SOURCES ... LIBS ... [GUI])
function(vh_add_gtest target)
    cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${target} ${T_SOURCES})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    set(gui_flag)
    if(T_GUI)
        set(gui_flag GUI)
    endif()
    set(timeout_arg)
    if(T_TIMEOUT)
        set(timeout_arg TIMEOUT ${T_TIMEOUT})
    endif()
    vh_add_test(NAME ${target} COMMAND $<TARGET_FILE:${target}> ${gui_flag} ${timeout_arg})
endfunction()

find_package(Threads REQUIRED)
