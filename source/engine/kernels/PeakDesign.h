#pragma once

// A peak (bell) filter's normalised coefficients b0, b1, b2, a1, a2, as
// juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter gives them once
// juce::dsp::IIR::Coefficients has divided by a0, to the bit. The sine and
// cosine of the centre frequency are kept from the previous design at the
// same rate, frequency and Q, so moving only the gain (AMOUNT turning) costs
// a power, a square root and a few divisions.
class PeakDesign
{
public:
    void design (double sampleRate, float hz, float q, float gainFactor, float* normalised) noexcept;

private:
    double rate = 0.0;
    float centre = 0.0f, quality = 0.0f;
    float alpha = 0.0f, c2 = 0.0f;
};
