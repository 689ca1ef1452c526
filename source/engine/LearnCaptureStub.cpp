// LINK STUB, TO BE DELETED WHEN THE LEARNING CODE IS MERGED.
// processBlock hands every block to captureForLearn while a learn is in
// progress; the real capture lives in Learning.cpp on another branch. This
// empty body exists only so that this branch links; nothing in this branch
// can start a learn, so it is never reached here.
#include "PluginProcessor.h"

void VellmoorAudioProcessor::captureForLearn (const juce::AudioBuffer<float>&, int, int) {}
