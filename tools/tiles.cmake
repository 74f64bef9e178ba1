# Pictures of the effect tiles, drawn with the program's own effects (see tiles/TileMaker.cpp).
# The resource collection that holds them is made in resources/.
if(NOT TARGET nama)
    message(STATUS "libs/nama is not built: effect tiles are left out")
    return()
endif()
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
add_executable(vh_tile_maker
    ${CMAKE_CURRENT_LIST_DIR}/tiles/TileMaker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiles/TileFace.cpp ${CMAKE_CURRENT_LIST_DIR}/tiles/TileFace.h
    ${CMAKE_CURRENT_LIST_DIR}/tiles/TileCanvas.cpp ${CMAKE_CURRENT_LIST_DIR}/tiles/TileCanvas.h)
target_include_directories(vh_tile_maker PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(vh_tile_maker PRIVATE nama vh_effect_definitions opencv_core opencv_imgproc
    opencv_imgcodecs)
