# The plug-in formats built from the one processor: VST3, LV2 and JUCE's
# standalone app. Included before cmake/Plugin.cmake, which passes these
# values to juce_add_plugin and then calls solivan_configure_formats().
set(SOLIVAN_FORMATS VST3 LV2 Standalone)

# The LV2 plug-in's URI. Hosts store it in every session that uses the
# plug-in, so it must never change once released.
set(SOLIVAN_LV2_URI "https://orvantis.com/plugins/solivan")
set(SOLIVAN_COMPANY_WEBSITE "https://orvantis.com")
# The LV2 description names the maker's address as an IRI, so the plug-in
# gets it as a mailto: address (juce_add_plugin's COMPANY_EMAIL).
set(SOLIVAN_COMPANY_EMAIL "support@orvantis.com")

# What every plug-in target needs once juce_add_plugin has made it.
function(solivan_configure_formats)
    # Debian's JUCE defines JucePlugin_LV2URI as the bare product name before
    # the generated LV2 defines are read, so the binary would name a plug-in
    # its manifest does not know and hosts would refuse it. Defined on the
    # shared code, from the same value as the manifest's URI.
    target_compile_definitions(SOLIVAN PUBLIC "JucePlugin_LV2URI=\"${SOLIVAN_LV2_URI}\"")

    get_target_property(plugin_targets SOLIVAN JUCE_ACTIVE_PLUGIN_TARGETS)
    foreach(target IN LISTS plugin_targets)
        solivan_link_kit_key(${target} "${SOLIVAN_KIT_PUBLIC_KEY_FILE}")
        solivan_bundle_link_checks(${target})
        solivan_link_hardened(${target})
    endforeach()

    # The plug-ins show hosts their entry points only: nothing of JUCE's, the
    # embedded resources or the C++ library a host could bind to by mistake.
    foreach(format VST3 LV2)
        string(TOLOWER "${format}" map)
        set(map "${CMAKE_SOURCE_DIR}/wrappers/exports/${map}.map")
        target_link_options(SOLIVAN_${format} PRIVATE "-Wl,--version-script=${map}")
        set_property(TARGET SOLIVAN_${format} APPEND PROPERTY LINK_DEPENDS "${map}")
    endforeach()

    solivan_configure_lv2()
    solivan_configure_standalone()

    # cmake --install puts the LV2 bundle in the user's LV2 folder, beside
    # the VST3 in ~/.vst3.
    get_target_property(lv2_bundle SOLIVAN_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    set(SOLIVAN_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where cmake --install puts SOLIVAN.lv2")
    install(DIRECTORY "${lv2_bundle}" DESTINATION "${SOLIVAN_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
endfunction()

# The LV2 bundle's entry points and description. JUCE's wrapper gives AMOUNT
# only as a patch property, so the bundle's entry points are our own layer
# around it (wrappers/lv2), which adds AMOUNT as a control port and takes over
# the lv2:enabled port; JUCE's entry points are renamed so that only ours are
# seen. The Turtle JUCE's helper writes after the build describes JUCE's ports
# only, so it is replaced by ours, written from wrappers/lv2/*.ttl.in.
function(solivan_configure_lv2)
    set(lv2_dir "${CMAKE_SOURCE_DIR}/wrappers/lv2")
    target_sources(SOLIVAN_LV2 PRIVATE "${lv2_dir}/Lv2ControlPorts.cpp")
    solivan_warn_sources("${lv2_dir}/Lv2ControlPorts.cpp")
    target_compile_definitions(SOLIVAN_LV2 PRIVATE
        lv2_descriptor=solivan_juce_lv2_descriptor
        lv2ui_descriptor=solivan_juce_lv2ui_descriptor)

    set(SOLIVAN_PRODUCT_NAME "SOLIVAN")
    set(SOLIVAN_COMPANY_NAME "Orvantis")
    set(SOLIVAN_LV2_SHORT_DESCRIPTION "Tone and width matching EQ")
    set(SOLIVAN_LV2_DESCRIPTION "An equaliser for the master or mix bus. One knob, AMOUNT, matches the tone and stereo width of the track to a genre profile: 28 third-octave bands are measured and corrected with peak filters on the mid and side signals, with level match, soft clip and a clean bypass.")
    # LV2 versions: an even minor version is a release; 1.0.0 is 0.0 and
    # each later release raises them.
    set(SOLIVAN_LV2_MINOR_VERSION ${PROJECT_VERSION_MINOR})
    set(SOLIVAN_LV2_MICRO_VERSION ${PROJECT_VERSION_PATCH})
    set(SOLIVAN_LV2_BINARY "$<TARGET_FILE_NAME:SOLIVAN_LV2>")

    set(ttl_dir "${CMAKE_BINARY_DIR}/lv2-ttl")
    set(ttl_files)
    foreach(name manifest dsp ui)
        configure_file("${lv2_dir}/${name}.ttl.in" "${ttl_dir}/${name}.ttl.in" @ONLY)
        file(GENERATE OUTPUT "${ttl_dir}/${name}.ttl" INPUT "${ttl_dir}/${name}.ttl.in")
        list(APPEND ttl_files "${ttl_dir}/${name}.ttl")
    endforeach()
    # Runs after JUCE's helper (POST_BUILD steps run in the order they were
    # added, and juce_add_plugin added JUCE's first).
    add_custom_command(TARGET SOLIVAN_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy ${ttl_files} "$<TARGET_FILE_DIR:SOLIVAN_LV2>"
        VERBATIM)
endfunction()

# Every binary the package ships resolves its symbols at load time and keeps
# its relocations read-only after (Debian's bindnow and relro hardening).
function(solivan_link_hardened target)
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
endfunction()

# The standalone app: our entry point in front of JUCE's app (wrappers/
# standalone), and JACK beside ALSA. JUCE loads libjack at run time, so the
# app starts without it; building needs its headers (libjack-jackd2-dev).
function(solivan_configure_standalone)
    set(main "${CMAKE_SOURCE_DIR}/wrappers/standalone/StandaloneMain.cpp")
    target_sources(SOLIVAN_Standalone PRIVATE "${main}")
    solivan_warn_sources("${main}")
    target_compile_definitions(SOLIVAN_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
    target_link_libraries(SOLIVAN_Standalone PRIVATE ${CMAKE_DL_LIBS})
    target_compile_definitions(SOLIVAN PUBLIC JUCE_JACK=1)
endfunction()
