# The nine sound effects of the sound panel, synthesised at build time into ${VH_DATA_DIR}/yinxiao
# and encoded to MP3. Each file is its own build step, so a deleted or outdated file is made
# again and the others are left alone.
find_program(VH_LAME lame REQUIRED)

add_executable(vh_sound_synth
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/SoundSynth.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/Track.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/FormantVoice.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/Instruments.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/CrowdSounds.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/ShortSounds.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/sounds/MusicSounds.cpp)
# The synthesiser runs once per build of the data; optimise it even in debug trees.
target_compile_options(vh_sound_synth PRIVATE -O2)

set(VH_SOUND_FILES 1笑声 2欢呼 3起哄 4耳光 5搞怪 6汗颜 7亲嘴 8前奏 9欢快)
set(VH_SOUND_DIR ${VH_DATA_DIR}/yinxiao)
set(sound_outputs)
set(effect 0)
foreach(name IN LISTS VH_SOUND_FILES)
    math(EXPR effect "${effect} + 1")
    set(wav ${CMAKE_CURRENT_BINARY_DIR}/sounds/effect${effect}.wav)
    set(mp3 ${VH_SOUND_DIR}/${name}.mp3)
    add_custom_command(OUTPUT ${mp3}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VH_SOUND_DIR} ${CMAKE_CURRENT_BINARY_DIR}/sounds
        COMMAND $<TARGET_FILE:vh_sound_synth> ${effect} ${wav}
        COMMAND ${VH_LAME} --quiet --cbr -b 160 -q 2 ${wav} ${mp3}
        COMMAND ${CMAKE_COMMAND} -E remove ${wav}
        DEPENDS vh_sound_synth
        COMMENT "Sound effect ${name}.mp3"
        VERBATIM)
    list(APPEND sound_outputs ${mp3})
endforeach()
add_custom_target(vh_sounds DEPENDS ${sound_outputs})
add_dependencies(vh_data vh_sounds)
