#pragma once

#include <juce_core/juce_core.h>

namespace InputFile
{
    // True for a regular file (after following symbolic links). A FIFO, a
    // device or a socket "exists as a file" to juce::File, but opening or
    // reading one can block for ever, so inputs must pass this first.
    bool isRegularFile (const juce::File& file);
}
