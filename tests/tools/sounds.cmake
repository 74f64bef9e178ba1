# The generated sound effects, played through the program's own sound layer.
if(TARGET vh_platform_sound)
    vh_add_gtest(sound_files_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundFilesTest.cpp
                 LIBS vh_platform_sound PkgConfig::VH_SDL2_MIXER)
    add_dependencies(sound_files_tests vh_sounds)
endif()
