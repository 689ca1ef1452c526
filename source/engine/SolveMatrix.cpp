/*
 * Measures how much each band's peak filter spills into the other bands and derives the matrix
 * that turns per-band requests into filter gains. atCentres or overBands fills a table with one
 * row per band heard and one column per filter boosted; build solves that table by regularised
 * least squares, and solve multiplies clean, limited requests by the result. Nothing is kept
 * between calls, so the caller owns the matrix, its validity flag and any locking.
 */
#include "SolveMatrix.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace SolveMatrix
{
    namespace
    {
        constexpr double boostDb = 6.0;
        constexpr int pointsPerBand = 64;

        using Square = Responses;

        // Evaluates the section on the unit circle. Here z stands for the one-sample delay e^-jw,
        // so coefficients multiply rising powers. The leading denominator coefficient is taken as
        // 1, so c must hold five values already divided by it.
        std::complex<double> sectionAt (const float* c, double w)
        {
            const std::complex<double> z = std::polar (1.0, -w);
            const auto z2 = z * z;
            const auto num = (double) c[0] + (double) c[1] * z + (double) c[2] * z2;
            const auto den = 1.0 + (double) c[3] * z + (double) c[4] * z2;
            return num / den;
        }

        // The +6 dB probe filter of band j, centred where the processing can
        // place it (below 0.9 of Nyquist).
        juce::dsp::IIR::Coefficients<float>::Ptr probeFilter (const float* bandHz, int j, float q, double fs)
        {
            // At 44.1 kHz the ceiling is 0.9 * 22050 = 19845 Hz, so a 20 kHz band is probed at
            // 19845 Hz.
            const auto fj = juce::jlimit (20.0f, (float) (0.9 * fs * 0.5), bandHz[j]);
            return juce::dsp::IIR::Coefficients<float>::makePeakFilter (fs, fj, q, (float) std::pow (10.0, boostDb / 20.0));
        }

        double angular (double hz, double fs) { return juce::MathConstants<double>::twoPi * hz / fs; }

        // Gauss-Jordan elimination with partial pivoting on a, carrying every
        // row operation onto b. False when a pivot is too small to divide by.
        bool eliminate (Square& a, Square& b)
        {
            for (int c = 0; c < bands; ++c)
            {
                // Taking the largest entry left in the column as pivot keeps the divisor large and
                // rounding errors small.
                int p = c;
                for (int r = c + 1; r < bands; ++r)
                    if (std::abs (a[(size_t) r][(size_t) c]) > std::abs (a[(size_t) p][(size_t) c]))
                        p = r;

                const auto pivot = a[(size_t) p][(size_t) c];
                // Written as a negated >= so that a NaN pivot, which fails every comparison, is
                // refused too.
                if (! (std::abs (pivot) >= 1.0e-9))
                    return false;

                if (p != c)
                {
                    std::swap (a[(size_t) p], a[(size_t) c]);
                    std::swap (b[(size_t) p], b[(size_t) c]);
                }

                auto& rowA = a[(size_t) c];
                auto& rowB = b[(size_t) c];
                for (int k = 0; k < bands; ++k)
                {
                    rowA[(size_t) k] /= pivot;
                    rowB[(size_t) k] /= pivot;
                }

                // Clearing the column above the pivot as well as below leaves a as the identity,
                // so b ends as the solution without back-substitution.
                for (int r = 0; r < bands; ++r)
                {
                    if (r == c)
                        continue;
                    // Copied before the inner loop, which overwrites this entry when k reaches c.
                    const auto f = a[(size_t) r][(size_t) c];
                    if (std::abs (f) < 1.0e-12)
                        continue;
                    for (int k = 0; k < bands; ++k)
                    {
                        a[(size_t) r][(size_t) k] -= f * rowA[(size_t) k];
                        b[(size_t) r][(size_t) k] -= f * rowB[(size_t) k];
                    }
                }
            }
            return true;
        }
    }

    double sectionResponseDb (const float* c, double w)
    {
        // The tiny offset makes a zero magnitude read -400 dB instead of minus infinity.
        return 20.0 * std::log10 (std::abs (sectionAt (c, w)) + 1.0e-20);
    }

    double sectionPower (const float* c, double w)
    {
        return std::norm (sectionAt (c, w));
    }

    float limitToCorrection (float db)
    {
        // Finiteness is tested first because jlimit would let a NaN through. An infinite value
        // becomes 0, not the limit.
        return std::isfinite (db) ? juce::jlimit (-limitDb, limitDb, db) : 0.0f;
    }

    Responses atCentres (const float* bandHz, float q, double fs)
    {
        Responses m {};
        for (int j = 0; j < bands; ++j)
        {
            const auto design = probeFilter (bandHz, j, q, fs);
            const auto* c = design->getRawCoefficients();
            for (int k = 0; k < bands; ++k)
            {
                const auto fk = juce::jlimit (20.0, 0.95 * fs * 0.5, (double) bandHz[k]);
                // Scaled to dB per dB of boost: a 3 dB reading from the 6 dB probe is stored as
                // 0.5.
                m[(size_t) k][(size_t) j] = sectionResponseDb (c, angular (fk, fs)) / boostDb;
            }
        }
        return m;
    }

    Responses overBands (const float* bandHz, float q, double fs)
    {
        // A band that reaches past Nyquist has no bins to average: it keeps
        // the centre response, as in the standard solve (the analysis leaves
        // such a band out anyway).
        auto m = atCentres (bandHz, q, fs);
        const auto nyquist = 0.5 * fs;

        for (int j = 0; j < bands; ++j)
        {
            const auto design = probeFilter (bandHz, j, q, fs);
            const auto* c = design->getRawCoefficients();
            for (int k = 0; k < bands; ++k)
            {
                // For a 1000 Hz band the edges are about 890.9 and 1122.5 Hz.
                const auto low = (double) bandHz[k] / bandEdgeRatio;
                const auto high = juce::jmin ((double) bandHz[k] * bandEdgeRatio, nyquist);
                if (! (high > low))
                    continue;

                // The analysis weighs every bin alike, so the average is
                // taken over evenly spaced frequencies, not octaves.
                double power = 0.0;
                for (int n = 0; n < pointsPerBand; ++n)
                {
                    // Samples the middle of 64 equal slices. Between 890.9 and 1122.5 Hz the step
                    // is about 3.6 Hz and the first point about 892.7 Hz.
                    const auto hz = low + (high - low) * ((double) n + 0.5) / pointsPerBand;
                    power += sectionPower (c, angular (hz, fs));
                }
                m[(size_t) k][(size_t) j] = 10.0 * std::log10 (power / pointsPerBand + 1.0e-40) / boostDb;
            }
        }
        return m;
    }

    bool build (const Responses& m, Matrix& out)
    {
        // Sets up the normal equations: a is M^T M plus the regularisation and b is M^T, so
        // eliminating a turns b into the wanted product.
        Square a {}, b {};
        for (int r = 0; r < bands; ++r)
            for (int c = 0; c < bands; ++c)
            {
                double sum = 0.0;
                for (int k = 0; k < bands; ++k)
                    sum += m[(size_t) k][(size_t) r] * m[(size_t) k][(size_t) c];
                // The diagonal term keeps the system solvable when two filters respond almost
                // alike. The price is slightly low gains: a lone band with response 1 would get 1
                // / 1.05, about 0.95 of its request.
                a[(size_t) r][(size_t) c] = sum + (r == c ? tikhonov : 0.0);
                b[(size_t) r][(size_t) c] = m[(size_t) c][(size_t) r];
            }

        if (! eliminate (a, b))
            return false;

        for (int r = 0; r < bands; ++r)
            for (int c = 0; c < bands; ++c)
                out[r][c] = (float) b[(size_t) r][(size_t) c];
        return true;
    }

    // request and gains must not overlap, since each gain is written while later rows still read
    // the whole request.
    void solve (const Matrix& s, bool valid, const float* request, float* gains)
    {
        for (int i = 0; i < bands; ++i)
        {
            if (! valid)
            {
                gains[i] = limitToCorrection (request[i]);
                continue;
            }
            double sum = 0.0;
            for (int j = 0; j < bands; ++j)
                sum += (double) s[i][j] * (double) limitToCorrection (request[j]);
            // Limited again because a sum of limited requests can itself pass the limit.
            gains[i] = limitToCorrection ((float) sum);
        }
    }
}
