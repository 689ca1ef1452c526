#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The factory the JUCE plug-in wrappers call: a processor bound to the
// process-wide kit library.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The processor createPluginFilter last made on the calling thread (nullptr
// before the first). The LV2 entry points, which wrap JUCE's, find the
// processor of the instance JUCE's wrapper has just made through it.
juce::AudioProcessor* processorLastCreatedOnThisThread();
