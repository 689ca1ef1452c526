#include "engine/analysis/MidSideSpectrum.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    juce::AudioBuffer<float> stereoNoise (int length, juce::uint64 seed)
    {
        juce::AudioBuffer<float> audio (2, length);
        juce::Random r ((juce::int64) seed);
        for (int i = 0; i < length; ++i)
        {
            const auto common = r.nextFloat() - 0.5f;
            audio.setSample (0, i, common + 0.1f * (r.nextFloat() - 0.5f));
            audio.setSample (1, i, common - 0.1f * (r.nextFloat() - 0.5f));
        }
        return audio;
    }

    MidSideSpectrum::Result measure (const juce::AudioBuffer<float>& audio, int order, int threads, int* blocksRead = nullptr,
                                     int stopAfter = -1, MidSideSpectrum::Outcome* outcome = nullptr)
    {
        std::atomic<float> progress { 0.0f };
        MidSideSpectrum::Result result;
        int blocks = 0;
        const auto got = MidSideSpectrum::measure (
            order, audio.getNumChannels(), audio.getNumSamples(),
            [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                ++blocks;
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.copyFrom (ch, 0, audio, ch, (int) position, count);
                return true;
            },
            [&] { return stopAfter >= 0 && blocks >= stopAfter; }, progress, result, threads);
        if (blocksRead != nullptr)
            *blocksRead = blocks;
        if (outcome != nullptr)
            *outcome = got;
        if (got == MidSideSpectrum::Outcome::measured)
        {
            EXPECT_EQ (progress.load(), 1.0f);
        }
        return result;
    }
}

// The sums are added in stream order whatever the threads do: every thread
// count and every run gives the same bits.
TEST (MidSideSpectrum, SameBitsForEveryThreadCountAndRun)
{
    // 131 frames of 1024 points: four runs of 32 frames and a short one.
    const int order = 10, size = 1 << order;
    const auto audio = stereoNoise (130 * size / 2 + size + 77, 3);
    const auto reference = measure (audio, order, 1);
    ASSERT_EQ (reference.frames, 131.0);
    ASSERT_EQ (reference.midPower.size(), (size_t) (size / 2 + 1));

    for (const int threads : { 1, 2, 3, 4, 4, 2 })
    {
        SCOPED_TRACE (threads);
        const auto again = measure (audio, order, threads);
        EXPECT_EQ (again.frames, reference.frames);
        EXPECT_TRUE (again.midPower == reference.midPower);
        EXPECT_TRUE (again.sidePower == reference.sidePower);
    }
}

// A frame every half frame while a whole frame fits; fewer samples than a
// frame give no frame at all.
TEST (MidSideSpectrum, CountsTheFramesThatFit)
{
    const int order = 9, size = 1 << order, hop = size / 2;
    struct Case
    {
        int length;
        double frames;
    };
    const Case cases[] = { { size - 1, 0.0 }, { size, 1.0 }, { size + hop - 1, 1.0 }, { size + hop, 2.0 },
                           { size + 33 * hop, 34.0 }, { 40000, (double) ((40000 - size) / hop + 1) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        EXPECT_EQ (measure (stereoNoise (c.length, 5), order, 4).frames, c.frames);
    }
}

// Power lands in the mid or the side spectrum as the channels differ, and a
// mono source (mid only) has exactly no side.
TEST (MidSideSpectrum, SeparatesMidAndSide)
{
    const int order = 10, size = 1 << order, length = 20 * size;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto mid = (float) std::sin (juce::MathConstants<double>::twoPi * 64.0 * i / size);  // bin 64
        const auto side = (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / size); // bin 200
        audio.setSample (0, i, mid + 0.5f * side);
        audio.setSample (1, i, mid - 0.5f * side);
    }
    const auto both = measure (audio, order, 3);
    EXPECT_GT (both.midPower[64], 1.0e6 * both.midPower[200]);
    EXPECT_GT (both.sidePower[200], 1.0e6 * both.sidePower[64]);

    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, audio, 0, 0, length);
    const auto single = measure (mono, order, 2);
    for (auto p : single.sidePower)
        ASSERT_EQ (p, 0.0);
}

// Asked to stop, it reads no further block and leaves the result alone.
TEST (MidSideSpectrum, StopsBeforeTheNextBlock)
{
    const auto audio = stereoNoise (10 * MidSideSpectrum::blockSamples, 9);
    int blocks = 0;
    MidSideSpectrum::Outcome outcome {};
    const auto result = measure (audio, 12, 4, &blocks, 3, &outcome);
    EXPECT_EQ (outcome, MidSideSpectrum::Outcome::stopped);
    EXPECT_EQ (blocks, 3);
    EXPECT_EQ (result.frames, 0.0);
    EXPECT_TRUE (result.midPower.empty());
}
