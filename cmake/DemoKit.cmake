# The demo kit: profile files and manifest from demo-kit/, cover art drawn by
# the solivan tool, signed with the development key and packed into
# build/demo/solivan-demo.vkit by the target solivan_demo_kit.
set(SOLIVAN_DEMO_KIT_SOURCE "${CMAKE_SOURCE_DIR}/demo-kit")
set(SOLIVAN_DEMO_KIT_SIGNING_KEY "${CMAKE_SOURCE_DIR}/keys/dev.private" CACHE FILEPATH
    "Private key that signs the demo kit")
set(SOLIVAN_DEMO_KIT "${CMAKE_BINARY_DIR}/demo/solivan-demo.vkit")
set(demo_staging "${CMAKE_BINARY_DIR}/demo/solivan-demo")

file(GLOB_RECURSE demo_sources CONFIGURE_DEPENDS "${SOLIVAN_DEMO_KIT_SOURCE}/*.json")

add_custom_command(
    OUTPUT "${SOLIVAN_DEMO_KIT}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${demo_staging}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${demo_staging}/profiles"
    COMMAND "${CMAKE_COMMAND}" -E copy "${SOLIVAN_DEMO_KIT_SOURCE}/manifest.json" "${demo_staging}/"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${SOLIVAN_DEMO_KIT_SOURCE}/profiles" "${demo_staging}/profiles"
    COMMAND $<TARGET_FILE:solivan> kit demo-art "${demo_staging}/art" warm-tape bright-pop wide-air
            --city night-city --liquid liquid-gold
    # The tool opens the kit library, which looks at the user's kit root:
    # the build gives it a home of its own.
    COMMAND "${CMAKE_COMMAND}" -E env "HOME=${CMAKE_BINARY_DIR}/demo/home"
            "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/demo/home/.config"
            $<TARGET_FILE:solivan> kit pack "${demo_staging}" "${SOLIVAN_DEMO_KIT}" --key "${SOLIVAN_DEMO_KIT_SIGNING_KEY}"
    DEPENDS solivan ${demo_sources} "${SOLIVAN_DEMO_KIT_SIGNING_KEY}"
    COMMENT "Packing the demo kit"
    VERBATIM)
add_custom_target(solivan_demo_kit ALL DEPENDS "${SOLIVAN_DEMO_KIT}")
