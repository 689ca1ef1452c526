/*
 * Fractions are dropped and negative durations count as zero: 125.9 gives "2:05", 3600 gives
 * "60:00".
 */
#include "LearnedSourceName.h"

juce::String learnedSourceName (double seconds)
{
    const auto whole = (juce::int64) juce::jmax (0.0, seconds);
    return juce::String::fromUTF8 ("Learned from playback \xc2\xb7 ") + juce::String (whole / 60) + ":"
         + juce::String (whole % 60).paddedLeft ('0', 2);
}
