# The demo kit: profile files and manifest from demo-kit/, cover art drawn by
# the solivan tool, signed and packed into build/demo/solivan-demo.vkit by the
# target solivan_demo_kit, then verified by the tool against the build's key.
# A development build signs it with keys/dev.private; a release build with
# the private key file that the environment variable SOLIVAN_KIT_SIGNING_KEY
# names while the build runs (cmake/KitKey.cmake), so neither the key nor its
# path is kept in the build tree.
set(SOLIVAN_DEMO_KIT_SOURCE "${CMAKE_SOURCE_DIR}/demo-kit")
set(demo_tool_env "HOME=${CMAKE_BINARY_DIR}/demo/home" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/demo/home/.config")
set(demo_signing_env "")
if(SOLIVAN_DEVELOPMENT_BUILD)
    set(demo_signing_env "SOLIVAN_KIT_SIGNING_KEY=${SOLIVAN_DEMO_KIT_SIGNING_KEY}")
endif()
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
    COMMAND "${CMAKE_COMMAND}" -E env ${demo_tool_env} ${demo_signing_env}
            sh -c "[ -n \"$SOLIVAN_KIT_SIGNING_KEY\" ] || { echo 'A release build signs the demo kit with the private key file that SOLIVAN_KIT_SIGNING_KEY names (scripts/package --sign-with FILE)' >&2; exit 1; }; exec \"$0\" kit pack \"$1\" \"$2\" --key \"$SOLIVAN_KIT_SIGNING_KEY\""
            $<TARGET_FILE:solivan> "${demo_staging}" "${SOLIVAN_DEMO_KIT}"
    # A kit signed with another key than the one the build trusts fails here.
    COMMAND "${CMAKE_COMMAND}" -E env ${demo_tool_env} $<TARGET_FILE:solivan> kit verify "${SOLIVAN_DEMO_KIT}"
    DEPENDS solivan ${demo_sources} "${SOLIVAN_KIT_KEY_STAMP}"
    COMMENT "Packing the demo kit"
    VERBATIM)
add_custom_target(solivan_demo_kit ALL DEPENDS "${SOLIVAN_DEMO_KIT}")
