# SOLIVAN_SANITIZE=address,undefined or thread builds everything (our code,
# JUCE's modules, the tests and the VST3 bundle) with those sanitizers.
# scripts/test --sanitize runs the suite such a build makes.
set(SOLIVAN_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")

if(SOLIVAN_SANITIZE)
    if(NOT SOLIVAN_SANITIZE MATCHES "^(address,undefined|address|undefined|thread)$")
        message(FATAL_ERROR "SOLIVAN_SANITIZE must be address,undefined, address, undefined or thread")
    endif()
    # A report names files and lines: the build type's debug information
    # gives them, and builds without any (Release) get line tables.
    add_compile_options(-fsanitize=${SOLIVAN_SANITIZE} -fno-omit-frame-pointer $<$<CONFIG:Release,MinSizeRel>:-g1>)
    add_link_options(-fsanitize=${SOLIVAN_SANITIZE})
endif()

# SOLIVAN_BUILD_FUZZERS=ON (clang only) builds the libFuzzer harnesses of
# tests/fuzz, with coverage instrumentation in all the code they reach.
option(SOLIVAN_BUILD_FUZZERS "Build the libFuzzer harnesses (clang)" OFF)
if(SOLIVAN_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "SOLIVAN_BUILD_FUZZERS needs clang (scripts/fuzz sets it up)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A missing symbol must fail when the bundle links, not when a host loads it.
# With sanitizers the bundle calls into their runtime: g++ links the shared
# runtime into the bundle, so the check still holds; clang links the runtime
# into executables only, leaving the bundle to take it from the host process,
# so there the check is the one exception.
function(solivan_bundle_link_checks target)
    if(NOT (SOLIVAN_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()
