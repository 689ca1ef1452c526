#include "EngineTestSupport.h"
#include "SpectrumTestSupport.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace EngineTestSupport;

// Listening to the audio path while AMOUNT moves, as a spectrum analyser
// would: a 1 kHz tone at -20 dBFS through a strong correction (+12 dB on the
// lower half of the bands, -12 dB on the upper), AMOUNT automated block by
// block as a host does. A gain that moves in block-sized steps puts
// sidebands at the block rate around the tone; one that follows the knob
// sample by sample leaves only the slow motion itself, close to the tone.
// (Block steps measured -48 dB under the sweep and -41 dB at the jumps.)
// Held still, the same correction must add no noise of its own: the boosted
// low bands' float rounding, which in the transposed direct form put
// low-frequency noise 40-60 dB below the tone (more as the rate rises), is
// measured from 20 Hz up.
namespace
{
    constexpr double toneHz = 1000.0;
    using SpectrumTestSupport::fftSize;

    GainSet strongCorrection()
    {
        GainSet gains;
        for (size_t i = 0; i < (size_t) bands; ++i)
            gains.tone[i] = i < 14 ? 12.0f : -12.0f;
        return gains;
    }

    // The chain's left output for `seconds` of the tone, with AMOUNT (0..1)
    // given per block by amountAt (time of the block's start in seconds).
    std::vector<float> render (double rate, double seconds, const std::function<float (double)>& amountAt,
                               int block = 512)
    {
        CorrectionChain chain;
        prepareBuiltInChain (chain, rate, block, amountAt (0.0));
        chain.setGains (strongCorrection());

        const auto total = (int) (seconds * rate);
        std::vector<float> out ((size_t) total);
        juce::AudioBuffer<float> b (2, block);
        for (int start = 0; start < total; start += block)
        {
            const auto length = std::min (block, total - start);
            b.setSize (2, length, false, false, true);
            for (int i = 0; i < length; ++i)
            {
                const auto x = (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz
                                                        * (double) (start + i) / rate));
                b.setSample (0, i, x);
                b.setSample (1, i, x);
            }
            chain.process (b, 2, amountAt ((double) start / rate), false);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + length, out.begin() + start);
        }
        return out;
    }

    // fftSize samples centred on centreSeconds (by default the last fftSize).
    std::vector<double> spectrumOf (double rate, const std::vector<float>& signal, double centreSeconds = -1.0)
    {
        const auto offset = centreSeconds < 0.0 ? (long) signal.size() - fftSize
                                                : (long) (centreSeconds * rate) - fftSize / 2;
        return SpectrumTestSupport::spectrumDb (signal, offset);
    }

    double worstAwayFromTone (double rate, const std::vector<double>& db, double loHz, double hiHz, double guardHz)
    {
        return SpectrumTestSupport::worstAwayFromHarmonics (rate, db, toneHz, loHz, hiHz, guardHz);
    }
}

// AMOUNT at 100, after a second of the tone: nothing between 20 and 200 Hz
// (where the +12 dB peaks sit, a few ten-thousandths of the rate) stands
// higher than -100 dB relative to the tone at any rate.
TEST (AmountMotion, HeldStillTheLowBandsAddNoNoise)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto held = render (rate, 1.0 + (double) fftSize / rate, [] (double) { return 1.0f; });
        // Measured -109, -122, -113 and -104 dB at 44.1, 48, 96 and 192 kHz
        // (the float transposed direct form left -59 dB at 48 kHz and -52 dB
        // at 96 kHz, and worse at 192 kHz).
        EXPECT_LE (worstAwayFromTone (rate, spectrumOf (rate, held), 20.0, 200.0, 30.0), -100.0);
    }
}

// Hosts' usual block, an odd one and a short one, at 44.1 and 48 kHz; and
// 96 kHz, where the float terms' rounding in the lowest bands (redesigned as
// AMOUNT moves) leaves low-frequency noise near -85 dB under the sweep and
// -82 dB at the jumps, which moves by a few dB with the glide's exact shape.
struct MotionCase
{
    double rate;
    int block;
    double sweepLimitDb; // outside 30 Hz of the tone and its harmonics
    double jumpLimitDb;  // outside 200 Hz
};

static const MotionCase motionCases[] = {
    { 44100.0, 512, -100.0, -80.0 }, { 48000.0, 512, -100.0, -80.0 }, { 44100.0, 1031, -100.0, -80.0 },
    { 48000.0, 1031, -100.0, -80.0 }, { 44100.0, 64, -100.0, -80.0 },  { 48000.0, 64, -100.0, -80.0 },
    { 96000.0, 512, -83.0, -78.0 },
};

std::string nameOf (const MotionCase& c)
{
    return std::to_string ((int) c.rate) + " Hz, blocks of " + std::to_string (c.block);
}

TEST (AmountMotion, ASlowSweepLeavesNoBlockRateSidebands)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    // 0 to 100 and back every 2 seconds. Measured -103 to -109 dB at 44.1
    // and 48 kHz (the lowest at 48 kHz in blocks of 64: the low bands'
    // noise near 30 Hz, which grows with the designs a second, and so
    // with short blocks: a 5 % faster sweep in blocks of 64 leaves
    // -96 dB), -85 dB at 96 kHz. Before AMOUNT glided (a straight
    // ramp retargeted each block, a level gain bending at each block edge,
    // and the level match hearing each block's mean square of the tone
    // alone) -81 to -93 dB.
    for (const auto& c : motionCases)
    {
        SCOPED_TRACE (nameOf (c));
        const auto sweep = render (c.rate, 3.0, [] (double t) { return (float) (0.5 - 0.5 * std::cos (pi * t)); },
                                   c.block);
        EXPECT_LE (worstAwayFromTone (c.rate, spectrumOf (c.rate, sweep), 20.0, 20000.0, 30.0), c.sweepLimitDb);
    }
}

TEST (AmountMotion, JumpsBetweenNoneAndFullStayClean)
{
    // AMOUNT jumps between 0 and 100 every second; each jump glides over
    // 50 ms. The spectrum is centred on the glide up at 2 s, then on the
    // glide down at 1 s. Measured -84 to -90 dB at 44.1 and 48 kHz, -82 dB
    // at 96 kHz (a straight 50 ms ramp: -74 to -77 dB, -69 dB at 96 kHz).
    for (const auto& c : motionCases)
    {
        const auto jumps = render (c.rate, 2.8, [] (double t) { return ((int) std::floor (t) % 2 == 0) ? 1.0f : 0.0f; },
                                   c.block);
        for (const auto centre : { 2.025, 1.025 })
        {
            SCOPED_TRACE (nameOf (c) + ", " + std::to_string (centre) + " s");
            EXPECT_LE (worstAwayFromTone (c.rate, spectrumOf (c.rate, jumps, centre), 20.0, 20000.0, 200.0),
                       c.jumpLimitDb);
        }
    }
}
