# A ten-second clip of a moving face made from the test portrait, for the camera that plays a
# file: tests, benchmarks and demonstrations stream it where no machine has a camera. Written to
# ${VH_FACE_CLIP} (cmake/VhTesting.cmake), made again only when the portrait or the generator
# changes.
find_program(VH_FFMPEG ffmpeg)
if(NOT VH_FFMPEG)
    message(STATUS "ffmpeg is not installed: the face clip is left out")
    return()
endif()

set(face_clip_generator ${CMAKE_CURRENT_LIST_DIR}/faceclip/MakeFaceClip.cmake)
set(face_clip_portrait ${CMAKE_SOURCE_DIR}/tests/data/astronaut.png)
add_custom_command(OUTPUT ${VH_FACE_CLIP}
    COMMAND ${CMAKE_COMMAND} -DFFMPEG=${VH_FFMPEG} -DPORTRAIT=${face_clip_portrait}
            -DOUTPUT=${VH_FACE_CLIP} -P ${face_clip_generator}
    DEPENDS ${face_clip_generator} ${face_clip_portrait}
    COMMENT "Face clip for the file camera"
    VERBATIM)
add_custom_target(vh_face_clip ALL DEPENDS ${VH_FACE_CLIP})
