// The learn capture on the audio thread, counted like the rest of the audio
// path: a whole learn (silence, stopped transport, the buffer filling up, the
// message thread finishing it meanwhile) makes no heap call and takes no lock.
#include "AudioThreadProbe.h"
#include "unit/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace EngineTestSupport;

namespace
{
    struct Transport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing.load());
            return info;
        }

        std::atomic<bool> playing { true };
    };
}

TEST (RealtimeSafety, LearnCaptureNeverAllocatesNorLocks)
{
    Processor p;
    Transport transport;
    p.setPlayHead (&transport);
    p.prepareToPlay (48000.0, 512);
    p.startLearn();
    ASSERT_EQ (p.learnState.load(), LearnState::listening);

    std::atomic<bool> finishNow { false };
    AudioThreadProbe::Counts total;
    int blocks = 0;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (23);
        auto play = [&] (int count, float level)
        {
            for (int k = 0; k < count; ++k)
            {
                if (level > 0.0f)
                    fillNoise (block, random, level);
                else
                    block.clear();
                AudioThreadProbe::begin();
                p.processBlock (block, midi);
                const auto c = AudioThreadProbe::end();
                total.heapCalls += c.heapCalls;
                total.lockCalls += c.lockCalls;
                ++blocks;
            }
        };

        play (40, 0.0f);            // silent intro
        play (200, 0.3f);           // listening
        transport.playing = false;
        play (40, 0.3f);            // paused
        transport.playing = true;
        play (700, 0.3f);           // past the 9 s the buffer holds
        finishNow = true;
        play (400, 0.3f);           // while the message thread hands the capture over
    });

    while (! finishNow.load())
        std::this_thread::yield();
    EXPECT_TRUE (p.finishLearn());
    audio.join();
    p.setPlayHead (nullptr);

    EXPECT_TRUE (p.learnStatus().bufferFull.load());
    EXPECT_GT (blocks, 1000);
    EXPECT_EQ (total.heapCalls, 0);
    EXPECT_EQ (total.lockCalls, 0);
}
