#include "engine/BandAnalyser.h"
#include "engine/Profile.h"

#include <gtest/gtest.h>

namespace
{
    BandLayout builtInLayout()
    {
        BandLayout layout;
        std::copy_n (BuiltInProfile::data().bandHz, Bands::count, layout.hz.begin());
        return layout;
    }

    // Runs the analyser over `samples` of a source on the calling thread.
    BandAnalyser::Outcome measure (BandAnalyser& analyser, juce::int64 samples, float level, std::atomic<float>& progress)
    {
        juce::Random random (11);
        return analyser.measure (2, samples, 48000.0,
                                 [&] (juce::AudioBuffer<float>& block, juce::int64, int count) {
                                     for (int ch = 0; ch < 2; ++ch)
                                         for (int i = 0; i < count; ++i)
                                             block.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
                                     return true;
                                 },
                                 progress);
    }
}

// The outcome names what went wrong: too short for one frame, silent, or
// measured; progress reaches 1 whenever the whole source was read.
TEST (BandAnalyser, OutcomeNamesWhyNothingWasMeasured)
{
    struct Case
    {
        const char* what;
        juce::int64 samples;
        float level;
        BandAnalyser::Outcome expected;
    };
    const Case cases[] = {
        { "one sample short of a frame", 8191, 0.3f, BandAnalyser::Outcome::tooShort },
        { "nothing at all", 0, 0.3f, BandAnalyser::Outcome::tooShort },
        { "digital silence", 48000, 0.0f, BandAnalyser::Outcome::silent },
        { "a second of noise", 48000, 0.3f, BandAnalyser::Outcome::measured },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BandAnalyser analyser (builtInLayout());
        std::atomic<float> progress { 0.0f };
        EXPECT_EQ (measure (analyser, c.samples, c.level, progress), c.expected);
        if (c.samples > 0)
        {
            EXPECT_EQ (progress.load(), 1.0f);
        }
    }
}

// Uncorrelated noise of equal level on both sides has mid and side of equal
// power: every band is valid with a width near 1, levels near the reference.
TEST (BandAnalyser, MeasuresEveryBandOfWideNoise)
{
    BandAnalyser analyser (builtInLayout());
    std::atomic<float> progress { 0.0f };
    ASSERT_EQ (measure (analyser, 4 * 48000, 0.3f, progress), BandAnalyser::Outcome::measured);
    const auto& bands = analyser.result();
    for (size_t b = 0; b < (size_t) Bands::count; ++b)
    {
        EXPECT_TRUE (bands.valid[b]) << b;
        EXPECT_NEAR (bands.width[b], 1.0f, 0.25f) << b;
        EXPECT_NEAR (bands.db[b], 0.0f, 2.0f) << b;
    }
}
