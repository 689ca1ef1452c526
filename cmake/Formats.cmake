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
    endforeach()

    # cmake --install puts the LV2 bundle in the user's LV2 folder, beside
    # the VST3 in ~/.vst3.
    get_target_property(lv2_bundle SOLIVAN_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
    set(SOLIVAN_LV2_INSTALL_DIR "$ENV{HOME}/.lv2" CACHE PATH "Where cmake --install puts SOLIVAN.lv2")
    install(DIRECTORY "${lv2_bundle}" DESTINATION "${SOLIVAN_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
endfunction()
