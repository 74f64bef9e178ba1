# The face-beauty renderer draws through the face-effects library and reports a missing bundle
# in a message box. A build of this folder without libs/nama still compiles; only programs
# that use the renderer need the library.
target_include_directories(vh_effects PUBLIC ${CMAKE_SOURCE_DIR}/libs/nama/include)
if(TARGET nama)
    target_link_libraries(vh_effects PUBLIC nama)
endif()
target_link_libraries(vh_effects PUBLIC vh_platform_gui)
