#include "AudioThreadProbe.h"
#include "unit/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace EngineTestSupport;

namespace
{
    // Plays the part of a host: prepares on its own thread, then feeds blocks
    // from an "audio" thread, watching only the processBlock calls.
    struct Host
    {
        Processor p;
        juce::MidiBuffer midi;
        juce::Random random { 17 };
        AudioThreadProbe::Counts total;
        int blocks = 0;

        void play (juce::AudioBuffer<float>& block, int count)
        {
            for (int k = 0; k < count; ++k)
            {
                fillNoise (block, random, 0.4f);
                AudioThreadProbe::begin();
                p.processBlock (block, midi);
                const auto c = AudioThreadProbe::end();
                total.heapCalls += c.heapCalls;
                total.lockCalls += c.lockCalls;
                ++blocks;
            }
        }
    };

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    template <typename Fn>
    void onAudioThread (Fn&& fn)
    {
        std::thread audio (std::forward<Fn> (fn));
        audio.join();
    }
}

// The probe must see what it is meant to see, or a zero below means nothing.
namespace
{
    void* volatile escaped = nullptr; // keeps the compiler from eliding the allocations
}

TEST (RealtimeProbe, SeesAllocationsAndLocksOnTheWatchedThread)
{
    juce::CriticalSection lock;
    AudioThreadProbe::begin();
    escaped = new int (3);
    delete static_cast<int*> (escaped);
    escaped = std::malloc (64);
    std::free (escaped);
    {
        const juce::ScopedLock sl (lock);
    }
    const auto c = AudioThreadProbe::end();
    EXPECT_EQ (c.heapCalls, 4);
    EXPECT_EQ (c.lockCalls, 1);
}

TEST (RealtimeProbe, IgnoresOtherThreads)
{
    std::atomic<int> step { 0 };
    std::thread other ([&]
    {
        while (step.load() == 0)
            std::this_thread::yield();
        escaped = new int (4);
        delete static_cast<int*> (escaped);
        step.store (2);
    });

    AudioThreadProbe::begin();
    step.store (1);
    while (step.load() != 2)
        std::this_thread::yield();
    const auto c = AudioThreadProbe::end();
    other.join();
    EXPECT_EQ (c.heapCalls, 0);
    EXPECT_EQ (c.lockCalls, 0);
}

TEST (RealtimeSafety, AudioThreadNeverAllocatesNorLocks)
{
    Host h;
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);

    onAudioThread ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::AudioBuffer<float> big (2, 16384);
        juce::AudioBuffer<float> small (2, 31);

        // Before any prepare, then prepared without a correction.
        h.play (block, 2);
        h.p.prepareToPlay (48000.0, 512);
        h.play (block, 4);

        // Gains hand-over, and AMOUNT ramps in both directions.
        giveCorrection (h.p, tone, width);
        h.play (block, 3);
        for (const float amount : { 100.0f, 37.5f, 0.0f, 100.0f })
        {
            setAmount (h.p, amount);
            h.play (block, 7);
            h.play (small, 5);
        }

        // A new correction while one is active, and a reset.
        tone[3] = -12.0f;
        giveCorrection (h.p, tone, width);
        h.play (block, 2);
        h.p.removeSource();
        h.play (block, 2);
        giveCorrection (h.p, tone, width);
        h.play (block, 2);

        // Bypass on and off, also with blocks beyond the prepared size.
        setBypass (h.p, true);
        h.play (block, 6);
        h.play (big, 2);
        setBypass (h.p, false);
        h.play (block, 6);
        h.play (big, 2);
        setBypass (h.p, true);
        h.play (big, 1);
        h.play (block, 2);
        setBypass (h.p, false);
        h.play (block, 3);

        // A prepare at another rate and block size, then mono.
        h.p.prepareToPlay (44100.0, 128);
        setAmount (h.p, 60.0f);
        h.play (block, 4);
        h.play (big, 1);

        h.p.setBusesLayout (layoutOf (juce::AudioChannelSet::mono()));
        h.p.prepareToPlay (96000.0, 256);
        juce::AudioBuffer<float> mono (1, 256);
        giveCorrection (h.p, tone, width);
        setAmount (h.p, 100.0f);
        h.play (mono, 6);
        setBypass (h.p, true);
        h.play (mono, 4);
        h.p.removeSource();
        h.play (mono, 2);
    });

    EXPECT_GT (h.blocks, 80);
    EXPECT_EQ (h.total.heapCalls, 0);
    EXPECT_EQ (h.total.lockCalls, 0);
    EXPECT_FALSE (h.p.correctionActive.load()); // the last reset was taken
}
