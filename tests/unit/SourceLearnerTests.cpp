#include "engine/SourceLearner.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> constantBlock (int channels, float left, float right)
    {
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, blockSize);
        if (channels > 1)
            juce::FloatVectorOperations::fill (block.getWritePointer (1), right, blockSize);
        return block;
    }

    // Captures `samples` of an audible stereo ramp, in host blocks.
    void playRamp (SourceLearner& learner, juce::int64 samples, juce::int64& position)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        while (samples > 0)
        {
            const auto n = (int) juce::jmin ((juce::int64) blockSize, samples);
            block.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                const auto v = 0.1f + 0.5f * (float) ((position + i) % 1000) / 1000.0f;
                block.setSample (0, i, v);
                block.setSample (1, i, -v);
            }
            learner.capture (block, 2, n, true);
            position += n;
            samples -= n;
        }
    }
}

// At 48 kHz the buffer holds 9 s; finishing needs exactly 384000 captured
// samples and hands over what was captured, sample for sample.
TEST (SourceLearner, NeedsEightSecondsAndHandsOverTheCapture)
{
    SourceLearner learner;
    ASSERT_TRUE (learner.start (rate));
    EXPECT_FALSE (learner.start (rate)); // already listening

    juce::int64 position = 0;
    playRamp (learner, 383999, position);
    EXPECT_FALSE (learner.canFinish());
    EXPECT_FALSE (learner.isFinishDue());
    SourceLearner::Capture capture;
    EXPECT_FALSE (learner.finish (capture));
    EXPECT_TRUE (learner.isListening());

    playRamp (learner, 1, position);
    EXPECT_TRUE (learner.canFinish());
    EXPECT_TRUE (learner.isFinishDue());
    ASSERT_TRUE (learner.finish (capture));
    EXPECT_FALSE (learner.isListening());
    EXPECT_EQ (capture.numSamples, 384000);
    EXPECT_EQ (capture.sampleRate, rate);
    ASSERT_EQ (capture.audio.getNumSamples(), 432000);
    for (const int i : { 0, 999, 1000, 383999 })
    {
        const auto v = 0.1f + 0.5f * (float) (i % 1000) / 1000.0f;
        EXPECT_EQ (capture.audio.getSample (0, i), v) << i;
        EXPECT_EQ (capture.audio.getSample (1, i), -v) << i;
    }

    // Nothing is captured once the learn has been handed over.
    playRamp (learner, blockSize, position);
    EXPECT_FALSE (learner.finish (capture));
}

// Blocks below -60 dB RMS on every channel are skipped; a block with one
// audible channel is captured whole, at the start of the buffer. A mono input
// fills both channels.
TEST (SourceLearner, SkipsSilenceAndFillsBothChannelsFromMono)
{
    struct Case
    {
        const char* name;
        int channels;
        float left, right, expectLeft, expectRight;
    };
    const Case cases[] = {
        { "right channel only at -60 dB RMS", 2, 0.0f, 0.001f, 0.0f, 0.001f },
        { "mono", 1, 0.25f, 0.0f, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SourceLearner learner;
        ASSERT_TRUE (learner.start (rate));

        for (int k = 0; k < 10; ++k)
        {
            learner.capture (constantBlock (2, 0.0f, 0.0f), 2, blockSize, true);
            learner.capture (constantBlock (2, 0.00099f, 0.00099f), 2, blockSize, true); // mean square just under 1e-6
        }
        EXPECT_EQ (learner.status().listenSeconds.load(), 0.0f);

        learner.capture (constantBlock (c.channels, c.left, c.right), c.channels, blockSize, true);
        EXPECT_EQ (learner.status().listenSeconds.load(), (float) (blockSize / rate));

        juce::int64 position = 0;
        playRamp (learner, 384000, position);
        SourceLearner::Capture capture;
        ASSERT_TRUE (learner.finish (capture));
        EXPECT_EQ (capture.audio.getSample (0, 0), c.expectLeft);
        EXPECT_EQ (capture.audio.getSample (1, blockSize - 1), c.expectRight);
        EXPECT_NE (capture.audio.getSample (0, blockSize), c.expectLeft); // the ramp follows at once
    }
}

// A full buffer asks to be finished; the request is taken by asking.
TEST (SourceLearner, FullBufferAsksToFinish)
{
    SourceLearner learner;
    ASSERT_TRUE (learner.start (rate));
    juce::int64 position = 0;
    playRamp (learner, 10 * (juce::int64) rate, position);
    EXPECT_TRUE (learner.status().bufferFull.load());
    EXPECT_EQ (learner.status().listenSeconds.load(), 9.0f);
    EXPECT_TRUE (learner.isFinishDue());

    SourceLearner::Capture capture;
    ASSERT_TRUE (learner.finish (capture));
    EXPECT_EQ (capture.numSamples, 432000);
    EXPECT_FALSE (learner.isFinishDue());
}

// A host may prepare on its own thread while the message thread finishes the
// learn: exactly one of them ends it, and the audio thread keeps capturing
// safely until then. (Run under ThreadSanitizer, this is the race to watch.)
TEST (SourceLearner, PrepareAtAnotherRateAndFinishRaceSafely)
{
    for (int round = 0; round < 20; ++round)
    {
        SourceLearner learner;
        ASSERT_TRUE (learner.start (rate));
        juce::int64 position = 0;
        playRamp (learner, 384000, position);

        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            juce::int64 audioPosition = 0;
            while (! stop.load())
                playRamp (learner, blockSize, audioPosition);
        });

        bool finished = false, cancelled = false;
        SourceLearner::Capture capture;
        std::thread preparing ([&] { cancelled = learner.cancelIfRateDiffers (44100.0); });
        finished = learner.finish (capture);
        preparing.join();
        stop = true;
        audio.join();

        EXPECT_NE (finished, cancelled) << round;
        EXPECT_FALSE (learner.isListening());
        if (finished)
        {
            EXPECT_GE (capture.numSamples, 384000);
        }
    }
}
