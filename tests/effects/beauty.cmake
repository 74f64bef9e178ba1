# Face-beauty renderer and effect catalogues. The renderer's library calls are checked against
# a recording stand-in of the face-effects interface; a second program runs it on the real
# library with the generated bundles.
vh_add_gtest(beauty_renderer_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/RecordingNama.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CFaceBeautyTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CataloguesTest.cpp
    LIBS vh_beauty)
target_include_directories(beauty_renderer_tests PRIVATE ${CMAKE_SOURCE_DIR}
                           ${CMAKE_SOURCE_DIR}/libs/nama/include)

if(TARGET nama)
    find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
    find_package(dlib REQUIRED)
    vh_add_gtest(beauty_integration_tests
        SOURCES
            ${CMAKE_CURRENT_LIST_DIR}/RendererIntegrationTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/support/DetectorParts.cpp
        LIBS vh_effects nama_internal dlib::dlib opencv_core opencv_imgproc opencv_imgcodecs)
    target_include_directories(beauty_integration_tests PRIVATE ${CMAKE_SOURCE_DIR})
    if(TARGET vh_bundles)
        add_dependencies(beauty_integration_tests vh_bundles)
    endif()
endif()
