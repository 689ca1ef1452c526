#include "AnalysisThread.h"
#include "LearnedSourceName.h"

#include <cmath>
#include <new>

namespace
{
    constexpr double captureSeconds = 9.0;
    constexpr double learnSeconds = 8.0;
    constexpr double audibleMeanSquare = 1.0e-6; // -60 dB RMS
    constexpr int serviceHz = 15;

    bool hostIsPlaying (juce::AudioPlayHead* playHead)
    {
        if (playHead == nullptr)
            return true;
        const auto position = playHead->getPosition();
        return ! position.hasValue() || position->getIsPlaying();
    }

    bool isAudible (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* x = buffer.getReadPointer (ch);
            double sum = 0.0;
            for (int i = 0; i < numSamples; ++i)
                sum += (double) x[i] * (double) x[i];
            if (sum / (double) juce::jmax (numSamples, 1) >= audibleMeanSquare)
                return true;
        }
        return false;
    }
}

void VellmoorAudioProcessor::stopCaptureAndWait()
{
    learnState = 0;
    while (capturing.load())
        juce::Thread::sleep (1);
}

void VellmoorAudioProcessor::cancelCapture (bool clearTransport)
{
    stopCaptureAndWait();
    learnBuffer.reset();
    listenSeconds = 0.0f;
    learnFinishRequested = false;
    if (clearTransport)
        transportRunning = false;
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
        learnAnalysisPending = false;
        analysisFailed = true;
        analysing = false;
    }
}

void VellmoorAudioProcessor::analyseFile (const juce::File& file)
{
    if (profileMissing.load())
        return;

    if (learnState.load() == 1)
        cancelCapture (true);

    learnAnalysisPending = false;
    stopAnalysisThread();

    {
        const juce::ScopedLock sl (nameLock);
        analysedName = file.getFileName();
    }

    analysisFailed = false;
    resultReady = false;
    analysisProgress = 0.0f;

    // Raised before the thread starts, so that nothing (profile selection,
    // removing the source) can slip in before the analysis does.
    analysing = true;
    startAnalysisThread (std::make_unique<AnalysisThread> (*this, file));
}

void VellmoorAudioProcessor::startLearn()
{
    if (learnState.load() == 1 || profileMissing.load())
        return;

    learnOutOfMemory = false;
    learnBufferFull = false;

    const auto capacity = (int) std::ceil (captureSeconds * currentSampleRate);
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    try
    {
        buffer = std::make_unique<juce::AudioBuffer<float>> (2, capacity);
    }
    catch (const std::bad_alloc&)
    {
        learnOutOfMemory = true;
        return;
    }

    learnBuffer = std::move (buffer);
    learnCapacity = capacity;
    learnSampleRate = currentSampleRate;
    learnWritePos = 0;
    listenSeconds = 0.0f;
    learnFinishRequested = false;
    learnState = 1;

    startTimerHz (serviceHz);
}

// Audio thread: no locks, no allocation. The message thread frees or moves
// the buffer only after learnState is 0 and capturing has cleared.
void VellmoorAudioProcessor::captureForLearn (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (learnState.load() != 1)
        return;
    capturing = true;

    if (learnState.load() == 1 && learnBuffer != nullptr)
    {
        // The standalone app has no transport: its input is live whenever
        // audio runs, although its player's play head reports a stopped one.
        const bool running = isNonRealtime() || wrapperType == wrapperType_Standalone
                             || hostIsPlaying (getPlayHead());
        transportRunning = running;

        const auto writePos = learnWritePos.load();
        if (running && writePos < learnCapacity && numChannels > 0 && numSamples > 0
            && isAudible (buffer, numChannels, numSamples))
        {
            const auto h = (int) juce::jmin (learnCapacity - writePos, (juce::int64) numSamples);
            const auto at = (int) writePos;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto source = juce::jmin (ch, numChannels - 1);
                if (buffer.hasBeenCleared())
                    learnBuffer->clear (ch, at, h);
                else
                    learnBuffer->copyFrom (ch, at, buffer, source, 0, h);
            }

            const auto newPos = writePos + h;
            learnWritePos = newPos;
            listenSeconds = (float) ((double) newPos / learnSampleRate);
            if (newPos >= learnCapacity)
            {
                learnBufferFull = true;
                learnFinishRequested = true;
            }
        }
    }

    capturing = false;
}

void VellmoorAudioProcessor::timerCallback()
{
    if (learnFinishRequested.exchange (false) && learnState.load() == 1)
        finishLearn();

    if (learnState.load() == 1 && listenSeconds.load() >= (float) learnSeconds)
        finishLearn();

    if (learnState.load() == 0)
        stopTimer();
}

float VellmoorAudioProcessor::getListenProgress() const
{
    if (learnState.load() != 1)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, listenSeconds.load() * 0.125f);
}

bool VellmoorAudioProcessor::canFinishLearn() const
{
    return learnState.load() == 1 && (double) learnWritePos.load() >= learnSampleRate * learnSeconds;
}

bool VellmoorAudioProcessor::finishLearn()
{
    if (! canFinishLearn())
        return false;

    stopCaptureAndWait();

    const auto captured = learnWritePos.load();
    const auto seconds = (double) captured / learnSampleRate;

    stopAnalysisThread();

    {
        const juce::ScopedLock sl (nameLock);
        analysedName = learnedSourceName (seconds);
    }

    analysisFailed = false;
    resultReady = false;
    analysisProgress = 0.0f;
    learnAnalysisPending = true;
    transportRunning = false;
    learnFinishRequested = false;

    // The capture becomes the thread's; the processor keeps no learn buffer.
    auto audio = std::move (*learnBuffer);
    learnBuffer.reset();

    analysing = true;
    startAnalysisThread (std::make_unique<AnalysisThread> (*this, std::move (audio), captured, learnSampleRate));

    ++learnGeneration;
    return true;
}

void VellmoorAudioProcessor::stopLearn()
{
    if (learnState.load() != 1)
        return;
    if (! finishLearn() && learnState.load() == 1)
        cancelCapture (true);
}

void VellmoorAudioProcessor::cancelLearn()
{
    if (learnState.load() == 1)
        cancelCapture (true);
}

void VellmoorAudioProcessor::removeSource()
{
    if (learnState.load() == 1 || analysing.load())
        return;

    gainsPending = false;
    correctionActive = false;
    resetRequested = true;
    resultReady = false;
    analysisFailed = false;
    hasSource = false;

    // The built-in profile returns when the saved one was missing.
    const bool wasMissing = profileMissing.exchange (false);
    if (wasMissing)
        setTargets (builtInProfile, false);

    // A host may save the state on its own thread: it copies the source, the
    // labels and the name under nameLock, so they are cleared in one go under it.
    const juce::ScopedLock sl (nameLock);
    std::fill (toneRequest, toneRequest + maxBands, 0.0f);
    std::fill (widthRequest, widthRequest + maxBands, 0.0f);
    std::fill (sourceDb, sourceDb + maxBands, 0.0f);
    std::fill (sourceWidth, sourceWidth + maxBands, 0.0f);
    std::fill (bandValid, bandValid + maxBands, false);
    if (wasMissing)
        currentLabels = builtInLabels;
    analysedName = juce::String();
}

juce::String VellmoorAudioProcessor::getAnalysedName() const
{
    const juce::ScopedLock sl (nameLock);
    return analysedName;
}
