#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The factory the JUCE plug-in wrappers call: a processor bound to the
// process-wide kit library.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
