# Warnings for our own translation units only: JUCE's module sources trigger
# false positives in g++ 12 and are built without them.
add_library(solivan_warnings INTERFACE)
target_compile_options(solivan_warnings INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wshadow -Wno-unused-parameter>)

# Applies the warning set to the given files, leaving JUCE's own sources alone.
function(solivan_warn_sources)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;-Wno-unused-parameter")
endfunction()
