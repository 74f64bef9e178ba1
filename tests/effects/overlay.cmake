# Pendant and subtitle definitions, compiled in on their own so these tests do not wait for the
# rest of the effects layer.
find_package(OpenCV REQUIRED COMPONENTS core imgcodecs)
vh_add_gtest(overlay_definition_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PendantDefinitionsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SubtitleSettingsTest.cpp
    LIBS vh_effect_definitions EffectManager ${OpenCV_LIBS})
target_include_directories(overlay_definition_tests PRIVATE ${CMAKE_SOURCE_DIR})
if(TARGET vh_pendant_art)
    add_dependencies(overlay_definition_tests vh_pendant_art)
endif()
