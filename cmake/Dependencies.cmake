# Debian's JUCE (juce-modules-source) and the system codec libraries it expects
# us to link, since its bundled codecs are switched off.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# Highway: the vector filter kernels and the run-time choice of instruction set.
find_package(HWY 1.0.3 REQUIRED CONFIG)

# FFTW in single precision for the file analysis, linked statically so the
# plug-in needs no FFTW on the user's machine (Debian's static library is
# position-independent). GPL, as the project is.
pkg_check_modules(FFTW3F REQUIRED fftw3f)
find_library(FFTW3F_STATIC NAMES libfftw3f.a HINTS ${FFTW3F_LIBRARY_DIRS} REQUIRED)

if(SOLIVAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(SOLIVAN_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
