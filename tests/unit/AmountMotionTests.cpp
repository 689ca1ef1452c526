#include "EngineTestSupport.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace EngineTestSupport;

// Listening to the audio path while AMOUNT moves, as a spectrum analyser
// would: a 1 kHz tone at -20 dBFS through a strong correction (+12 dB on the
// lower half of the bands, -12 dB on the upper), AMOUNT automated block by
// block as a host does. A gain that moves in block-sized steps puts
// sidebands at the block rate around the tone; one that follows the knob
// sample by sample leaves only the slow motion itself, close to the tone.
// (Block steps measured -48 dB under the sweep and -41 dB at the jumps.)
// Below about 400 Hz the boosted low bands' own float rounding sets a floor
// that does not depend on the motion, so the sidebands are looked for above
// (at 96 kHz that floor, which grows with the rate, reaches higher still).
namespace
{
    constexpr int block = 512;
    constexpr double toneHz = 1000.0;
    constexpr int fftOrder = 16;
    constexpr int fftSize = 1 << fftOrder;

    GainSet strongCorrection()
    {
        GainSet gains;
        for (size_t i = 0; i < (size_t) bands; ++i)
            gains.tone[i] = i < 14 ? 12.0f : -12.0f;
        return gains;
    }

    // The chain's left output for `seconds` of the tone, with AMOUNT (0..1)
    // given per block by amountAt (time of the block's start in seconds).
    std::vector<float> render (double rate, double seconds, const std::function<float (double)>& amountAt)
    {
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        solver.buildInteractionMatrix (rate);
        CorrectionChain chain;
        chain.setLayout (solver.layout());
        chain.prepare (rate, block, 2, amountAt (0.0), false);
        chain.setGains (strongCorrection());

        const auto total = (int) (seconds * rate) / block * block;
        std::vector<float> out ((size_t) total);
        juce::AudioBuffer<float> b (2, block);
        for (int start = 0; start < total; start += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto x = (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz
                                                        * (double) (start + i) / rate));
                b.setSample (0, i, x);
                b.setSample (1, i, x);
            }
            chain.process (b, 2, amountAt ((double) start / rate), false);
            std::copy (b.getReadPointer (0), b.getReadPointer (0) + block, out.begin() + start);
        }
        return out;
    }

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    // Power spectrum in dB relative to the tone's bin, of fftSize samples
    // centred on centreSeconds (by default the last fftSize), through a
    // Kaiser window whose side lobes lie far below what is measured (about
    // -150 dB). The window is narrow: what happens near its centre counts.
    std::vector<double> spectrumOf (double rate, const std::vector<float>& signal, double centreSeconds = -1.0)
    {
        constexpr double beta = 16.0;
        std::vector<float> data (2 * (size_t) fftSize, 0.0f);
        const auto offset = centreSeconds < 0.0 ? signal.size() - (size_t) fftSize
                                                : (size_t) (centreSeconds * rate) - (size_t) fftSize / 2;
        for (int i = 0; i < fftSize; ++i)
        {
            const auto r = 2.0 * i / (fftSize - 1) - 1.0;
            const auto w = besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            data[(size_t) i] = (float) (w * signal[offset + (size_t) i]);
        }
        juce::dsp::FFT fft (fftOrder);
        fft.performFrequencyOnlyForwardTransform (data.data());
        std::vector<double> db ((size_t) fftSize / 2);
        double top = 1.0e-30;
        for (size_t k = 0; k < db.size(); ++k)
            top = std::max (top, (double) data[k]);
        for (size_t k = 0; k < db.size(); ++k)
            db[k] = 20.0 * std::log10 (std::max (1.0e-30, (double) data[k]) / top);
        return db;
    }

    // The highest component between loHz and hiHz that lies more than
    // `guardHz` away from the tone and each of its harmonics.
    double worstAwayFromTone (double rate, const std::vector<double>& db, double loHz, double hiHz, double guardHz)
    {
        const auto binHz = rate / fftSize;
        double worst = -400.0;
        for (size_t k = 0; k < db.size(); ++k)
        {
            const auto hz = (double) k * binHz;
            if (hz < loHz || hz > hiHz)
                continue;
            const auto nearest = std::max (1.0, std::round (hz / toneHz)) * toneHz;
            if (std::abs (hz - nearest) <= guardHz)
                continue;
            worst = std::max (worst, db[k]);
        }
        return worst;
    }
}

TEST (AmountMotion, ASlowSweepLeavesNoBlockRateSidebands)
{
    constexpr double pi = juce::MathConstants<double>::pi;
    // 0 to 100 and back every 2 seconds.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto sweep = render (rate, 3.0, [] (double t) { return (float) (0.5 - 0.5 * std::cos (pi * t)); });
        // About -91 dB at 48 kHz: what is left comes from AMOUNT's ramp
        // taking a new target each block (the slope changes at each block).
        EXPECT_LE (worstAwayFromTone (rate, spectrumOf (rate, sweep), 400.0, 20000.0, 30.0), -88.0);
    }
}

TEST (AmountMotion, JumpsBetweenNoneAndFullStayClean)
{
    // AMOUNT jumps between 0 and 100 every second; each jump ramps over
    // 50 ms. The spectrum is centred on the ramp up at 2 s, then on the ramp
    // down at 1 s.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto jumps = render (rate, 2.8, [] (double t) { return ((int) std::floor (t) % 2 == 0) ? 1.0f : 0.0f; });
        for (const auto centre : { 2.025, 1.025 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (centre) + " s");
            // About -74 dB at 48 kHz, just outside the guard: the 50 ms ramp
            // of the bands next to the tone itself.
            EXPECT_LE (worstAwayFromTone (rate, spectrumOf (rate, jumps, centre), 400.0, 20000.0, 200.0), -70.0);
        }
    }
}
