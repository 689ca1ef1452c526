#pragma once

#include "kernels/CascadeKernel.h"
#include "kernels/PeakDesign.h"

// A chain of second-order filter sections run in order over a block, each
// section's output feeding the next, for one or two channels at once.
//
// Sections have juce::dsp::IIR::Filter's coefficients and response; peaks
// run as state-variable filters (see cascade::PeakTerms), whose float
// rounding stays far below that of JUCE's direct form at low centres, so a
// chain of held peaks gives the samples of the same JUCE filters in double
// precision, to float rounding. The work is done by the fastest
// cascade kernel this CPU runs (see kernels/CascadeKernel.h). Memory lives in
// the object: nothing is allocated while processing.
class PeakCascade
{
public:
    static constexpr int maxSections = cascade::maxSections;
    static constexpr int maxChannels = cascade::maxChannels;

    PeakCascade();

    // Takes a section's normalised coefficients in the order
    // juce::dsp::IIR::Coefficients keeps them: b0, b1, b2, a1, a2.
    void setSection (int index, const float* normalised) noexcept;

    // Makes sections 0 .. count - 1 peak filters (see PeakDesign) at centres
    // hz[k] with gain factors gainFactors[k], all with Q `q`. Sections from
    // count up to the next multiple of 16 are overwritten too: run count.
    void setPeaks (int count, double sampleRate, const float* hz, float q, const float* gainFactors) noexcept;

    // As setPeaks, but the sections get there over the next block of
    // numSamples: the next process call moves every section in a straight
    // line (its state-variable terms), sample by sample, from where it
    // stands to the new peak (which sample numSamples would reach), and
    // leaves the sections at the new peaks. A gain change then has no step
    // in it.
    void rampPeaks (int count, double sampleRate, const float* hz, float q, const float* gainFactors,
                    int numSamples) noexcept;

    // Clears every section's state; the coefficients stay.
    void reset() noexcept;

    // Runs sections 0 .. numSections - 1 over the samples, in place. After
    // each block its state values of magnitude 1e-8 or less become 0, as
    // juce::dsp::IIR::Filter::process leaves them.
    void processStereo (float* left, float* right, int numSamples, int numSections) noexcept;
    void processMono (float* samples, int numSamples, int numSections) noexcept;

    // This chain over a stereo pair, then `side`'s over the pair's side
    // signal, (l - r) * 0.5, and the pair back from mid ((l + r) * 0.5) and
    // side: mid + side into left, mid - side into right. The samples of
    // processStereo, blockmath::toMidSide, side.processMono and
    // blockmath::fromMidSide, in one pass where the kernel has one.
    void processWithSide (PeakCascade& side, float* left, float* right, int numSamples, int numSections) noexcept;

    // Which kernel runs the chain (the fastest available unless set).
    void useKernel (cascade::KernelInfo chosen) noexcept { kernel = chosen; }
    cascade::KernelInfo currentKernel() const noexcept { return kernel; }

private:
    // The design's inputs, padded to whole vectors, kept from block to block
    // so a redesign writes only the sections in use.
    struct DesignTerms
    {
        static constexpr int padded = (maxSections + peakdesign::padding - 1) / peakdesign::padding * peakdesign::padding;
        alignas (64) float alpha[padded] {};
        alignas (64) float c2[padded] {};
        alignas (64) float gain[padded];
    };

    void run (float* const* channels, int numChannels, int numSamples, int numSections) noexcept;

    cascade::Coefficients coefficients;
    cascade::Coefficients rampStart;
    cascade::Coefficients rampSlope;
    bool rampPending = false;
    cascade::State state[maxChannels];
    cascade::KernelInfo kernel;
    PeakDesign peaks[maxSections];
    DesignTerms design;
};
