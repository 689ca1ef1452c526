# The plug-in. juce_add_plugin makes the shared-code static library SOLIVAN
# and one target per format that wraps it (SOLIVAN_VST3, SOLIVAN_LV2,
# SOLIVAN_Standalone; see cmake/Formats.cmake). SOLIVAN compiles JUCE's
# modules, once, with the plug-in's settings; our code is in the layer
# libraries above it (cmake/Layers.cmake), and the format wrappers link the
# top one, solivan_plugin. The tool, the tests and the benchmarks link the
# same libraries.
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
    NEEDS_CURL FALSE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_compile_definitions(SOLIVAN
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        SOLIVAN_SDK_VERSION_STRING="VST 3.7.2")

target_link_libraries(SOLIVAN
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::CODECS
        juce::juce_recommended_config_flags)

include(Layers)
solivan_configure_formats()

get_target_property(solivan_plugin_targets SOLIVAN JUCE_ACTIVE_PLUGIN_TARGETS)
foreach(target IN LISTS solivan_plugin_targets)
    # Each format wraps the processor the plug-in layer makes.
    target_link_libraries(${target} PRIVATE solivan_plugin)
    # FFTW's symbols stay inside each plug-in: a host's own FFTW is not replaced.
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,libfftw3f.a)
endforeach()

# An executable over our code (tool, tests, benchmarks), linking every layer.
# A plain executable rather than juce_add_console_app: the JUCE modules it
# uses are already compiled in SOLIVAN, with SOLIVAN's settings. KIT_KEY names
# the public key file the executable trusts (default: the plug-in's).
function(solivan_add_executable target)
    cmake_parse_arguments(EXE "" "KIT_KEY" "" ${ARGN})
    if(NOT EXE_KIT_KEY)
        set(EXE_KIT_KEY "${SOLIVAN_KIT_PUBLIC_KEY_FILE}")
    endif()
    add_executable(${target} ${EXE_UNPARSED_ARGUMENTS})
    solivan_link_kit_key(${target} "${EXE_KIT_KEY}")
    target_link_libraries(${target} PRIVATE solivan_plugin)
    solivan_compile_our_code(${target})
endfunction()

# cmake --install puts the bundle in the user's VST3 folder.
get_target_property(SOLIVAN_VST3_DIR SOLIVAN_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(SOLIVAN_VST3_INSTALL_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where cmake --install puts SOLIVAN.vst3")
install(DIRECTORY "${SOLIVAN_VST3_DIR}" DESTINATION "${SOLIVAN_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
