#include "engine/kernels/PeakDesign.h"
#include "InstructionSets.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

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
