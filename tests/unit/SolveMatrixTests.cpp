// The solve from filter responses: measured at the band centres (the
// plug-in's) or averaged over each band's third octave (the precise solve).
#include "engine/CorrectionSolver.h"
#include "engine/SolveMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int bands = SolveMatrix::bands;

    BandLayout builtInLayout()
    {
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        return solver.layout();
    }

    // What the analysis would measure per band for these gains, in the
    // linear model of the averaged responses.
    void averagedResult (const SolveMatrix::Responses& m, const float* gains, double* out)
    {
        for (int k = 0; k < bands; ++k)
        {
            out[k] = 0.0;
            for (int j = 0; j < bands; ++j)
                out[k] += m[(size_t) k][(size_t) j] * gains[j];
        }
    }
}

// A broad +6 dB boost: solved at the centres, the bands come out short, since
// the peaks' power between centres is lower than at them; solved over the
// bands, they come out at the request.
TEST (SolveMatrix, BandAveragedSolveMeetsABroadBoostThatTheCentreSolveFallsShortOf)
{
    const auto layout = builtInLayout();
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto centres = SolveMatrix::atCentres (layout.hz.data(), layout.q, rate);
        const auto averaged = SolveMatrix::overBands (layout.hz.data(), layout.q, rate);
        SolveMatrix::Matrix s1 {}, s2 {};
        ASSERT_TRUE (SolveMatrix::build (centres, s1));
        ASSERT_TRUE (SolveMatrix::build (averaged, s2));

        float request[bands] {};
        for (int i = 8; i <= 20; ++i)
            request[i] = 6.0f;
        float centreGains[bands], averagedGains[bands];
        SolveMatrix::solve (s1, true, request, centreGains);
        SolveMatrix::solve (s2, true, request, averagedGains);

        double short1[bands], short2[bands];
        averagedResult (averaged, centreGains, short1);
        averagedResult (averaged, averagedGains, short2);
        for (int i = 11; i <= 17; ++i)
        {
            EXPECT_LT (short1[i], 5.5) << i;
            EXPECT_NEAR (short2[i], 6.0, 0.25) << i;
            EXPECT_GT (averagedGains[i], centreGains[i]) << i;
        }
    }
}

// The plug-in's solver uses the centre solve, so saved projects keep their sound.
TEST (SolveMatrix, ThePluginSolvesAtTheCentres)
{
    CorrectionSolver solver;
    solver.setTargets (BuiltInProfile::data(), true);
    solver.buildInteractionMatrix (48000.0);
    ASSERT_TRUE (solver.isMatrixValid());
    SolveMatrix::Matrix s {};
    ASSERT_TRUE (SolveMatrix::build (SolveMatrix::atCentres (solver.layout().hz.data(), solver.layout().q, 48000.0), s));
    for (int r = 0; r < bands; ++r)
        for (int c = 0; c < bands; ++c)
            ASSERT_EQ (solver.matrixEntry (r, c), s[r][c]) << r << "," << c;
}

TEST (SolveMatrix, GainsAndRequestsStayWithinTheLimit)
{
    const auto layout = builtInLayout();
    SolveMatrix::Matrix s {};
    ASSERT_TRUE (SolveMatrix::build (SolveMatrix::overBands (layout.hz.data(), layout.q, 44100.0), s));
    float request[bands], gains[bands];
    for (int i = 0; i < bands; ++i)
        request[i] = (i % 2 == 0 ? 40.0f : -40.0f);
    request[3] = std::nanf ("");
    SolveMatrix::solve (s, true, request, gains);
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_TRUE (std::isfinite (gains[i]));
        EXPECT_LE (std::abs (gains[i]), 12.0f);
    }
    SolveMatrix::solve (s, false, request, gains);
    EXPECT_EQ (gains[0], 12.0f);
    EXPECT_EQ (gains[1], -12.0f);
    EXPECT_EQ (gains[3], 0.0f);
}
