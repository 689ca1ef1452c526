#include "EngineTestSupport.h"
#include "SpectrumTestSupport.h"
#include "TruePeakMeter.h"

#include "engine/TruePeakClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace EngineTestSupport;
using SpectrumTestSupport::fftSize, SpectrumTestSupport::spectrumDb, SpectrumTestSupport::worstAwayFromHarmonics;

// The output stage measured as a true-peak meter and a spectrum analyser
// measure it: hot fixtures whose peaks lie between the samples, through the
// correction chain at the host's block sizes.
namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    using Stereo = std::array<std::vector<float>, 2>;

    double truePeakDb (const Stereo& s)
    {
        return TruePeakMeter::dB (std::max (TruePeakMeter::truePeak (s[0]), TruePeakMeter::truePeak (s[1])));
    }

    // A tone at a quarter of the rate, 45 degrees off its samples: every
    // sample at 0.707 of the amplitude, the peaks all between them.
    std::vector<float> quarterRateSine (float amplitude, int samples)
    {
        std::vector<float> x ((size_t) samples);
        for (int i = 0; i < samples; ++i)
            x[(size_t) i] = (float) (amplitude * std::sin (0.5 * pi * i + 0.25 * pi));
        return x;
    }

    // Scaled to the given true peak, as a true-peak limiter would leave it.
    Stereo withTruePeak (Stereo s, double dB)
    {
        const auto scale = (float) (std::pow (10.0, (dB - truePeakDb (s)) / 20.0));
        for (auto& ch : s)
            for (auto& x : ch)
                x *= scale;
        return s;
    }

    // A kick every half second.
    double kickAt (double t)
    {
        const auto beat = std::fmod (t, 0.5);
        return std::exp (-beat * 18.0) * std::sin (2.0 * pi * (50.0 + 90.0 * std::exp (-beat * 30.0)) * beat);
    }

    // A master driven into a hard clip (so its flat tops ring between the
    // samples, well over them), then brought to +0.1 dBTP: sample (t, ch)
    // gives each channel's mix at time t, channel 0 first.
    template <typename Mix>
    Stereo clippedMaster (double rate, double seconds, float drive, Mix&& mix)
    {
        const auto n = (int) (seconds * rate);
        Stereo s;
        for (auto& ch : s)
            ch.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                s[(size_t) ch][(size_t) i] = juce::jlimit (-0.999f, 0.999f, drive * mix (i / rate, ch));
        return withTruePeak (s, 0.1);
    }

    // A kick, a bass line, a chord and bright noise.
    Stereo loudMaster (double rate, double seconds, int seed)
    {
        juce::Random r (seed);
        float previous[2][2] {};
        return clippedMaster (rate, seconds, 2.5f, [&] (double t, int ch) {
            const auto bass = 0.4 * std::sin (2.0 * pi * 55.0 * t + 0.3 * std::sin (2.0 * pi * 0.5 * t));
            const auto chord = 0.15 * (std::sin (2.0 * pi * 440.0 * t) + std::sin (2.0 * pi * 554.4 * t)
                                       + std::sin (2.0 * pi * 659.3 * t + 1.0));
            // White noise less itself two samples before: the top octaves,
            // most near a quarter of the rate, none at Nyquist.
            auto* p = previous[ch];
            const auto white = 2.0f * r.nextFloat() - 1.0f;
            const auto hiss = 0.2f * (white - p[1]);
            p[1] = p[0];
            p[0] = white;
            return (float) (1.6 * kickAt (t) + bass + chord) + hiss + (ch == 0 ? 0.05f : -0.05f) * white;
        });
    }

    // A master whose top octave reaches Nyquist (at 44.1 kHz): tones at
    // 18.5, 19.7 and 20.6 kHz over the kick and bass, and noise with its
    // energy near Nyquist. A short interpolator reads its peaks a decibel or
    // more low.
    Stereo brightMaster (double rate, double seconds, int seed)
    {
        juce::Random r (seed);
        float previous[2] {};
        return clippedMaster (rate, seconds, 1.8f, [&] (double t, int ch) {
            const auto bass = 0.3 * std::sin (2.0 * pi * 55.0 * t);
            const auto air = 0.25 * std::sin (2.0 * pi * 18500.0 * t) + 0.2 * std::sin (2.0 * pi * 19700.0 * t + 1.0)
                             + 0.15 * std::sin (2.0 * pi * 20600.0 * t + 2.0);
            // White noise less the sample before: its energy near Nyquist.
            const auto white = 2.0f * r.nextFloat() - 1.0f;
            const auto fizz = 0.15f * (white - previous[ch]);
            previous[ch] = white;
            return (float) (kickAt (t) + bass + air * (ch == 0 ? 1.0 : 0.8)) + fizz;
        });
    }

    // A quiet stretch (the level match and the peak guard settle on it), then
    // bursts of the loud master: onsets far above the held peak.
    Stereo quietThenBursts (double rate, int seed)
    {
        auto s = loudMaster (rate, 3.0, seed);
        const auto n = (int) s[0].size();
        for (int i = 0; i < n; ++i)
        {
            const auto t = i / rate;
            const bool loud = t > 1.2 && std::fmod (t - 1.2, 0.6) < 0.15;
            if (! loud)
                for (auto& ch : s)
                    ch[(size_t) i] *= 0.03f;
        }
        return s;
    }

    // The clip's reading of the `length` samples after the first `split`
    // (that block measured first, its end carried into the next).
    float readAfterFirstBlock (TruePeakClip& clip, double rate, std::vector<float>& x, int split, int length)
    {
        clip.prepare (rate, split);
        float* first[] { x.data() };
        clip.measure (first, 1, split);
        clip.applyLevelOnly (first, 1, split, 1.0f, 0.0f);
        float* second[] { x.data() + split };
        return clip.measure (second, 1, length);
    }

    GainSet uniformGains (float lowDb, float highDb)
    {
        GainSet gains;
        for (size_t i = 0; i < (size_t) bands; ++i)
            gains.tone[i] = i < 14 ? lowDb : highDb;
        return gains;
    }

    // The chain's output for the input played in blocks of `block` samples.
    Stereo render (double rate, const Stereo& input, const GainSet& gains, int block)
    {
        CorrectionChain chain;
        prepareBuiltInChain (chain, rate, block, 1.0f);
        chain.setGains (gains);

        auto out = input;
        const auto total = (int) input[0].size();
        juce::AudioBuffer<float> b (2, block);
        for (int start = 0; start < total; start += block)
        {
            const auto length = std::min (block, total - start);
            b.setSize (2, length, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                b.copyFrom (ch, 0, input[(size_t) ch].data() + start, length);
            chain.process (b, 2, 1.0f, false);
            for (int ch = 0; ch < 2; ++ch)
                std::copy (b.getReadPointer (ch), b.getReadPointer (ch) + length, out[(size_t) ch].begin() + start);
        }
        return out;
    }

}

// The clip's interpolation against the test meter, on tones whose peaks lie
// between the samples, measured in the second of two blocks (the first
// block's end carried into it): within 0.15 dB up to 20 kHz at 44.1, 48 and
// 96 kHz, however the tone's peaks fall between the samples.
TEST (TruePeak, TheClipsInterpolationFindsThePeaksBetweenSamples)
{
    const auto tone = quarterRateSine (0.8f, 4096);
    EXPECT_NEAR (TruePeakMeter::dB (TruePeakMeter::truePeak (tone, 1000, 3000)), TruePeakMeter::dB (0.8), 0.01);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto hz : { 12000.0, 1000.0, 5000.0, 9000.0, 15000.0, 17000.0, 18500.0, 19000.0, 19500.0, 20000.0 })
            for (const auto phase : { 0.0, 0.1, 0.25, 0.33, 0.5, 0.77, 0.9 })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz rate, " + std::to_string (hz) + " Hz, phase " + std::to_string (phase));
                std::vector<float> x (6144);
                const bool quarter = hz == 12000.0 && rate == 48000.0;
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = quarter ? tone[i % tone.size()] : (float) (0.8 * std::sin (2.0 * pi * (hz * (double) i / rate + phase)));
                TruePeakClip clip;
                const auto measured = readAfterFirstBlock (clip, rate, x, 4096, 2048);
                float* second[] { x.data() + 4096 };

                const auto reference = TruePeakMeter::truePeak (x, 4096 + 64, 6144 - 64);
                EXPECT_NEAR (TruePeakMeter::dB (measured), TruePeakMeter::dB (reference), 0.15);
                constexpr auto none = std::numeric_limits<float>::infinity();
                EXPECT_LE (measured, clip.upperBound (second, 1, 2048, 0.8f)); // the step bound where it is closer
                EXPECT_LE (measured, clip.upperBound (second, 1, 2048, none)); // the gain bound
                // Below its threshold it only bounds; the bound stays below it.
                EXPECT_LE (clip.measure (second, 1, 2048, 1.2f), 1.2f);
            }

    // A steady tone's samples come near its peaks sooner or later; chords of
    // bright tones peak between the samples now and then, a short block apart.
    // Each fades out before the block's end (the points there are estimated
    // until the next block comes).
    juce::Random r (11);
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (int chord = 0; chord < 12; ++chord)
        {
            double hz[3], phase[3];
            for (int k = 0; k < 3; ++k)
            {
                hz[k] = 16000.0 + 3300.0 * r.nextDouble();
                phase[k] = 2.0 * pi * r.nextDouble();
            }
            SCOPED_TRACE (std::to_string (rate) + " Hz rate, tones at " + std::to_string (hz[0]) + ", " + std::to_string (hz[1])
                          + " and " + std::to_string (hz[2]) + " Hz");
            constexpr int fadeEnd = 512 + 200, fade = 96;
            std::vector<float> x (1024);
            for (size_t i = 0; i < x.size(); ++i)
            {
                double v = 0.0;
                for (int k = 0; k < 3; ++k)
                    v += 0.25 * std::sin (2.0 * pi * hz[k] * (double) i / rate + phase[k]);
                const auto left = fadeEnd - (int) i;
                const auto gain = left <= 0 ? 0.0 : left >= fade ? 1.0 : 0.5 - 0.5 * std::cos (pi * left / fade);
                x[i] = (float) (v * gain);
            }
            TruePeakClip clip;
            const auto measured = readAfterFirstBlock (clip, rate, x, 512, 256);
            const auto reference = TruePeakMeter::truePeak (x, 512 - TruePeakClip::tail, 512 + 256);
            EXPECT_NEAR (TruePeakMeter::dB (measured), TruePeakMeter::dB (reference), 0.15);
        }
}

// On smooth material the step bound stays close to the sample peak, so the
// audio path can leave such blocks unmeasured; on a bright tone neither
// quick bound comes near, and the next few blocks skip them.
TEST (TruePeak, TheStepBoundIsCloseOnSmoothMaterial)
{
    for (const auto& [hz, within] : { std::pair { 100.0, 1.02 }, std::pair { 1000.0, 1.2 }, std::pair { 15000.0, 0.0 } })
    {
        SCOPED_TRACE (std::to_string (hz) + " Hz");
        std::vector<float> x (1024);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) (0.5 * std::sin (2.0 * pi * hz * (double) i / 48000.0 + 0.3));
        TruePeakClip clip;
        clip.prepare (48000.0, 512);
        float* first[] { x.data() };
        clip.applyLevelOnly (first, 1, 512, 1.0f, 0.0f);
        float* second[] { x.data() + 512 };
        const auto peak = std::abs (*std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        const auto threshold = within > 0.0 ? (float) within * peak : peak;
        const auto bound = clip.upperBound (second, 1, 512, threshold);
        constexpr auto none = std::numeric_limits<float>::infinity();
        if (within > 0.0)
        {
            EXPECT_LE (bound, threshold);
            EXPECT_LT (clip.upperBound (second, 1, 512, threshold), none);
        }
        else
        {
            EXPECT_GT (bound, threshold);
            EXPECT_EQ (clip.upperBound (second, 1, 512, threshold), none);
            EXPECT_LT (clip.upperBound (second, 1, 512, none), none);
        }
    }
}

// The output's true peak stays within 0.1 dB of the larger of the input's
// and -0.1 dBTP, whatever the correction does to the peaks and however the
// host cuts the blocks (the clip sees no further ahead than its block).
TEST (TruePeak, TheOutputAddsNoOversToHotMaterial)
{
    struct Case
    {
        const char* what;
        double rate;
        Stereo input;
        GainSet gains;
    };
    const auto quarter = quarterRateSine (1.0f, 48000); // 0 dBTP, samples at -3 dBFS
    const std::vector<Case> cases {
        { "a quarter-rate tone at 0 dBTP, flat", 48000.0, { quarter, quarter }, uniformGains (0.0f, 0.0f) },
        { "a limited master, treble boosted", 48000.0, loudMaster (48000.0, 2.0, 1), uniformGains (-6.0f, 6.0f) },
        { "a limited master, bass boosted", 44100.0, loudMaster (44100.0, 2.0, 2), uniformGains (9.0f, -3.0f) },
        { "a limited master, all cut (the level match boosts)", 48000.0, loudMaster (48000.0, 2.0, 4), uniformGains (-12.0f, -12.0f) },
        { "loud bursts after a quiet stretch, all cut", 48000.0, quietThenBursts (48000.0, 5), uniformGains (-12.0f, -12.0f) },
        { "loud bursts after a quiet stretch, treble boosted", 96000.0, quietThenBursts (96000.0, 6), uniformGains (-6.0f, 6.0f) },
        { "a bright master up to Nyquist, flat", 44100.0, brightMaster (44100.0, 2.0, 7), uniformGains (0.0f, 0.0f) },
        { "a bright master up to Nyquist, treble boosted", 44100.0, brightMaster (44100.0, 2.0, 8), uniformGains (-3.0f, 6.0f) },
    };
    for (const auto& c : cases)
        for (const auto block : { 512, 64, 1031 })
        {
            SCOPED_TRACE (std::string (c.what) + ", blocks of " + std::to_string (block));
            const auto in = truePeakDb (c.input);
            const auto out = truePeakDb (render (c.rate, c.input, c.gains, block));
            EXPECT_LE (out, std::max (in, -0.1) + 0.1) << "input " << in << " dBTP";
        }
}

// A tone rising within 20 ms to 6 dB over full scale (out of silence, and out
// of a quiet stretch under a level match at its +9 dB limit): the clip
// takes the onset, and nothing it adds stands above -80 dB away from the
// tone's harmonics. A clip shaping the samples puts its folded harmonics
// there at -30 to -50 dB.
TEST (TruePeak, ALoudOnsetLeavesNoAliases)
{
    constexpr double rate = 48000.0;
    constexpr double toneHz = 4500.0;
    const auto onset = (int) (0.8 * rate);
    const auto rise = (int) (0.02 * rate);
    const auto total = onset + (int) (0.8 * rate);

    for (const auto quiet : { 0.0f, 0.01f })
    {
        SCOPED_TRACE (quiet > 0.0f ? "after a quiet stretch, all cut" : "after silence, flat");
        Stereo input;
        for (auto& ch : input)
            ch.resize ((size_t) total);
        for (int i = 0; i < total; ++i)
        {
            double level = quiet;
            if (i >= onset + rise)
                level = 2.0;
            else if (i >= onset)
                level = quiet + (2.0 - quiet) * 0.5 * (1.0 - std::cos (pi * (i - onset) / rise));
            const auto x = (float) (level * std::sin (2.0 * pi * toneHz * i / rate));
            input[0][(size_t) i] = x;
            input[1][(size_t) i] = x;
        }
        const auto gains = quiet > 0.0f ? uniformGains (-12.0f, -12.0f) : uniformGains (0.0f, 0.0f);
        const auto out = render (rate, input, gains, 512);

        // Above 400 Hz (below, a strong cut's low bands add their own float
        // rounding, whatever the clip does), more than 1 kHz from the tone
        // and its harmonics: the fixture itself is clean there, and the
        // output must stay so.
        const auto from = onset + rise - fftSize / 2;
        const auto away = [&] (const std::vector<float>& x)
        { return worstAwayFromHarmonics (rate, spectrumDb (x, from), toneHz, 400.0, rate / 2, 1000.0); };
        EXPECT_LT (away (input[0]), -100.0);
        EXPECT_LE (away (out[0]), -80.0);
        EXPECT_LE (truePeakDb (out), 0.0);
    }
}
