/*
 * Gathers audible input into a preallocated stereo buffer and hands it over once enough has been
 * heard. start, finish and the cancel calls take turns on controlLock, while capture takes no lock
 * and relies on the published state, the capturing flag and writePos. The buffer changes hands
 * only while capture is kept out: start publishes listening last, and finish and cancel go idle
 * and wait before touching it.
 */
#include "SourceLearner.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <new>

namespace
{
    constexpr double audibleMeanSquare = 1.0e-6; // -60 dB RMS
    constexpr double sampleRateTolerance = 0.5;

    bool isAudible (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* x = buffer.getReadPointer (ch);
            double sum = 0.0;
            for (int i = 0; i < numSamples; ++i)
                sum += (double) x[i] * (double) x[i];
            // One channel at or above the threshold is enough. A mean square of 1e-6 is an RMS
            // amplitude of 0.001; jmax avoids dividing by zero on an empty block.
            if (sum / (double) juce::jmax (numSamples, 1) >= audibleMeanSquare)
                return true;
        }
        return false;
    }
}

bool SourceLearner::start (double rate)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    if (isListening())
        return false;

    published.outOfMemory = false;
    published.bufferFull = false;

    const auto samples = (int) std::ceil (captureSeconds * rate);
    std::unique_ptr<juce::AudioBuffer<float>> fresh;
    try
    {
        // Allocated into a local, so a failure leaves the buffer, capacity and write position as
        // they were.
        fresh = std::make_unique<juce::AudioBuffer<float>> (2, samples);
    }
    catch (const std::bad_alloc&)
    {
        published.outOfMemory = true;
        return false;
    }

    // Everything the audio thread reads is in place before it sees listening.
    buffer = std::move (fresh);
    capacity = samples;
    sampleRate = rate;
    writePos = 0;
    published.listenSeconds = 0.0f;
    finishRequested = false;
    published.state = LearnState::listening;
    return true;
}

void SourceLearner::capture (const juce::AudioBuffer<float>& input, int numChannels, int numSamples, bool running) noexcept
{
    if (! isListening())
        return;
    // Raised before the state is tested again. A stopping thread sets idle and then looks at this
    // flag, so either it waits for this block or the second test sees idle and leaves the buffer
    // alone.
    capturing = true;

    if (isListening() && buffer != nullptr)
    {
        published.transportRunning = running;

        const auto at = writePos.load();
        // Silent or stopped stretches are skipped, so the recording joins audible blocks together
        // and listenSeconds counts only those.
        if (running && at < capacity && numChannels > 0 && numSamples > 0 && isAudible (input, numChannels, numSamples))
        {
            // The last block is cut to fit: with 100 samples of room, a 512-sample block adds 100.
            const auto h = (int) juce::jmin (capacity - at, (juce::int64) numSamples);
            for (int ch = 0; ch < 2; ++ch)
            {
                if (input.hasBeenCleared())
                    buffer->clear (ch, (int) at, h);
                else
                    buffer->copyFrom (ch, (int) at, input, juce::jmin (ch, numChannels - 1), 0, h);
            }

            const auto end = at + h;
            // Advanced only after the copy, so the position never covers samples still to be
            // written.
            writePos = end;
            published.listenSeconds = (float) ((double) end / sampleRate);
            if (end >= capacity)
            {
                published.bufferFull = true;
                finishRequested = true;
            }
        }
    }

    capturing = false;
}

bool SourceLearner::canFinish() const
{
    return isListening() && (double) writePos.load() >= sampleRate * learnSeconds;
}

bool SourceLearner::isFinishDue()
{
    // The exchange consumes the request even when idle, so a stale one cannot fire later.
    const bool requested = finishRequested.exchange (false);
    return isListening() && (requested || published.listenSeconds.load() >= (float) learnSeconds);
}

float SourceLearner::getProgress() const
{
    if (! isListening())
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, published.listenSeconds.load() / (float) learnSeconds);
}

bool SourceLearner::finish (Capture& out)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    if (! canFinish())
        return false;

    // Must come before writePos is read and the buffer moved, as a block in progress may still
    // advance both.
    stopCaptureAndWait();

    out.numSamples = writePos.load();
    out.sampleRate = sampleRate;
    out.audio = std::move (*buffer);
    buffer.reset();
    published.transportRunning = false;
    finishRequested = false;
    return true;
}

bool SourceLearner::cancel()
{
    const std::lock_guard<std::mutex> lock (controlLock);
    if (! isListening())
        return false;
    cancelLocked();
    return true;
}

bool SourceLearner::cancelIfRateDiffers (double rate)
{
    const std::lock_guard<std::mutex> lock (controlLock);
    // A change from 48000 to 48000.3 Hz carries on; 44100 Hz cancels.
    if (! isListening() || std::abs (rate - sampleRate) <= sampleRateTolerance)
        return false;
    cancelLocked();
    return true;
}

void SourceLearner::stopCaptureAndWait()
{
    // Idle goes first so that no new block starts writing. Calling this from within capture would
    // wait forever on its own flag.
    published.state = LearnState::idle;
    while (capturing.load())
        juce::Thread::sleep (1);
}

// Expects controlLock to be held already; locking it again here would deadlock.
void SourceLearner::cancelLocked()
{
    stopCaptureAndWait();
    buffer.reset();
    published.listenSeconds = 0.0f;
    finishRequested = false;
    published.transportRunning = false;
}
