# Pendant frame sequences and the idle card, drawn at build time into ${VH_DATA_DIR}/guajian.
# The drawing step runs on every build and redraws only pictures that are missing or older
# than the generator, so deleted or outdated art is always made again.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VH_RSVG_CONVERT rsvg-convert REQUIRED)

add_executable(vh_pendant_names
    ${CMAKE_CURRENT_SOURCE_DIR}/pendants/PendantNames.cpp
    ${CMAKE_SOURCE_DIR}/effects/PendantDefinitions.cpp)
target_include_directories(vh_pendant_names PRIVATE ${CMAKE_SOURCE_DIR})

add_custom_target(vh_pendant_art
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/pendants/pendant_art.py
            --names $<TARGET_FILE:vh_pendant_names> --out ${VH_DATA_DIR} --jobs 2
    DEPENDS vh_pendant_names
    COMMENT "Pendant frames and the idle card"
    VERBATIM)
add_dependencies(vh_data vh_pendant_art)
