# Face-effects bundles: tracker, beauty, colour looks and the props, written into assets/.
# The generator is built on the library's own bundle code, so it needs libs/nama.
if(NOT TARGET nama_internal)
    message(STATUS "libs/nama is not built: face-effects bundles are left out")
    return()
endif()
find_package(dlib REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)

set(vh_bundler_sources
    ${CMAKE_CURRENT_LIST_DIR}/bundles/BeautyBundle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bundles/BundleFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bundles/BundlerMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bundles/LookRecipes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bundles/PropBundle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bundles/TrackerBundle.cpp)
add_executable(vh_bundler ${vh_bundler_sources})
target_link_libraries(vh_bundler PRIVATE nama_internal dlib::dlib opencv_imgcodecs)

set(VH_ASSETS_DIR ${VH_DATA_DIR}/assets)
file(MAKE_DIRECTORY ${VH_ASSETS_DIR})

# Debian ships the landmark model plain; other systems may ship it compressed.
set(VH_LANDMARK_MODEL /usr/share/dlib/shape_predictor_68_face_landmarks.dat)
if(NOT EXISTS ${VH_LANDMARK_MODEL} AND EXISTS ${VH_LANDMARK_MODEL}.bz2)
    set(model_plain ${CMAKE_CURRENT_BINARY_DIR}/data/shape_predictor_68_face_landmarks.dat)
    add_custom_command(OUTPUT ${model_plain}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/data
        COMMAND sh -c "bzip2 -dc '${VH_LANDMARK_MODEL}.bz2' > '${model_plain}.part' && mv '${model_plain}.part' '${model_plain}'"
        DEPENDS ${VH_LANDMARK_MODEL}.bz2
        COMMENT "Unpacking the 68-point landmark model")
    set(VH_LANDMARK_MODEL ${model_plain})
elseif(NOT EXISTS ${VH_LANDMARK_MODEL})
    message(FATAL_ERROR "The 68-point landmark model is missing: install libdlib-data")
endif()

set(vh_bundle_outputs)
add_custom_command(OUTPUT ${VH_ASSETS_DIR}/v3.bundle
    COMMAND vh_bundler tracker ${VH_LANDMARK_MODEL} ${VH_ASSETS_DIR}/v3.bundle
    DEPENDS vh_bundler ${VH_LANDMARK_MODEL}
    COMMENT "Writing the tracker bundle")
list(APPEND vh_bundle_outputs ${VH_ASSETS_DIR}/v3.bundle)

add_custom_command(OUTPUT ${VH_ASSETS_DIR}/face_beautification.bundle
    COMMAND vh_bundler beauty ${VH_ASSETS_DIR}/face_beautification.bundle
    DEPENDS vh_bundler
    COMMENT "Writing the beauty bundle")
add_custom_command(OUTPUT ${VH_ASSETS_DIR}/HDR_01.bundle
    COMMAND vh_bundler looks ${VH_ASSETS_DIR}/HDR_01.bundle
    DEPENDS vh_bundler
    COMMENT "Writing the colour-look bundle")
list(APPEND vh_bundle_outputs ${VH_ASSETS_DIR}/face_beautification.bundle
     ${VH_ASSETS_DIR}/HDR_01.bundle)

# Props: one folder per bundle under bundles/props, holding manifest.txt and one SVG per
# picture the manifest names; the pictures are rendered at build time.
find_program(VH_RSVG_CONVERT rsvg-convert REQUIRED)
file(GLOB vh_prop_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/bundles/props/*)
foreach(dir ${vh_prop_dirs})
    if(NOT IS_DIRECTORY ${dir} OR NOT EXISTS ${dir}/manifest.txt)
        continue()
    endif()
    get_filename_component(prop ${dir} NAME)
    file(GLOB svgs CONFIGURE_DEPENDS ${dir}/*.svg)
    set(png_args)
    set(pngs)
    foreach(svg ${svgs})
        get_filename_component(id ${svg} NAME_WE)
        set(png ${CMAKE_CURRENT_BINARY_DIR}/props/${prop}/${id}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/props/${prop}
            COMMAND ${VH_RSVG_CONVERT} -w 640 -o ${png} ${svg}
            DEPENDS ${svg}
            COMMENT "Drawing ${prop}/${id}")
        list(APPEND png_args ${id}=${png})
        list(APPEND pngs ${png})
    endforeach()
    add_custom_command(OUTPUT ${VH_ASSETS_DIR}/${prop}.bundle
        COMMAND vh_bundler prop ${VH_ASSETS_DIR}/${prop}.bundle ${dir}/manifest.txt ${png_args}
        DEPENDS vh_bundler ${dir}/manifest.txt ${pngs}
        COMMENT "Writing the ${prop} prop")
    list(APPEND vh_bundle_outputs ${VH_ASSETS_DIR}/${prop}.bundle)
endforeach()

add_custom_target(vh_bundles DEPENDS ${vh_bundle_outputs})
add_dependencies(vh_data vh_bundles)
