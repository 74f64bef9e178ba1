# The frame feed reads idle pictures through the effect library and scales them with OpenCV.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
target_link_libraries(vh_engine PUBLIC EffectManager PRIVATE ${OpenCV_LIBS})
