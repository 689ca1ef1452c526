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

    // How the stream is read: by one thread for the workers, or in parts by
    // every worker with a reader of its own.
    enum class Reading
    {
        oneStream,
        inParts
    };

    MidSideSpectrum::Result measure (const juce::AudioBuffer<float>& audio, int order, int threads, int* blocksRead = nullptr,
                                     int stopAfter = -1, MidSideSpectrum::Outcome* outcome = nullptr,
                                     Reading reading = Reading::oneStream)
    {
        std::atomic<float> progress { 0.0f };
        MidSideSpectrum::Result result;
        std::atomic<int> blocks { 0 };
        std::atomic<bool> progressWentBack { false };
        const MidSideSpectrum::BlockReader reader = [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            ++blocks;
            const auto before = progress.load();
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, audio, ch, (int) position, count);
            if (progress.load() < before)
                progressWentBack = true;
            return true;
        };
        const auto got = MidSideSpectrum::measure (
            order, audio.getNumChannels(), audio.getNumSamples(), reader,
            reading == Reading::inParts ? [&] { return reader; } : MidSideSpectrum::ReaderMaker(),
            [&] { return stopAfter >= 0 && blocks >= stopAfter; }, progress, result, threads);
        EXPECT_FALSE (progressWentBack.load());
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
// count, every run and both ways of reading give the same bits.
TEST (MidSideSpectrum, SameBitsForEveryThreadCountAndRun)
{
    // 131 frames of 1024 points: four runs of 32 frames and a short one.
    const int order = 10, size = 1 << order;
    const auto audio = stereoNoise (130 * size / 2 + size + 77, 3);
    const auto reference = measure (audio, order, 1);
    ASSERT_EQ (reference.frames, 131.0);
    ASSERT_EQ (reference.midPower.size(), (size_t) (size / 2 + 1));

    struct Case
    {
        int threads;
        Reading reading;
    };
    const Case cases[] = { { 1, Reading::oneStream }, { 2, Reading::oneStream }, { 3, Reading::oneStream },
                           { 4, Reading::oneStream }, { 4, Reading::oneStream }, { 2, Reading::oneStream },
                           { 1, Reading::inParts },   { 2, Reading::inParts },   { 3, Reading::inParts },
                           { 4, Reading::inParts },   { 4, Reading::inParts },   { 2, Reading::inParts } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.threads << (c.reading == Reading::inParts ? " in parts" : " one stream"));
        const auto again = measure (audio, order, c.threads, nullptr, -1, nullptr, c.reading);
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
        const auto audio = stereoNoise (c.length, 5);
        EXPECT_EQ (measure (audio, order, 4).frames, c.frames);
        EXPECT_EQ (measure (audio, order, 4, nullptr, -1, nullptr, Reading::inParts).frames, c.frames);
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
    for (const auto reading : { Reading::oneStream, Reading::inParts })
    {
        const auto single = measure (mono, order, 2, nullptr, -1, nullptr, reading);
        ASSERT_EQ (single.frames, 39.0);
        for (auto p : single.sidePower)
            ASSERT_EQ (p, 0.0);
    }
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

// Read in parts, a stop ends every reader within the block it has in hand,
// and no result is given.
TEST (MidSideSpectrum, ReadingInPartsStopsEveryReader)
{
    const auto audio = stereoNoise (20 * MidSideSpectrum::blockSamples, 9);
    std::atomic<int> blocks { 0 }, blocksAtStop { -1 };
    const MidSideSpectrum::BlockReader reader = [&] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
        ++blocks;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, audio, ch, (int) position, count);
        return true;
    };
    std::atomic<float> progress { 0.0f };
    MidSideSpectrum::Result result;
    const auto outcome = MidSideSpectrum::measure (
        12, 2, audio.getNumSamples(), reader, [&] { return reader; },
        [&] {
            const int seen = blocks;
            if (seen < 3)
                return false;
            int unset = -1;
            blocksAtStop.compare_exchange_strong (unset, seen);
            return true;
        },
        progress, result, 4);
    EXPECT_EQ (outcome, MidSideSpectrum::Outcome::stopped);
    ASSERT_GE (blocksAtStop.load(), 3);
    EXPECT_LE (blocks.load(), blocksAtStop.load() + MidSideSpectrum::maxThreads - 1);
    EXPECT_LT (progress.load(), 1.0f);
    EXPECT_TRUE (result.midPower.empty());
}

// Read in parts, a reader that fails anywhere (in the first part, in a later
// one, or in the samples past the last whole frame) ends the measurement as
// unreadable, with no result; a source that gives no second reader is read
// by the calling thread alone, to the same bits.
TEST (MidSideSpectrum, ReadingInPartsHandlesFailuresAndMissingReaders)
{
    const int order = 10, size = 1 << order, hop = size / 2;
    const auto length = 130 * hop + size + 77;
    const auto audio = stereoNoise (length, 4);
    const auto reference = measure (audio, order, 1);

    auto readerFailingAt = [&] (juce::int64 failAt, std::atomic<int>& readers) {
        return [&audio, failAt, &readers]() -> MidSideSpectrum::BlockReader {
            ++readers;
            return [&audio, failAt] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                if (position <= failAt && failAt < position + count)
                    return false;
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    block.copyFrom (ch, 0, audio, ch, (int) position, count);
                return true;
            };
        };
    };

    for (const juce::int64 failAt : { (juce::int64) 10, (juce::int64) 100 * hop, (juce::int64) length - 20 })
    {
        SCOPED_TRACE (failAt);
        std::atomic<int> readers { 0 };
        const auto make = readerFailingAt (failAt, readers);
        std::atomic<float> progress { 0.0f };
        MidSideSpectrum::Result result;
        const auto outcome = MidSideSpectrum::measure (order, 2, length, make(), make, [] { return false; }, progress,
                                                       result, 4);
        EXPECT_EQ (outcome, MidSideSpectrum::Outcome::unreadable);
        EXPECT_EQ (readers.load(), 4);
        EXPECT_TRUE (result.midPower.empty());
    }

    std::atomic<int> asked { 0 };
    std::atomic<float> progress { 0.0f };
    MidSideSpectrum::Result alone;
    const auto outcome = MidSideSpectrum::measure (
        order, 2, length,
        [&audio] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, audio, ch, (int) position, count);
            return true;
        },
        [&asked] { ++asked; return MidSideSpectrum::BlockReader(); }, [] { return false; }, progress, alone, 4);
    ASSERT_EQ (outcome, MidSideSpectrum::Outcome::measured);
    EXPECT_EQ (asked.load(), 1);
    EXPECT_EQ (progress.load(), 1.0f);
    EXPECT_TRUE (alone.midPower == reference.midPower);
    EXPECT_TRUE (alone.sidePower == reference.sidePower);
}
