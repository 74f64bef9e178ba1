find_package(Qt5 COMPONENTS Gui REQUIRED)
find_package(OpenGL REQUIRED)
find_package(glfw3 REQUIRED)
target_link_libraries(vh_engine PUBLIC vh_platform vh_platform_gui vh_capture vh_effects Qt5::Gui glfw OpenGL::GL Threads::Threads)
