#include "AnalysisThread.h"

AnalysisThread::AnalysisThread (VellmoorAudioProcessor& owner, const juce::File& fileToAnalyse)
    : juce::Thread ("Vellmoor analysis"), processor (owner), file (fileToAnalyse)
{
}

AnalysisThread::AnalysisThread (VellmoorAudioProcessor& owner, juce::AudioBuffer<float>&& audio,
                                juce::int64 samples, double rate)
    : juce::Thread ("Vellmoor analysis"),
      processor (owner),
      learnedAudio (std::move (audio)),
      numSamples (samples),
      sampleRate (rate),
      isLearned (true)
{
}

// The owner stops the thread before deleting it; this only guards against a
// thread being deleted while it still runs (waiting, never killing).
AnalysisThread::~AnalysisThread()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void AnalysisThread::run()
{
    if (isLearned)
    {
        processor.performLearnedAnalysis (learnedAudio, numSamples, sampleRate);
        learnedAudio = juce::AudioBuffer<float>();
    }
    else
    {
        processor.performAnalysis (file);
    }
}
