# The Debian package: cpack -G DEB (scripts/package) builds
# solivan_<version>_<arch>.deb from the rules of the "system" component below.
# That component is left out of a plain cmake --install, which keeps
# installing into the user's home folder only.
set(SOLIVAN_PACKAGE_PREFIX "/usr")
set(SOLIVAN_BUNDLED_KITS_SUBDIR "share/solivan/bundled-kits")
set(SOLIVAN_BUNDLED_KITS_DIR "${SOLIVAN_PACKAGE_PREFIX}/${SOLIVAN_BUNDLED_KITS_SUBDIR}")

# The plug-in reads its bundled kits from where the package puts them.
set_property(SOURCE "${CMAKE_SOURCE_DIR}/source/kits/KitLibrary.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
    "SOLIVAN_BUNDLED_KITS_DIR=\"${SOLIVAN_BUNDLED_KITS_DIR}\"")

set(packaging "${CMAKE_SOURCE_DIR}/packaging/debian")
set(doc_dir "share/doc/solivan")

# Plug-in bundles: plain data files apart from their shared objects, which
# a host opens and need not be executable.
foreach(format VST3 LV2)
    get_target_property(bundle SOLIVAN_${format} JUCE_PLUGIN_ARTEFACT_FILE)
    string(TOLOWER "${format}" folder)
    install(DIRECTORY "${bundle}" DESTINATION "lib/${folder}" COMPONENT system EXCLUDE_FROM_ALL
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

solivan_link_hardened(solivan)
install(TARGETS solivan RUNTIME DESTINATION bin COMPONENT system EXCLUDE_FROM_ALL)
install(PROGRAMS "$<TARGET_FILE:SOLIVAN_Standalone>" DESTINATION bin RENAME solivan-standalone
    COMPONENT system EXCLUDE_FROM_ALL)

# Every binary is stripped here: CPACK_STRIP_FILES would reach only what
# install(TARGETS) installs, and keep sections a package has no use for.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE objects \"\${root}/lib/vst3/*.so\" \"\${root}/lib/lv2/*.so\")
    foreach(object IN LISTS objects ITEMS \"\${root}/bin/solivan\" \"\${root}/bin/solivan-standalone\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${object}\"
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR \"could not strip \${object}\")
        endif()
    endforeach()
    " COMPONENT system EXCLUDE_FROM_ALL)

install(FILES "${SOLIVAN_DEMO_KIT}" DESTINATION "${SOLIVAN_BUNDLED_KITS_SUBDIR}" COMPONENT system EXCLUDE_FROM_ALL)
install(FILES "${packaging}/solivan-standalone.desktop" DESTINATION share/applications COMPONENT system EXCLUDE_FROM_ALL)
install(FILES "${packaging}/solivan.svg" DESTINATION share/icons/hicolor/scalable/apps COMPONENT system EXCLUDE_FROM_ALL)
install(FILES "${packaging}/copyright" DESTINATION "${doc_dir}" COMPONENT system EXCLUDE_FROM_ALL)

# Debian wants the changelog and manual pages compressed, reproducibly (no
# name, no time stamp).
set(compressed "")
foreach(file changelog solivan.1 solivan-standalone.1)
    set(gz "${CMAKE_BINARY_DIR}/package/${file}.gz")
    add_custom_command(OUTPUT "${gz}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/package"
        COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh "${packaging}/${file}" "${gz}"
        DEPENDS "${packaging}/${file}"
        VERBATIM)
    list(APPEND compressed "${gz}")
endforeach()
add_custom_target(solivan_package_files ALL DEPENDS ${compressed})
install(FILES "${CMAKE_BINARY_DIR}/package/changelog.gz" DESTINATION "${doc_dir}" COMPONENT system EXCLUDE_FROM_ALL)
install(FILES "${CMAKE_BINARY_DIR}/package/solivan.1.gz" "${CMAKE_BINARY_DIR}/package/solivan-standalone.1.gz"
    DESTINATION share/man/man1 COMPONENT system EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME solivan)
set(CPACK_PACKAGE_VENDOR "Orvantis")
# "1.0.0~dev" for a development build (cmake/KitKey.cmake).
set(CPACK_PACKAGE_VERSION "${SOLIVAN_PACKAGE_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${SOLIVAN_PACKAGE_PREFIX}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};SOLIVAN;system;/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tone and stereo width matching plug-in (VST3, LV2, standalone)")
# Lines of at most 80 characters, as Debian's description format wants.
set(CPACK_PACKAGE_DESCRIPTION "SOLIVAN is an audio effect for the master or mix bus. One knob, AMOUNT,
matches the tone and stereo width of a track to a genre profile: the plug-in
listens to a few seconds of playback, or analyses a bounce, measures 28
third-octave bands and applies a matched correction with level match and a
clean bypass.

This package holds the VST3 and LV2 plug-ins, the standalone app
(solivan-standalone), the solivan command-line tool and a demo kit of profiles.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvantis <${SOLIVAN_COMPANY_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SOLIVAN_STORE_WEBSITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# As Debian's LV2 plug-in packages do, so hosts' "any LV2 plug-in" wishes
# find it.
set(CPACK_DEBIAN_PACKAGE_PROVIDES "lv2-plugin")
# The standalone plays through a JACK server when one runs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd")
# JUCE opens these X11 libraries at run time, and the store opens libcurl
# (7.85 for its protocol lists) when first reached, where dpkg-shlibdeps
# cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, libcurl4 (>= 7.85.0)")
include(CPack)
