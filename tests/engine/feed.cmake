# The feed is compiled in with only what it needs, so its tests do not wait for the whole engine.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
vh_add_gtest(feed_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameFeedTest.cpp ${CMAKE_SOURCE_DIR}/engine/FrameFeed.cpp
    LIBS vh_log vh_platform EffectManager ${OpenCV_LIBS})
target_include_directories(feed_tests PRIVATE ${CMAKE_SOURCE_DIR})
if(TARGET vh_pendant_art)
    add_dependencies(feed_tests vh_pendant_art)
endif()
