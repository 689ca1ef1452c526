#pragma once

#include <array>
#include <cstdint>

// AMOUNT's path from the values a host gives block by block to the value the
// filters are designed at, sample by sample.
//
// The host's values form a staircase, one step a block. Each step becomes a
// glide of its own, the step passed through three moving averages in turn:
// two of a whole number of the blocks it arrived with (together they turn
// the staircase into a smooth curve through its values: their responses are
// zero at the block rate and its multiples, where the steps' sidebands
// would stand) and one that makes up the rest of the 50 ms. The glides add
// up, so AMOUNT has a continuous slope and curvature wherever the host
// takes it, and each step is complete 50 ms after its block began. A slow
// sweep of the knob comes out as a smooth curve through the host's values;
// a jump as an S-shaped move whose spectrum falls 24 dB an octave, where a
// straight ramp's falls 12.
//
// Real time safe: no allocation, a fixed number of glides in flight.
class AmountGlide
{
public:
    static constexpr double glideSeconds = 0.05;

    // Stands still at `amount`, at `sampleRate`.
    void reset (double sampleRate, float amount) noexcept;

    // At a block's start: the host's value for the block of numSamples
    // (given again with every block while it stands).
    void setTarget (float amount, int numSamples) noexcept;

    // AMOUNT `offset` samples into the current block (0 .. its length and
    // beyond). Exactly the latest target once every glide is complete.
    float valueAt (int offset) const noexcept;

    // Samples from the current block's start until every glide is complete
    // (0 when standing still).
    int movingSamples() const noexcept;
    bool isMoving() const noexcept { return count > 0; }

    float target() const noexcept { return latest; }

    // To the next block's start, numSamples on.
    void advance (int numSamples) noexcept;

private:
    struct Step
    {
        std::int64_t start = 0;  // the block's first sample
        double change = 0.0;     // in AMOUNT
        double w1 = 1.0, w3 = 1.0; // the averages' lengths: w1, w1 again, w3
        double scale = 1.0;      // 1 / (6 w1 w1 w3)
        std::int64_t length = 0; // w1 + w1 + w3
    };

    static double shapeAt (const Step& step, double t) noexcept;
    void retireComplete() noexcept;

    // Enough for blocks of a 256th of the glide: in shorter ones, a new
    // value waits until that long after the last step (the host gives it
    // again with each block).
    static constexpr int maxSteps = 256;
    std::array<Step, maxSteps> steps {};
    int first = 0, count = 0; // a ring of the glides in flight, oldest first

    double rate = 44100.0;
    std::int64_t glideSamples = 2205;
    std::int64_t minSpacing = 9;
    std::int64_t now = 0;    // the current block's first sample
    double settled = 0.0;    // AMOUNT with every completed glide
    float latest = 0.0f;     // the newest host value taken
};
