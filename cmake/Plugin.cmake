# The plug-in. juce_add_plugin makes the shared-code static library SOLIVAN
# (all of source/ plus JUCE's modules, compiled once) and one target per
# format that wraps it (SOLIVAN_VST3, SOLIVAN_LV2, SOLIVAN_Standalone; see
# cmake/Formats.cmake). The tool, the tests and the benchmarks
# link the same SOLIVAN library.
juce_add_plugin(SOLIVAN
    PRODUCT_NAME "SOLIVAN"
    COMPANY_NAME "Orvantis"
    COMPANY_WEBSITE "${SOLIVAN_COMPANY_WEBSITE}"
    COMPANY_EMAIL "mailto:${SOLIVAN_COMPANY_EMAIL}"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE ${SOLIVAN_MANUFACTURER_CODE}
    PLUGIN_CODE ${SOLIVAN_PLUGIN_CODE}
    FORMATS ${SOLIVAN_FORMATS}
    LV2URI "${SOLIVAN_LV2_URI}"
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE SOLIVAN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/*.h")
target_sources(SOLIVAN PRIVATE ${SOLIVAN_SOURCES})
solivan_warn_sources(${SOLIVAN_SOURCES})
# Every kernel, scalar and vector, does its multiplies and adds one by one:
# fused into multiply-adds (which GCC does by default where the machine has
# them, as every arm64 one does) they would round differently from kernel to
# kernel and machine to machine.
file(GLOB SOLIVAN_KERNEL_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/source/engine/kernels/*.cpp")
set_property(SOURCE ${SOLIVAN_KERNEL_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
target_include_directories(SOLIVAN PUBLIC "${CMAKE_SOURCE_DIR}/source")
target_include_directories(SOLIVAN PRIVATE ${FFTW3F_INCLUDE_DIRS})

target_compile_definitions(SOLIVAN
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        SOLIVAN_SDK_VERSION_STRING="VST 3.7.2")

target_link_libraries(SOLIVAN
    PRIVATE
        solivan_resources
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_gui_extra
        hwy::hwy
        ${FFTW3F_STATIC}
    PUBLIC
        PkgConfig::CODECS
        juce::juce_recommended_config_flags)

solivan_configure_formats()

# FFTW's symbols stay inside each plug-in: a host's own FFTW is not replaced.
get_target_property(solivan_plugin_targets SOLIVAN JUCE_ACTIVE_PLUGIN_TARGETS)
foreach(target IN LISTS solivan_plugin_targets)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,libfftw3f.a)
endforeach()

# Everything else that links the shared code sees JUCE's headers and settings
# exactly as the plug-in does. KIT_KEY names the public key file the target
# trusts (default: the plug-in's).
function(solivan_use_shared_code target)
    cmake_parse_arguments(SHARED "" "KIT_KEY" "" ${ARGN})
    if(NOT SHARED_KIT_KEY)
        set(SHARED_KIT_KEY "${SOLIVAN_KIT_PUBLIC_KEY_FILE}")
    endif()
    solivan_link_kit_key(${target} "${SHARED_KIT_KEY}")
    target_link_libraries(${target} PRIVATE SOLIVAN solivan_resources)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:SOLIVAN,INCLUDE_DIRECTORIES>
        $<TARGET_PROPERTY:solivan_resources,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:SOLIVAN,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE solivan_warnings)
endfunction()

# An executable over the shared code (tool, tests, benchmarks). A plain
# executable rather than juce_add_console_app: the JUCE modules it uses are
# already compiled in SOLIVAN, with SOLIVAN's settings.
# KIT_KEY is passed on to solivan_use_shared_code.
function(solivan_add_executable target)
    cmake_parse_arguments(EXE "" "KIT_KEY" "" ${ARGN})
    add_executable(${target} ${EXE_UNPARSED_ARGUMENTS})
    if(EXE_KIT_KEY)
        solivan_use_shared_code(${target} KIT_KEY "${EXE_KIT_KEY}")
    else()
        solivan_use_shared_code(${target})
    endif()
endfunction()

# cmake --install puts the bundle in the user's VST3 folder.
get_target_property(SOLIVAN_VST3_DIR SOLIVAN_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(SOLIVAN_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where cmake --install puts SOLIVAN.vst3")
install(DIRECTORY "${SOLIVAN_VST3_DIR}" DESTINATION "${SOLIVAN_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
