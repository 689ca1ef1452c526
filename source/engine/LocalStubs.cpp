// LOCAL ONLY, never committed: link stand-ins until the engine branches land.
#include "PluginProcessor.h"
void VellmoorAudioProcessor::analyseFile (const juce::File&) {}
// State 1 makes getListenProgress count; cancelLearn resets it, stopLearn does not.
void VellmoorAudioProcessor::startLearn() { learnState = 1; }
// The factor is 1/8, so 2 gives 0.25 and anything from 8 up stays at 1.
float VellmoorAudioProcessor::getListenProgress() const { return learnState == 1 ? juce::jlimit (0.0f, 1.0f, listenSeconds.load() * 0.125f) : 0.0f; }
bool VellmoorAudioProcessor::canFinishLearn() const { return false; }
void VellmoorAudioProcessor::stopLearn() {}
void VellmoorAudioProcessor::cancelLearn() { learnState = 0; }
void VellmoorAudioProcessor::removeSource() {}
juce::String VellmoorAudioProcessor::getAnalysedName() const { const juce::ScopedLock l (nameLock); return analysedName; }
