# Recording, snapshots and the save step; the end-to-end part records through libFlashX.
if(TARGET FlashX)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(RECORDING_TEST_FFMPEG REQUIRED IMPORTED_TARGET
        libavformat libavcodec libswscale libavutil)
    vh_add_gtest(recording_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/recording_store_tests.cpp
            ${CMAKE_CURRENT_LIST_DIR}/recording_recorder_tests.cpp
            ${CMAKE_SOURCE_DIR}/engine/CodecLibrary.cpp
            ${CMAKE_SOURCE_DIR}/engine/Recorder.cpp
            ${CMAKE_SOURCE_DIR}/engine/RecordingStore.cpp
            ${CMAKE_SOURCE_DIR}/tests/flashx/TestFeed.cpp
            ${CMAKE_SOURCE_DIR}/tests/flashx/MediaProbe.cpp
        LIBS vh_log vh_platform PkgConfig::RECORDING_TEST_FFMPEG
        TIMEOUT 120)
    add_dependencies(recording_tests FlashX)
endif()
