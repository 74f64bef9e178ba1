# Makes the face clip: cmake -DFFMPEG=<ffmpeg> -DPORTRAIT=<png> -DOUTPUT=<mp4> -P MakeFaceClip.cmake
#
# 1280 x 720, 150 frames at 15 per second, H.264 in MP4. The camera drifts slowly over the
# portrait: the face sways sideways by about 90 pixels, bobs a little and the view zooms gently
# in and out, each movement one smooth period long, so the clip loops without a jump. The face
# stays whole in every frame and moves at most about 4 pixels a frame, as a person in front of
# a webcam does.
foreach(argument FFMPEG PORTRAIT OUTPUT)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "MakeFaceClip.cmake needs -D${argument}=...")
    endif()
endforeach()

set(frames 150)
set(rate 15)
# The portrait is 512 x 512; its upper 512 x 288 band (16:9) holds the face near (256, 132).
# It is enlarged four times first so that the pan, which moves in whole source pixels, moves in
# quarter pixels of the portrait: without that the face would jump 3 pixels at a time.
set(band "crop=512:288:0:0,scale=2048:1152:flags=lanczos")
set(period "2*PI*on/${frames}")
set(zoom "1.25-0.1*cos(${period})")
set(centre_x "(256+30*sin(${period}))*4")
set(centre_y "(132+6*sin(2*${period}))*4")
set(pan "zoompan=z='${zoom}':x='${centre_x}-iw/zoom/2':y='${centre_y}-ih/zoom/2'")
set(pan "${pan}:d=${frames}:s=1280x720:fps=${rate}")

get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
# Written beside the target and renamed, so an interrupted run leaves no half clip behind.
set(partial ${OUTPUT}.part.mp4)
execute_process(
    COMMAND ${FFMPEG} -hide_banner -loglevel error -nostdin -y -i ${PORTRAIT}
            -filter_complex "${band},${pan},format=yuv420p"
            -frames:v ${frames} -c:v libx264 -preset veryfast -crf 18 -g 30
            -movflags +faststart -an ${partial}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE ${partial})
    message(FATAL_ERROR "ffmpeg could not make the face clip (${result})")
endif()
file(RENAME ${partial} ${OUTPUT})
