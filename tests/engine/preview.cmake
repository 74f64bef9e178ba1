find_package(Qt5 COMPONENTS Gui REQUIRED)
vh_add_gtest(preview_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreviewPictureTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FramePixelsTest.cpp LIBS vh_engine Qt5::Gui)
