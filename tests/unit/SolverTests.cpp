#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace EngineTestSupport;

namespace
{
    // Response in dB of the whole bank of peak filters, designed as the audio
    // path designs them, at one frequency.
    double bankResponseDb (const Processor& p, const float* gainsDb, double hz, double sampleRate)
    {
        double db = 0.0;
        for (int i = 0; i < bands; ++i)
        {
            const auto c = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
                sampleRate, juce::jlimit (20.0f, (float) (0.45 * sampleRate), p.bandHz[i]), p.bandQ,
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
}

TEST (Solver, SourceEqualToTargetNeedsNoCorrection)
{
    Processor p;
    for (int i = 0; i < bands; ++i)
    {
        p.bandValid[i] = true;
        p.sourceDb[i] = p.targetDb[i];
        p.sourceWidth[i] = p.targetWidth[i];
    }
    p.computeRequestFromSource();

    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    p.solveForGains (p.toneRequest, tone);
    p.solveForGains (p.widthRequest, width);

    for (int i = 0; i < bands; ++i)
    {
        EXPECT_EQ (p.toneRequest[i], 0.0f) << i;
        EXPECT_EQ (p.widthRequest[i], 0.0f) << i;
        EXPECT_EQ (tone[i], 0.0f) << i;
        EXPECT_EQ (width[i], 0.0f) << i;
    }
}

// A lone boost: the neighbours of a third-octave bell share part of it, so
// the solver lowers them, and the bank's realised response meets the request
// better than the raw request alone would.
TEST (Solver, SingleBandRequestPeaksThereWithOppositeNeighbours)
{
    Processor p;
    ASSERT_TRUE (p.solveMatrixValid);

    for (const int band : { 5, 14, 22 })
    {
        float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
        request[band] = 12.0f;
        p.solveForGains (request, gains);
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
                const auto d = bankResponseDb (p, g, (double) p.bandHz[k], 44100.0) - (double) request[k];
                sum += d * d;
            }
            return sum;
        };
        EXPECT_LT (error (gains), 0.25 * error (request));
        EXPECT_NEAR (bankResponseDb (p, gains, (double) p.bandHz[band], 44100.0), 12.0, 2.0);
    }
}

TEST (Solver, LargeRequestsStayWithinTheLimit)
{
    Processor p;
    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    for (int i = 0; i < bands; ++i)
        request[i] = (i % 2 == 0) ? 12.0f : -12.0f;
    p.solveForGains (request, gains);
    expectAllWithinLimit (gains);
    EXPECT_FLOAT_EQ (*std::max_element (gains, gains + bands), 12.0f);
}

// At 22050 Hz the top bands lie near or above Nyquist; they are moved below
// it before design and evaluation, and the matrix still solves.
TEST (Solver, LowSampleRateKeepsTheMatrixValid)
{
    Processor p;
    p.prepareToPlay (22050.0, 512);
    ASSERT_TRUE (p.solveMatrixValid);
    for (int r = 0; r < bands; ++r)
        for (int c = 0; c < bands; ++c)
            ASSERT_TRUE (std::isfinite (p.solveMatrix[r][c])) << r << "," << c;

    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    request[26] = 12.0f;
    request[27] = -12.0f;
    request[10] = 6.0f;
    p.solveForGains (request, gains);
    expectAllWithinLimit (gains);
    EXPECT_GT (gains[10], 3.0f);
}

// The matrix depends on the rate: a prepare rebuilds it.
TEST (Solver, PrepareRebuildsTheMatrixForTheRate)
{
    Processor p;
    float request[Processor::maxBands] {}, at44[Processor::maxBands] {}, at22[Processor::maxBands] {};
    request[25] = 10.0f;
    p.solveForGains (request, at44);
    p.prepareToPlay (22050.0, 512);
    p.solveForGains (request, at22);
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
        Processor p;
        p.bandQ = 3.0f;
        Processor::ProfileData profile = p.builtInProfile;
        profile.bandHz[0] = c.first;
        profile.bandHz[1] = c.second;
        p.setTargets (profile, true);

        SCOPED_TRACE (c.second / c.first);
        if (c.changes)
        {
            const auto r = c.second / c.first;
            EXPECT_FLOAT_EQ (p.bandQ, std::sqrt (r) / (r - 1.0f));
        }
        else
        {
            EXPECT_EQ (p.bandQ, 3.0f);
        }
    }
}

TEST (Solver, ZeroTargetWidthsAskForFullWidthCut)
{
    Processor p;
    Processor::ProfileData profile = p.builtInProfile;
    for (int i = 0; i < bands; ++i)
        profile.targetWidth[i] = 0.0f;
    p.setTargets (profile, false);

    const float sourceWidths[] = { 0.05f, 0.3f, 1.0f, 2.5f };
    for (int i = 0; i < bands; ++i)
    {
        p.bandValid[i] = i != 7;
        p.sourceDb[i] = p.targetDb[i];
        p.sourceWidth[i] = sourceWidths[i % 4];
    }
    p.computeRequestFromSource();

    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (p.widthRequest[i], i == 7 ? 0.0f : -12.0f) << "band " << i;
}

TEST (Solver, RequestsFollowTheDifferenceAndAreLimited)
{
    Processor p;
    for (int i = 0; i < bands; ++i)
    {
        p.bandValid[i] = true;
        p.sourceDb[i] = p.targetDb[i] - (float) (i - 14); // asks for i - 14 dB
        p.sourceWidth[i] = p.targetWidth[i] * 0.5f;        // half as wide as wanted
    }
    p.bandValid[3] = false;
    p.computeRequestFromSource();

    for (int i = 0; i < bands; ++i)
    {
        SCOPED_TRACE (i);
        if (i == 3)
        {
            EXPECT_EQ (p.toneRequest[i], 0.0f);
            EXPECT_EQ (p.widthRequest[i], 0.0f);
            continue;
        }
        EXPECT_NEAR (p.toneRequest[i], juce::jlimit (-12.0f, 12.0f, (float) (i - 14)), 1.0e-4f);
        EXPECT_NEAR (p.widthRequest[i], 6.0206f, 1.0e-3f);
    }
}

// A layout that gives no usable matrix (here a broken frequency) must not
// produce garbage gains: the requests pass through.
TEST (Solver, UnusableMatrixPassesRequestsThrough)
{
    Processor p;
    p.bandHz[9] = std::numeric_limits<float>::quiet_NaN();
    p.buildInteractionMatrix();
    EXPECT_FALSE (p.solveMatrixValid);

    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    for (int i = 0; i < bands; ++i)
        request[i] = (float) (i % 5) - 2.0f;
    p.solveForGains (request, gains);
    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (gains[i], request[i]);
}

// A non-finite source value must not spread through the solve into every band.
TEST (Solver, NonFiniteSourceValuesAskForNoCorrection)
{
    Processor p;
    for (int i = 0; i < bands; ++i)
    {
        p.bandValid[i] = true;
        p.sourceDb[i] = p.targetDb[i] - 3.0f;
        p.sourceWidth[i] = p.targetWidth[i];
    }
    p.sourceDb[4] = std::numeric_limits<float>::quiet_NaN();
    p.sourceWidth[20] = std::numeric_limits<float>::infinity();
    p.computeRequestFromSource();
    EXPECT_EQ (p.toneRequest[4], 0.0f);
    EXPECT_EQ (p.widthRequest[20], 0.0f);

    float request[Processor::maxBands] {}, gains[Processor::maxBands] {};
    std::copy (p.toneRequest, p.toneRequest + bands, request);
    request[10] = std::numeric_limits<float>::quiet_NaN();
    p.solveForGains (request, gains);
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_TRUE (std::isfinite (gains[i])) << "band " << i;
        EXPECT_LE (std::abs (gains[i]), 12.0f);
    }
    EXPECT_GT (gains[16], 1.0f);
}

TEST (Solver, ProfileChoiceWithSourceResolvesAndHandsOver)
{
    Processor p;
    for (int i = 0; i < bands; ++i)
    {
        p.bandValid[i] = true;
        p.sourceDb[i] = 0.0f;
        p.sourceWidth[i] = 0.3f;
    }

    Processor::ProfileData profile = p.builtInProfile;
    for (int i = 0; i < bands; ++i)
        profile.targetDb[i] += (i == 10) ? 6.0f : 0.0f;

    juce::String error;

    // No source: only targets and labels change.
    ASSERT_TRUE (p.selectProfile (profile, p.builtInLabels, error)) << error;
    EXPECT_FALSE (p.gainsPending.load());
    for (int i = 0; i < bands; ++i)
        EXPECT_EQ (p.toneGain[i], 0.0f);

    p.hasSource.store (true);
    ASSERT_TRUE (p.selectProfile (profile, p.builtInLabels, error)) << error;
    EXPECT_TRUE (p.gainsPending.load());

    float expectedTone[Processor::maxBands] {}, expectedWidth[Processor::maxBands] {};
    p.solveForGains (p.toneRequest, expectedTone);
    p.solveForGains (p.widthRequest, expectedWidth);
    for (int i = 0; i < bands; ++i)
    {
        EXPECT_FLOAT_EQ (p.toneRequest[i], juce::jlimit (-12.0f, 12.0f, p.targetDb[i]));
        EXPECT_EQ (p.toneGain[i], expectedTone[i]);
        EXPECT_EQ (p.widthGain[i], expectedWidth[i]);
    }
}

// A prepare at a new rate re-solves both the correction in use and one that
// is still waiting for the audio thread.
TEST (Solver, PrepareResolvesActiveAndPendingGains)
{
    float tone[Processor::maxBands] {}, width[Processor::maxBands] {};
    tiltedRequests (tone, width);

    Processor active;
    active.prepareToPlay (48000.0, 512);
    giveCorrection (active, tone, width);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    active.processBlock (block, midi);
    ASSERT_TRUE (active.correctionActive.load());

    Processor pending;
    pending.prepareToPlay (48000.0, 512);
    giveCorrection (pending, tone, width);

    for (auto* p : { &active, &pending })
    {
        p->prepareToPlay (22050.0, 512);
        float expectedTone[Processor::maxBands] {}, expectedWidth[Processor::maxBands] {};
        p->solveForGains (tone, expectedTone);
        p->solveForGains (width, expectedWidth);

        const auto* gotTone = p == &active ? p->appliedToneGain : p->toneGain;
        const auto* gotWidth = p == &active ? p->appliedWidthGain : p->widthGain;
        for (int i = 0; i < bands; ++i)
        {
            EXPECT_EQ (gotTone[i], expectedTone[i]) << i;
            EXPECT_EQ (gotWidth[i], expectedWidth[i]) << i;
        }
    }
    EXPECT_TRUE (pending.gainsPending.load());
}
