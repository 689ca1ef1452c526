#include "engine/kernels/PeakDesign.h"
#include "InstructionSets.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The designer must give JUCE's coefficients to the bit, whether it works
// out the frequency terms afresh or reuses them from the previous design,
// with every instruction set the CPU has.
TEST (PeakDesign, GivesJucesCoefficientsExactly)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 8000.0 };
    const float centres[] = { 25.0f, 1.0f, 997.0f, 3000.0f, 16000.0f };
    const float gainsDb[] = { -12.0f, 0.0f, 0.3f, 12.0f, -300.0f, -99.0f };

    forEachInstructionSet ([&] {
        PeakDesign design; // one object through every case: most designs reuse the cache
        for (const auto rate : rates)
            for (const auto hz : centres)
                for (const auto q : { 4.3173f, 0.7f })
                    for (const auto db : gainsDb)
                    {
                        SCOPED_TRACE (juce::String (rate) + " Hz rate, " + juce::String (hz) + " Hz, Q " + juce::String (q)
                                      + ", " + juce::String (db) + " dB");
                        const auto factor = juce::jmax (1.0e-15f, juce::Decibels::decibelsToGain (db, -100.0f));
                        juce::dsp::IIR::Coefficients<float> juce (
                            juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, hz, q, factor));
                        float ours[5];
                        design.design (rate, hz, q, factor, ours);
                        for (int k = 0; k < 5; ++k)
                            ASSERT_EQ (ours[k], juce.getRawCoefficients()[k]) << "coefficient " << k;
                    }
    });
}

// Gain factors: close to 10^(db / 20) over the whole range the bands use
// (closer than the float argument allows to tell apart at the far ends),
// exact where it matters (flat bands, the floor), and the same bits in every
// instruction set, tails of odd lengths included.
TEST (PeakDesign, GainFactorsAreCloseToExactAndAlikeEverywhere)
{
    std::vector<float> db;
    for (float x = -120.0f; x <= 60.0f; x += 0.37f)
        db.push_back (x);
    db.insert (db.end(), { 0.0f, -0.0f, -100.0f, -100.0001f, -99.999f, 1.0e-6f, -1.0e-6f, 6.0f, -6.0f });

    std::vector<float> factors (db.size());
    peakdesign::gainFactors (db.data(), (int) db.size(), factors.data());
    for (size_t i = 0; i < db.size(); ++i)
    {
        SCOPED_TRACE (db[i]);
        if (db[i] <= -100.0f)
        {
            EXPECT_EQ (factors[i], 1.0e-15f);
            continue;
        }
        const auto exact = std::pow (10.0, (double) db[i] / 20.0);
        // The argument's own rounding: about |db| / 20 ln 10 units of 6e-8.
        const auto allowed = 3.0e-7 + 1.0e-8 * std::abs ((double) db[i]);
        EXPECT_LE (std::abs (factors[i] - exact) / exact, allowed);
    }
    EXPECT_EQ (factors[db.size() - 9], 1.0f);
    EXPECT_EQ (factors[db.size() - 8], 1.0f);

    forEachInstructionSet ([&] {
        for (const int count : { 1, 15, 16, 17, 56, (int) db.size() })
        {
            std::vector<float> again ((size_t) count);
            peakdesign::gainFactors (db.data(), count, again.data());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (std::memcmp (&again[(size_t) i], &factors[(size_t) i], sizeof (float)), 0)
                    << count << " values, value " << i;
        }
    });
}
