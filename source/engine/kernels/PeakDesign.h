#pragma once

// Peak (bell) filters' normalised coefficients b0, b1, b2, a1, a2, as
// juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter gives them once
// juce::dsp::IIR::Coefficients has divided by a0, to the bit.
//
// A design splits in two: the frequency terms (a sine and a cosine of the
// centre), which PeakDesign keeps from the previous design at the same rate,
// centre and Q, and the gain terms (a square root, two divisions and a few
// products), which peakdesign::gainTerms works out for many sections at once
// with vector instructions. So moving only the gain (AMOUNT turning) costs
// little.
class PeakDesign
{
public:
    // One section's coefficients, through the same two steps.
    void design (double sampleRate, float hz, float q, float gainFactor, float* normalised) noexcept;

    // Works out the frequency terms unless they are those of the last call.
    void setFrequency (double sampleRate, float hz, float q) noexcept
    {
        if (sampleRate != rate || hz != centre || q != quality)
            workOutFrequency (sampleRate, hz, q);
    }
    float alpha() const noexcept { return alphaTerm; }
    float c2() const noexcept { return c2Term; }

private:
    void workOutFrequency (double sampleRate, float hz, float q) noexcept;

    double rate = 0.0;
    float centre = 0.0f, quality = 0.0f;
    float alphaTerm = 0.0f, c2Term = 0.0f;
};

namespace peakdesign
{
    // Lane counts the inputs must be padded to (the widest vector's).
    constexpr int padding = 16;

    // A band's gain in dB as the gain factor the design takes:
    // 10^(db / 20), 0 at -100 dB and below, and never under 1e-15 (-300 dB;
    // at 0 the design would divide by zero). Worked out with plain
    // multiplies and adds, the same in every instruction set and to within
    // a few units in the last place of 10^(db / 20) (0 dB gives exactly 1).
    void gainFactors (const float* db, int count, float* factors) noexcept;

    // For k < count (a multiple of `padding`): from the frequency terms
    // alpha[k] and c2[k] and the gain factor gain[k], section k's b0, b1, b2,
    // a1, a2 into out[0][k] .. out[4][k].
    void gainTerms (const float* alpha, const float* c2, const float* gain, int count, float* const* out) noexcept;
}
