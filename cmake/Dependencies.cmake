# Debian's JUCE (juce-modules-source) and the system codec libraries it expects
# us to link, since its bundled codecs are switched off.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# Highway: the vector filter kernels and the run-time choice of instruction set.
find_package(HWY 1.0.3 REQUIRED CONFIG)

if(SOLIVAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(SOLIVAN_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
