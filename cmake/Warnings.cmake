# Warnings for our own translation units only: JUCE's module sources trigger
# false positives in g++ 12 and are built without them. SOLIVAN_WERROR=ON
# (CI) makes them errors.
option(SOLIVAN_WERROR "Treat warnings in our own code as errors" OFF)
set(SOLIVAN_WARNING_FLAGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(SOLIVAN_WERROR)
    list(APPEND SOLIVAN_WARNING_FLAGS -Werror)
endif()

add_library(solivan_warnings INTERFACE)
target_compile_options(solivan_warnings INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${SOLIVAN_WARNING_FLAGS}>")

# Applies the warning set to the given files, for targets that compile
# JUCE's sources beside ours (the host tests).
function(solivan_warn_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${SOLIVAN_WARNING_FLAGS}")
endfunction()
