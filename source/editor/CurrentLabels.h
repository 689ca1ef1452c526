#pragma once

#include "engine/PluginProcessor.h"

// The processor's current labels, copied under the lock that a state restore
// and a profile change write them under, so the editor never reads a set
// half written.
inline VellmoorAudioProcessor::ProfileLabels currentLabelsOf (VellmoorAudioProcessor& processor)
{
    const juce::ScopedLock sl (processor.nameLock);
    return processor.currentLabels;
}
