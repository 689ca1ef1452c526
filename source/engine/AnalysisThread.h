#pragma once

#include "PluginProcessor.h"

// The thread that measures a source for its processor: a file, or audio
// captured while learning. It runs the analysis once and ends; the processor
// keeps at most one and never kills it (stopping signals it, and the analysis
// checks between blocks).
class AnalysisThread : public juce::Thread
{
public:
    // Analyses a file.
    AnalysisThread (VellmoorAudioProcessor& owner, const juce::File& fileToAnalyse);

    // Analyses the first `samples` of learned audio, taking it over.
    AnalysisThread (VellmoorAudioProcessor& owner, juce::AudioBuffer<float>&& audio,
                    juce::int64 samples, double rate);

    ~AnalysisThread() override;

    void run() override;

    VellmoorAudioProcessor& processor;
    juce::File file;
    juce::AudioBuffer<float> learnedAudio;
    juce::int64 numSamples = 0;
    double sampleRate = 44100.0;

private:
    bool isLearned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisThread)
};
