#pragma once

#include <juce_core/juce_core.h>

// Reads a text file named on the command line: a regular file (a FIFO would
// block for ever), at most the limit in bytes, and UTF-8. On failure returns
// false with the reason, a short lower-case phrase.
bool readInputText (const juce::File& file, juce::int64 limit, juce::String& text, juce::String& reason);
