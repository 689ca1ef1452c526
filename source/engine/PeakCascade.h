#pragma once

// A chain of second-order filter sections run in order over a block, each
// section's output feeding the next, for one or two channels at once.
//
// The arithmetic is the transposed direct form II of juce::dsp::IIR::Filter,
// term for term, so a chain gives the same samples as the same number of JUCE
// filters run one after the other. What differs is the loop: both channels
// advance through a section together, and sections are run as a wavefront
// (section k works on sample t while section k + 1 works on sample t - 1), so
// the processor is never idle waiting for one recursion. Memory lives in the
// object: nothing is allocated while processing.
class PeakCascade
{
public:
    static constexpr int maxSections = 40;
    static constexpr int maxChannels = 2;

    // Takes a section's normalised coefficients in the order
    // juce::dsp::IIR::Coefficients keeps them: b0, b1, b2, a1, a2.
    void setSection (int index, const float* normalised) noexcept;

    // Clears every section's state; the coefficients stay.
    void reset() noexcept;

    // Runs sections 0 .. numSections - 1 over the samples, in place. After
    // each section its state values of magnitude 1e-8 or less become 0, as
    // juce::dsp::IIR::Filter::process leaves them.
    void processStereo (float* left, float* right, int numSamples, int numSections) noexcept;
    void processMono (float* samples, int numSamples, int numSections) noexcept;

private:
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    Section sections[maxSections];
    State state[maxChannels][maxSections];
};
