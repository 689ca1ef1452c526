#include "AnalysisThread.h"
#include "LearnedSourceName.h"

// Source acquisition on the processor: starting, servicing, finishing and
// cancelling a learn or a file analysis, and the measurement's hand-over.

namespace
{
    constexpr int serviceHz = 15;

    juce::String failureReason (BandAnalyser::Outcome outcome)
    {
        switch (outcome)
        {
            case BandAnalyser::Outcome::tooShort: return "the file is shorter than two seconds";
            case BandAnalyser::Outcome::silent: return "the file is silent or has no music in the bands it measures";
            case BandAnalyser::Outcome::outOfMemory: return "there is not enough memory to read it";
            case BandAnalyser::Outcome::unreadable: return "the file is damaged (part of its audio cannot be read)";
            case BandAnalyser::Outcome::measured:
            case BandAnalyser::Outcome::cancelled: break;
        }
        return "the file cannot be measured";
    }
}

void VellmoorAudioProcessor::stopAnalysisThread()
{
    if (analysisThread == nullptr)
        return;

    // Never killed: the analysis checks between blocks, so it ends soon, and
    // the processor's members it works on must outlive it.
    analysisThread->signalThreadShouldExit();
    analysisThread->waitForThreadToExit (-1);
    analysisThread.reset();
}

void VellmoorAudioProcessor::startAnalysisThread (std::unique_ptr<AnalysisThread> thread)
{
    analysisThread = std::move (thread);

    // Without a thread there is no analysis: say so rather than stay busy.
    if (! analysisThread->startThread())
    {
        analysisThread.reset();
        failAnalysis ("the analysis could not start");
    }
}

void VellmoorAudioProcessor::failAnalysis (const juce::String& reason)
{
    {
        const juce::ScopedLock sl (nameLock);
        analysisFailure = reason;
    }
    sourceState = SourceState::failed;
}

void VellmoorAudioProcessor::leaveFailure()
{
    auto failed = SourceState::failed;
    sourceState.compare_exchange_strong (failed, hasSource.load() ? SourceState::ready : SourceState::none);
}

juce::String VellmoorAudioProcessor::getAnalysisFailure() const
{
    const juce::ScopedLock sl (nameLock);
    return sourceState.load() == SourceState::failed ? analysisFailure : juce::String();
}

void VellmoorAudioProcessor::analyseFile (const juce::File& file)
{
    if (profileMissing.load())
        return;

    learner.cancel();
    stopAnalysisThread();

    {
        const juce::ScopedLock sl (nameLock);
        analysedName = file.getFileName();
    }

    analysisProgress = 0.0f;

    // Published before the thread starts, so that nothing (profile selection,
    // removing the source) can slip in before the analysis does.
    sourceState = SourceState::analysing;
    startAnalysisThread (std::make_unique<AnalysisThread> (*this, file));
}

void VellmoorAudioProcessor::startLearn()
{
    if (learner.isListening() || profileMissing.load())
        return;

    if (learner.start (currentSampleRate))
    {
        // A new learn leaves an earlier failed file behind.
        leaveFailure();
        startTimerHz (serviceHz);
    }
}

void VellmoorAudioProcessor::timerCallback()
{
    if (learner.isFinishDue())
        finishLearn();

    if (! learner.isListening())
        stopTimer();
}

bool VellmoorAudioProcessor::finishLearn()
{
    SourceLearner::Capture capture;
    if (! learner.finish (capture))
        return false;

    stopAnalysisThread();

    {
        const juce::ScopedLock sl (nameLock);
        analysedName = learnedSourceName ((double) capture.numSamples / capture.sampleRate);
    }

    analysisProgress = 0.0f;

    // The capture becomes the thread's; the processor keeps no learn buffer.
    sourceState = SourceState::analysing;
    startAnalysisThread (std::make_unique<AnalysisThread> (*this, std::move (capture.audio), capture.numSamples,
                                                           capture.sampleRate));

    ++learnGeneration;
    return true;
}

void VellmoorAudioProcessor::stopLearn()
{
    if (! learner.isListening())
        return;
    if (! finishLearn())
        learner.cancel();
}

void VellmoorAudioProcessor::cancelLearn()
{
    learner.cancel();
}

void VellmoorAudioProcessor::removeSource()
{
    if (isBusy())
        return;

    chain.removeCorrection();
    sourceState = SourceState::none;
    hasSource = false;

    // The built-in profile returns when the saved one was missing.
    const bool wasMissing = profileMissing.exchange (false);
    if (wasMissing)
        setTargets (builtInProfile, false);

    // A host may save the state on its own thread: it copies the source, the
    // labels and the name under nameLock, so they are cleared in one go under it.
    const juce::ScopedLock sl (nameLock);
    source = {};
    if (wasMissing)
        currentLabels = builtInLabels;
    analysedName = juce::String();
}

juce::String VellmoorAudioProcessor::getAnalysedName() const
{
    const juce::ScopedLock sl (nameLock);
    return analysedName;
}

//==============================================================================
void VellmoorAudioProcessor::performAnalysis (const juce::File& file)
{
    sourceState = SourceState::analysing;

    juce::String reason;
    auto reader = openSourceFile (file, reason);
    if (reader == nullptr)
    {
        failAnalysis (reason);
        return;
    }

    analyseSource ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                   BandAnalyser::blocksOf (*reader), BandAnalyser::moreReadersOf (file, *reader));
}

void VellmoorAudioProcessor::performLearnedAnalysis (const juce::AudioBuffer<float>& audio, juce::int64 numSamples,
                                                     double sampleRate)
{
    sourceState = SourceState::analysing;

    const auto channels = audio.getNumChannels();
    const auto available = (juce::int64) audio.getNumSamples();
    analyseSource (channels, juce::jmin (numSamples, available), sampleRate,
                   [&audio, channels] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                       for (int ch = 0; ch < block.getNumChannels(); ++ch)
                       {
                           if (audio.hasBeenCleared() || channels < 1)
                               block.clear (ch, 0, count);
                           else
                               block.copyFrom (ch, 0, audio, juce::jmin (ch, channels - 1), (int) position, count);
                       }
                       return true;
                   });
}

void VellmoorAudioProcessor::analyseSource (int numChannels, juce::int64 numSamples, double sampleRate,
                                            const BlockReader& reader, const BandAnalyser::ReaderMaker& moreReaders)
{
    BandAnalyser analyser (solver.layout());
    const auto outcome = analyser.measure (numChannels, numSamples, sampleRate, reader, analysisProgress, moreReaders);

    // Asked to stop: the previous source and correction stay as they are
    // (the correction still shows; the result was given up when this began).
    if (outcome == BandAnalyser::Outcome::cancelled)
    {
        sourceState = SourceState::none;
        return;
    }

    if (outcome != BandAnalyser::Outcome::measured)
    {
        failAnalysis (failureReason (outcome));
        return;
    }

    {
        const juce::ScopedLock sl (nameLock);
        source.bands = analyser.result();
        source.requests = solver.requestsFor (source.bands);
    }

    analysisProgress = 1.0f;
    solveAndPublishGains();
    hasSource = true;
    sourceState = SourceState::ready;
}
