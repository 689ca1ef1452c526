#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The factory the JUCE plug-in wrappers call: a processor bound to the
// process-wide kit library.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// Runs `create` (a wrapper's instantiation) and returns the processor that
// createPluginFilter made during it, or nullptr. The LV2 entry points, which
// wrap JUCE's, find the processor of the instance JUCE's wrapper has just made
// through it. Creations that go through here run one at a time.
juce::AudioProcessor* processorCreatedDuring (const std::function<void()>& create);
