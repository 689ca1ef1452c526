# Our code, in layers. Each folder under source/ is one static library,
# solivan_<layer>, that links only the layers below it:
#
#     engine <- kits <- artwork <- browser <- editor <- plugin
#
# (the browser draws its generated covers with the artwork's sunburst). A
# layer sees its own headers and those of the layers it links, as
# "<layer>/Name.h", through a folder of the build that holds a link to that
# layer alone: an include of a higher layer finds no file and fails to build.
#
# JUCE's modules are compiled once, in the shared-code target SOLIVAN that
# juce_add_plugin makes (cmake/Plugin.cmake); solivan_juce hands their
# headers to every layer. The format wrappers, the tool, the tests and the
# benchmarks link solivan_plugin, and with it every layer.
#
# Created in the top directory, not a subdirectory, so that the source
# properties set by cmake/Settings.cmake and cmake/Package.cmake on single
# files reach the layer that compiles them.

set(SOLIVAN_LAYER_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/layers")

# JUCE's headers, compiled in SOLIVAN.
add_library(solivan_juce INTERFACE)
target_link_libraries(solivan_juce INTERFACE SOLIVAN)
target_include_directories(solivan_juce INTERFACE $<TARGET_PROPERTY:SOLIVAN,INCLUDE_DIRECTORIES>)

# Our code is compiled with all of SOLIVAN's definitions, its private ones
# too (JUCE_SHARED_CODE, JucePlugin_Build_*), so that it reads JUCE's headers
# as JUCE's compiled modules did; and with our warnings. Private to each of
# our targets: the format wrappers set those definitions to values of their own.
function(solivan_compile_our_code target)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:SOLIVAN,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE solivan_warnings)
endfunction()

# solivan_add_layer(<layer> LINKS <targets>...): the library solivan_<layer>
# from every file under source/<layer>/ (new files are picked up at the next
# build).
function(solivan_add_layer layer)
    cmake_parse_arguments(LAYER "" "" "LINKS" ${ARGN})
    set(target solivan_${layer})
    set(dir "${CMAKE_SOURCE_DIR}/source/${layer}")
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    add_library(${target} STATIC ${sources})

    set(include_dir "${SOLIVAN_LAYER_INCLUDE_ROOT}/${layer}")
    file(MAKE_DIRECTORY "${include_dir}")
    file(CREATE_LINK "${dir}" "${include_dir}/${layer}" SYMBOLIC)
    target_include_directories(${target} PUBLIC "${include_dir}")

    target_link_libraries(${target} PUBLIC ${LAYER_LINKS})
    solivan_compile_our_code(${target})
    # Hidden, as JUCE's code in SOLIVAN is: a plug-in exports its entry points only.
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

solivan_add_layer(engine LINKS solivan_juce solivan_resources)
target_link_libraries(solivan_engine PRIVATE hwy::hwy ${FFTW3F_STATIC})
target_include_directories(solivan_engine PRIVATE ${FFTW3F_INCLUDE_DIRS})
# Every kernel, scalar and vector, the loudness weighting, the clip, the
# cascade's glide slopes and AMOUNT's glide do their
# multiplies and adds one by one: fused into multiply-adds (which GCC does by
# default where the base instruction set has them, as on arm64) they would
# round differently from kernel to kernel and machine to machine.
file(GLOB SOLIVAN_KERNEL_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/source/engine/kernels/*.cpp")
set_property(SOURCE ${SOLIVAN_KERNEL_SOURCES} "${CMAKE_SOURCE_DIR}/source/engine/LoudnessWeighting.cpp"
    "${CMAKE_SOURCE_DIR}/source/engine/TruePeakClip.cpp" "${CMAKE_SOURCE_DIR}/source/engine/AmountGlide.cpp"
    "${CMAKE_SOURCE_DIR}/source/engine/PeakCascade.cpp" APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)

solivan_add_layer(kits LINKS solivan_engine)
solivan_add_layer(artwork LINKS solivan_kits)
solivan_add_layer(browser LINKS solivan_artwork)
solivan_add_layer(editor LINKS solivan_browser)
solivan_add_layer(plugin LINKS solivan_editor)

# The processor's createEditor is defined in the plug-in layer, where the
# editor is known, so a binary that links the engine needs that layer's
# object as well: linked after the engine, with none of its headers in view.
target_link_libraries(solivan_engine INTERFACE "$<LINK_ONLY:solivan_plugin>")
