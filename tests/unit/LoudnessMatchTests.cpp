#include "EngineTestSupport.h"
#include "engine/LoudnessWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace EngineTestSupport;

// The level match against a loudness meter: material whose raw power and
// loudness disagree (heavy sub-bass, bright noise) through corrections that
// change one much more than the other. The meter here is BS.1770's K-weighting
// with the standard's own 48 kHz coefficients, on long steady signals, where
// integrated loudness is the K-weighted mean square.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr double pi = 3.141592653589793238;

    // The standard's table for 48 kHz: the shelf, then the high pass.
    struct Meter
    {
        double meanSquare (const std::vector<float>& x, size_t from) const
        {
            double s[4] {}, sum = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double in = x[i];
                const auto y1 = 1.53512485958697 * in + s[0];
                s[0] = -2.69169618940638 * in + 1.69065929318241 * y1 + s[1];
                s[1] = 1.19839281085285 * in - 0.73248077421585 * y1;
                const auto y2 = y1 + s[2];
                s[2] = -2.0 * y1 + 1.99004745483398 * y2 + s[3];
                s[3] = y1 - 0.99007225036621 * y2;
                if (i >= from)
                    sum += y2 * y2;
            }
            return sum / (double) (x.size() - from);
        }
    };

    double rawMeanSquare (const std::vector<float>& x, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return sum / (double) (x.size() - from);
    }

    std::vector<float> subBassMix (int length)
    {
        // Rumble at 30 Hz, far louder on a power meter than to the ear, under
        // a quieter mid-range part.
        juce::Random r (5);
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            x[(size_t) i] = (float) (0.4 * std::sin (2 * pi * 30.0 * t) + 0.05 * std::sin (2 * pi * 440.0 * t)
                                     + 0.03 * std::sin (2 * pi * 1870.0 * t) + 0.01 * (2.0 * r.nextDouble() - 1.0));
        }
        return x;
    }

    std::vector<float> brightNoise (int length)
    {
        // White noise: most of its power above 2 kHz, where K-weighting adds 4 dB.
        juce::Random r (6);
        std::vector<float> x ((size_t) length);
        for (auto& v : x)
            v = (float) (0.1 * (2.0 * r.nextDouble() - 1.0));
        return x;
    }

    // The signal on both channels through the chain at AMOUNT 100 with the
    // given tone gains; the left channel's output.
    std::vector<float> process (const std::vector<float>& in, const std::function<float (int band)>& toneDb)
    {
        CorrectionChain chain;
        prepareBuiltInChain (chain, rate, block, 1.0f);
        GainSet gains;
        for (int i = 0; i < bands; ++i)
            gains.tone[(size_t) i] = toneDb (i);
        chain.setGains (gains);

        std::vector<float> out (in.size());
        juce::AudioBuffer<float> b (2, block);
        for (size_t start = 0; start + block <= in.size(); start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::copy (in.begin() + (long) start, in.begin() + (long) start + block, b.getWritePointer (ch));
            chain.process (b, 2, 1.0f, false);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + block, out.begin() + (long) start);
        }
        return out;
    }

    double db (double ratio) { return 10.0 * std::log10 (ratio); }
}

TEST (LoudnessMatch, OutputIsAsLoudAsInputWhereRawPowerDisagrees)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        std::function<float (int)> toneDb;
        bool powerDisagrees = true; // a match by raw power would miss by 0.5 LU or more
    };
    const int length = 4 * (int) rate / block * block;
    const Case cases[] = {
        { "rumble cut", subBassMix (length), [] (int band) { return band < 4 ? -12.0f : 0.0f; } },
        { "highs cut", brightNoise (length), [] (int band) { return band >= 17 ? -12.0f : 0.0f; }, false },
        { "bright lows lifted", brightNoise (length), [] (int band) { return band < 10 ? 12.0f : -6.0f; } },
    };
    const Meter meter;
    const auto settled = (size_t) (2 * rate); // the follower's 300 ms time constant long passed
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = process (c.input, c.toneDb);
        const auto loudnessChange = db (meter.meanSquare (out, settled) / meter.meanSquare (c.input, settled));
        const auto powerChange = db (rawMeanSquare (out, settled) / rawMeanSquare (c.input, settled));
        EXPECT_LE (std::abs (loudnessChange), 0.2) << "LU";
        if (c.powerDisagrees)
        {
            EXPECT_GE (std::abs (powerChange - loudnessChange), 0.5) << powerChange;
        }
    }
}

// The weighting as designed for 48 kHz gives the standard's table to within
// rounding: the same mean square on noise, block after block.
TEST (LoudnessMatch, WeightingAtFortyEightKilohertzIsTheStandards)
{
    const auto noise = brightNoise (48000);
    LoudnessWeighting weighting;
    weighting.prepare (rate);
    double sum = 0.0;
    for (size_t start = 0; start < noise.size(); start += 1000)
    {
        const float* ch[] = { noise.data() + start };
        sum += weighting.meanSquare (LoudnessWeighting::Meter::input, ch, 1, 1000) * 1000.0;
    }
    const auto expected = Meter().meanSquare (noise, 0);
    EXPECT_NEAR (sum / (double) noise.size() / expected, 1.0, 1.0e-6);

    // At other rates the same curve: white noise's K-weighted power rises a
    // little with the rate (more of the boosted top), never jumps.
    for (const auto otherRate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (otherRate);
        weighting.prepare (otherRate);
        juce::Random r (9);
        std::vector<float> x ((size_t) otherRate);
        for (auto& v : x)
            v = (float) (0.1 * (2.0 * r.nextDouble() - 1.0));
        const float* ch[] = { x.data() };
        const auto ratio = weighting.meanSquare (LoudnessWeighting::Meter::output, ch, 1, (int) x.size()) / rawMeanSquare (x, 0);
        EXPECT_GT (db (ratio), 1.0);
        EXPECT_LT (db (ratio), 4.5);
    }
}

// Both meters in one pass give what each gives alone, mono and stereo, block
// after block (their states carried on as the single meters carry theirs).
TEST (LoudnessMatch, BothMetersAtOnceAreTheMetersAlone)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        LoudnessWeighting together, alone;
        together.prepare (44100.0);
        alone.prepare (44100.0);
        const auto a = subBassMix (8192), b = brightNoise (8192);
        for (int start = 0; start + 512 <= 8192; start += 512)
        {
            const float* in[] = { a.data() + start, b.data() + start };
            const float* out[] = { b.data() + start, a.data() + start };
            const auto both = together.meanSquares (in, out, channels, 512);
            EXPECT_EQ (both.input, alone.meanSquare (LoudnessWeighting::Meter::input, in, channels, 512));
            EXPECT_EQ (both.output, alone.meanSquare (LoudnessWeighting::Meter::output, out, channels, 512));
        }
    }
}

// A meter of several channels sums what one meter per channel gives, to the
// bit, block after block, whether the channels share vectors (two to four at
// a time) or are left over.
TEST (LoudnessMatch, SeveralChannelsAreEachChannelAlone)
{
    const auto a = subBassMix (8192 + 512), b = brightNoise (8192 + 512);
    for (int channels = 1; channels <= LoudnessWeighting::maxChannels; ++channels)
    {
        SCOPED_TRACE (channels);
        LoudnessWeighting together;
        together.prepare (48000.0);
        std::vector<LoudnessWeighting> alone ((size_t) channels);
        for (auto& meter : alone)
            meter.prepare (48000.0);
        for (int start = 0; start + 512 <= 8192; start += 512)
        {
            std::vector<const float*> in;
            for (int c = 0; c < channels; ++c)
                in.push_back ((c % 2 == 0 ? a : b).data() + start + 61 * c);
            double sum = 0.0;
            for (int c = 0; c < channels; ++c)
                sum += alone[(size_t) c].meanSquare (LoudnessWeighting::Meter::input, &in[(size_t) c], 1, 512) * 512.0;
            EXPECT_EQ (together.meanSquare (LoudnessWeighting::Meter::input, in.data(), channels, 512),
                       sum / ((double) channels * 512.0));
        }
    }
}
