#pragma once

#include <array>

// The continuous response of a bank of band filters with given gains: the
// product of the 28 peak filters' responses, each designed as the processing
// designs its bands (centre limited to 20 Hz .. 0.45 fs, the layout's Q).
// What the correction does between the band centres, not only at them.
class CascadeResponse
{
public:
    static constexpr int bands = 28;

    CascadeResponse (const float* bandHz, float q, double sampleRate, const float* gainsDb);

    // dB at hz; hz at or above Nyquist gives the response at Nyquist.
    double dbAt (double hz) const;

private:
    double sampleRate;
    std::array<std::array<float, 5>, bands> sections {};
};
