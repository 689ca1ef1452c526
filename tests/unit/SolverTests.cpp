#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTestSupport;

namespace
{
    // A solver with the built-in layout and targets, its matrix built at `rate`.
    struct BuiltInSolver : CorrectionSolver
    {
        explicit BuiltInSolver (double rate = 44100.0)
        {
            setTargets (BuiltInProfile::data(), true);
            buildInteractionMatrix (rate);
        }
    };

    // Response in dB of the whole bank of peak filters, designed as the audio
    // path designs them, at one frequency.
    double bankResponseDb (const BandLayout& layout, const float* gainsDb, double hz, double sampleRate)
    {
        double db = 0.0;
        for (int i = 0; i < bands; ++i)
        {
            const auto c = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
                sampleRate, juce::jlimit (20.0f, (float) (0.45 * sampleRate), layout.hz[(size_t) i]), layout.q,
                juce::Decibels::decibelsToGain (gainsDb[i]));
            db += juce::Decibels::gainToDecibels (c->getMagnitudeForFrequency (hz, sampleRate), -300.0);
        }
        return db;
    }

    void expectAllWithinLimit (const float* gains)
    {
        for (int i = 0; i < bands; ++i)
        {
            EXPECT_TRUE (std::isfinite (gains[i])) << "band " << i;
            EXPECT_LE (std::abs (gains[i]), Processor::correctionLimitDb) << "band " << i;
        }
    }

    // A source that sits exactly on the targets.
    SourceBands sourceOnTargets (const CorrectionSolver& s)
    {
        SourceBands source;
        for (int i = 0; i < bands; ++i)
        {
            source.valid[i] = true;
            source.db[(size_t) i] = s.targetDb (i);
            source.width[(size_t) i] = s.targetWidth (i);
        }
        return source;
    }
}

TEST (Solver, SourceEqualToTargetNeedsNoCorrection)
{
    const BuiltInSolver s;
    const auto requests = s.requestsFor (sourceOnTargets (s));
    const auto gains = s.solve (requests);

    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        EXPECT_EQ (requests.tone[i], 0.0f) << i;
        EXPECT_EQ (requests.width[i], 0.0f) << i;
        EXPECT_EQ (gains.tone[i], 0.0f) << i;
        EXPECT_EQ (gains.width[i], 0.0f) << i;
    }
}

// A lone boost: the neighbours of a third-octave bell share part of it, so
// the solver lowers them, and the bank's realised response meets the request
// better than the raw request alone would.
TEST (Solver, SingleBandRequestPeaksThereWithOppositeNeighbours)
{
    const BuiltInSolver s;
    ASSERT_TRUE (s.isMatrixValid());
    const auto& layout = s.layout();

    for (const int band : { 5, 14, 22 })
    {
        float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
        request[band] = 12.0f;
        s.solveForGains (request, gains);
        SCOPED_TRACE (band);

        expectAllWithinLimit (gains);
        int peak = 0;
        for (int i = 1; i < bands; ++i)
            if (gains[i] > gains[peak])
                peak = i;
        EXPECT_LE (std::abs (peak - band), 1);
        EXPECT_GT (gains[band], 6.0f);
        EXPECT_LT (gains[band - 1], 0.0f);
        EXPECT_LT (gains[band + 1], 0.0f);
        EXPECT_LT (std::abs (gains[band - 1]), gains[band]);
        EXPECT_LT (std::abs (gains[band + 1]), gains[band]);

        // Squared error of the realised response over all band centres.
        auto error = [&] (const float* g)
        {
            double sum = 0.0;
            for (int k = 0; k < bands; ++k)
            {
                const auto d = bankResponseDb (layout, g, (double) layout.hz[(size_t) k], 44100.0) - (double) request[k];
                sum += d * d;
            }
            return sum;
        };
        EXPECT_LT (error (gains), 0.25 * error (request));
        EXPECT_NEAR (bankResponseDb (layout, gains, (double) layout.hz[(size_t) band], 44100.0), 12.0, 2.0);
    }
}

TEST (Solver, LargeRequestsStayWithinTheLimit)
{
    const BuiltInSolver s;
    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    for (int i = 0; i < bands; ++i)
        request[i] = (i % 2 == 0) ? 12.0f : -12.0f;
    s.solveForGains (request, gains);
    expectAllWithinLimit (gains);
    EXPECT_FLOAT_EQ (*std::max_element (gains, gains + bands), 12.0f);
}

// At 22050 Hz the top bands lie near or above Nyquist; they are moved below
// it before design and evaluation, and the matrix still solves.
TEST (Solver, LowSampleRateKeepsTheMatrixValid)
{
    const BuiltInSolver s (22050.0);
    ASSERT_TRUE (s.isMatrixValid());
    for (int r = 0; r < bands; ++r)
        for (int c = 0; c < bands; ++c)
            ASSERT_TRUE (std::isfinite (s.matrixEntry (r, c))) << r << "," << c;

    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    request[26] = 12.0f;
    request[27] = -12.0f;
    request[10] = 6.0f;
    s.solveForGains (request, gains);
    expectAllWithinLimit (gains);
    EXPECT_GT (gains[10], 3.0f);
}

// The matrix depends on the rate: building it again replaces it.
TEST (Solver, RebuildingAtAnotherRateChangesTheSolve)
{
    BuiltInSolver s;
    float request[Processor::maxBands] {}, at44[Processor::maxBands] {}, at22[Processor::maxBands] {};
    request[25] = 10.0f;
    s.solveForGains (request, at44);
    s.buildInteractionMatrix (22050.0);
    s.solveForGains (request, at22);
    EXPECT_GT (std::abs (at44[25] - at22[25]), 0.1f);
}

TEST (Solver, BandRatioAtOrBelowThresholdKeepsQ)
{
    struct Case { float first, second; bool changes; };
    const Case cases[] = {
        { 1.0f, 1.0001f, false },
        { 100.0f, 100.004f, false },
        { 50.0f, 50.0f, false },
        { 1.0f, 1.01f, true },
        { 25.0f, 31.5f, true },
    };

    for (const auto& c : cases)
    {
        CorrectionSolver s;
        ASSERT_EQ (s.layout().q, Bands::defaultQ);
        ProfileData profile = BuiltInProfile::data();
        profile.bandHz[0] = c.first;
        profile.bandHz[1] = c.second;
        s.setTargets (profile, true);

        SCOPED_TRACE (c.second / c.first);
        if (c.changes)
        {
            const auto r = c.second / c.first;
            EXPECT_FLOAT_EQ (s.layout().q, std::sqrt (r) / (r - 1.0f));
        }
        else
        {
            EXPECT_EQ (s.layout().q, Bands::defaultQ);
        }
    }
}

TEST (Solver, ZeroTargetWidthsAskForFullWidthCut)
{
    BuiltInSolver s;
    ProfileData profile = BuiltInProfile::data();
    for (int i = 0; i < bands; ++i)
        profile.targetWidth[i] = 0.0f;
    s.setTargets (profile, false);

    const float sourceWidths[] = { 0.05f, 0.3f, 1.0f, 2.5f };
    auto source = sourceOnTargets (s);
    for (int i = 0; i < bands; ++i)
    {
        source.valid[i] = i != 7;
        source.width[(size_t) i] = sourceWidths[i % 4];
    }
    const auto requests = s.requestsFor (source);

    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_EQ (requests.width[i], i == 7 ? 0.0f : -12.0f) << "band " << i;
}

TEST (Solver, RequestsFollowTheDifferenceAndAreLimited)
{
    const BuiltInSolver s;
    SourceBands source;
    for (int i = 0; i < bands; ++i)
    {
        source.valid[i] = true;
        source.db[(size_t) i] = s.targetDb (i) - (float) (i - 14); // asks for i - 14 dB
        source.width[(size_t) i] = s.targetWidth (i) * 0.5f;        // half as wide as wanted
    }
    source.valid[3] = false;
    const auto requests = s.requestsFor (source);

    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        SCOPED_TRACE (i);
        if (i == 3)
        {
            EXPECT_EQ (requests.tone[i], 0.0f);
            EXPECT_EQ (requests.width[i], 0.0f);
            continue;
        }
        EXPECT_NEAR (requests.tone[i], juce::jlimit (-12.0f, 12.0f, (float) i - 14.0f), 1.0e-4f);
        EXPECT_NEAR (requests.width[i], 6.0206f, 1.0e-3f);
    }
}

// A layout that gives no usable matrix (here a broken frequency) must not
// produce garbage gains: the requests pass through.
TEST (Solver, UnusableMatrixPassesRequestsThrough)
{
    CorrectionSolver s;
    ProfileData profile = BuiltInProfile::data();
    profile.bandHz[9] = std::numeric_limits<float>::quiet_NaN();
    s.setTargets (profile, true);
    s.buildInteractionMatrix (44100.0);
    EXPECT_FALSE (s.isMatrixValid());

    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    for (int i = 0; i < bands; ++i)
        request[i] = (float) (i % 5) - 2.0f;
    s.solveForGains (request, gains);
    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (gains[i], request[i]);
}

// A non-finite source value must not spread through the solve into every band.
TEST (Solver, NonFiniteSourceValuesAskForNoCorrection)
{
    const BuiltInSolver s;
    auto source = sourceOnTargets (s);
    for (size_t i = 0; i < (size_t) bands; ++i)
        source.db[i] -= 3.0f;
    source.db[4] = std::numeric_limits<float>::quiet_NaN();
    source.width[20] = std::numeric_limits<float>::infinity();
    const auto requests = s.requestsFor (source);
    EXPECT_EQ (requests.tone[4], 0.0f);
    EXPECT_EQ (requests.width[20], 0.0f);

    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    std::copy (requests.tone.begin(), requests.tone.begin() + bands, request);
    request[10] = std::numeric_limits<float>::quiet_NaN();
    s.solveForGains (request, gains);
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_TRUE (std::isfinite (gains[i])) << "band " << i;
        EXPECT_LE (std::abs (gains[i]), 12.0f);
    }
    EXPECT_GT (gains[16], 1.0f);
}

// Choosing a profile with a source present forms the new requests, solves
// them and hands the gains to the audio thread; without a source only the
// targets and labels change.
TEST (Solver, ProfileChoiceWithSourceResolvesAndHandsOver)
{
    Processor p;
    setAmount (p, 100.0f); // before the prepare: no ramp to wait for
    p.prepareToPlay (44100.0, 512);

    ProfileData profile = p.builtInProfile;
    for (int i = 0; i < bands; ++i)
        profile.targetDb[i] += (i == 10) ? 6.0f : 0.0f;

    juce::String error;

    // No source: only targets and labels change.
    ASSERT_TRUE (p.selectProfile (profile, p.builtInLabels, error)) << error;
    playSilentBlock (p);
    EXPECT_FALSE (p.correctionActive.load());
    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_EQ (p.getBandReport().gains.tone[i], 0.0f);

    SourceBands source;
    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        source.valid[i] = true;
        source.width[i] = 0.3f;
    }
    giveSource (p, source);
    ASSERT_TRUE (p.selectProfile (profile, p.builtInLabels, error)) << error;

    CorrectionSolver expected;
    expected.setTargets (profile, true);
    expected.buildInteractionMatrix (44100.0);
    const auto expectedRequests = expected.requestsFor (source);
    const auto expectedGains = expected.solve (expectedRequests);

    const auto report = p.getBandReport();
    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        EXPECT_FLOAT_EQ (report.requests.tone[i], juce::jlimit (-12.0f, 12.0f, report.targetDb[i]));
        EXPECT_EQ (report.requests.tone[i], expectedRequests.tone[i]);
        EXPECT_EQ (report.gains.tone[i], expectedGains.tone[i]);
        EXPECT_EQ (report.gains.width[i], expectedGains.width[i]);
    }

    playSilentBlock (p);
    EXPECT_TRUE (p.correctionActive.load());
    for (size_t i = 0; i < (size_t) bands; ++i)
        EXPECT_EQ (p.appliedToneDb[i].load(), expectedGains.tone[i]) << i;
}

// A prepare at a new rate solves again both the correction in use and one
// that is still waiting for the audio thread.
TEST (Solver, PrepareResolvesActiveAndPendingGains)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);

    Processor active;
    setAmount (active, 100.0f);
    active.prepareToPlay (48000.0, 512);
    giveCorrection (active, tone, width);
    playSilentBlock (active);
    ASSERT_TRUE (active.correctionActive.load());

    Processor pending;
    setAmount (pending, 100.0f);
    pending.prepareToPlay (48000.0, 512);
    giveCorrection (pending, tone, width);

    const BuiltInSolver at22 (22050.0);
    float expectedTone[Processor::maxBands] {}, expectedWidth[Processor::maxBands] {};
    at22.solveForGains (tone, expectedTone);
    at22.solveForGains (width, expectedWidth);

    for (auto* p : { &active, &pending })
    {
        SCOPED_TRACE (p == &active ? "active" : "pending");
        p->prepareToPlay (22050.0, 512);
        if (p == &pending)
        {
            EXPECT_FALSE (p->correctionActive.load());
            playSilentBlock (*p);
        }
        for (size_t i = 0; i < (size_t) bands; ++i)
        {
            EXPECT_EQ (p->appliedToneDb[i].load(), expectedTone[i]) << i;
            EXPECT_EQ (p->appliedWidthDb[i].load(), expectedWidth[i]) << i;
        }
    }
}
