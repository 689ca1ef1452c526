#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Listening to the audio path as a spectrum analyser would.
namespace SpectrumTestSupport
{
    constexpr int fftOrder = 16;
    constexpr int fftSize = 1 << fftOrder;

    inline double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    // Power spectrum in dB relative to its highest bin, of the fftSize samples
    // from `offset` (silence outside the signal), through a Kaiser window
    // whose side lobes lie far below what is measured (about -150 dB). The
    // window is narrow: what happens near its centre counts.
    inline std::vector<double> spectrumDb (const std::vector<float>& signal, long offset)
    {
        constexpr double beta = 16.0;
        std::vector<float> data (2 * (size_t) fftSize, 0.0f);
        for (int i = 0; i < fftSize; ++i)
        {
            const auto r = 2.0 * i / (fftSize - 1) - 1.0;
            const auto w = besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
            const auto j = offset + i;
            data[(size_t) i] = j >= 0 && j < (long) signal.size() ? (float) (w * signal[(size_t) j]) : 0.0f;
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
    inline double worstAwayFromHarmonics (double rate, const std::vector<double>& db, double toneHz, double loHz,
                                          double hiHz, double guardHz)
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
