#include "LoudnessWeighting.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793238;

    // The stages' analogue prototypes, as BS.1770 specifies them at 48 kHz,
    // taken to any rate through the bilinear transform.
    constexpr double shelfHz = 1681.974450955533;
    constexpr double shelfGainDb = 3.999843853973347;
    constexpr double shelfQ = 0.7071752369554196;
    constexpr double highPassHz = 38.13547087602444;
    constexpr double highPassQ = 0.5003270373238773;

    // Four lanes of floats (SSE on x86, NEON on ARM).
    using Lanes = float __attribute__ ((vector_size (16)));

    // Transposed direct form II, for a float or four lanes of them.
    template <typename T>
    inline T tick (T x, T b0, T b1, T b2, T a1, T a2, T& s1, T& s2) noexcept
    {
        const T y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // A silent channel's state decays to exact zeros rather than denormals,
    // and a NaN or infinity from the host does not stay in it.
    void settle (float& a, float& b, float& c, float& d) noexcept
    {
        if (! std::isfinite (a + b + c + d))
            a = b = c = d = 0.0f;
        for (auto* v : { &a, &b, &c, &d })
            if (std::abs (*v) < 1.0e-15f)
                *v = 0.0f;
    }
}

void LoudnessWeighting::prepare (double sampleRate) noexcept
{
    {
        const auto k = std::tan (pi * shelfHz / sampleRate);
        const auto vh = std::pow (10.0, shelfGainDb / 20.0);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / shelfQ + k * k;
        shelf.b0 = (float) ((vh + vb * k / shelfQ + k * k) / a0);
        shelf.b1 = (float) (2.0 * (k * k - vh) / a0);
        shelf.b2 = (float) ((vh - vb * k / shelfQ + k * k) / a0);
        shelf.a1 = (float) (2.0 * (k * k - 1.0) / a0);
        shelf.a2 = (float) ((1.0 - k / shelfQ + k * k) / a0);
    }
    {
        const auto k = std::tan (pi * highPassHz / sampleRate);
        const auto a0 = 1.0 + k / highPassQ + k * k;
        highPass.b0 = 1.0f;
        highPass.b1 = -2.0f;
        highPass.b2 = 1.0f;
        highPass.a1 = (float) (2.0 * (k * k - 1.0) / a0);
        highPass.a2 = (float) ((1.0 - k / highPassQ + k * k) / a0);
    }
    reset();
}

void LoudnessWeighting::reset() noexcept
{
    for (auto& meter : state)
        meter.fill ({});
}

float LoudnessWeighting::weighOne (const float* x, ChannelState& st, int numSamples) const noexcept
{
    const auto s = shelf;
    const auto h = highPass;
    auto z = st;
    float sum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto shelved = tick (x[i], s.b0, s.b1, s.b2, s.a1, s.a2, z.shelf1, z.shelf2);
        const auto weighted = tick (shelved, h.b0, h.b1, h.b2, h.a1, h.a2, z.pass1, z.pass2);
        sum = sum + weighted * weighted;
    }
    settle (z.shelf1, z.shelf2, z.pass1, z.pass2);
    st = z;
    return sum;
}

void LoudnessWeighting::weighFour (const float* const* x, ChannelState* const* st, int numSamples,
                                   float* sums) const noexcept
{
    auto all = [] (float v) { return Lanes { v, v, v, v }; };
    const auto sb0 = all (shelf.b0), sb1 = all (shelf.b1), sb2 = all (shelf.b2), sa1 = all (shelf.a1),
               sa2 = all (shelf.a2);
    const auto hb0 = all (highPass.b0), hb1 = all (highPass.b1), hb2 = all (highPass.b2), ha1 = all (highPass.a1),
               ha2 = all (highPass.a2);
    Lanes shelf1, shelf2, pass1, pass2;
    for (int c = 0; c < 4; ++c)
    {
        shelf1[c] = st[c]->shelf1;
        shelf2[c] = st[c]->shelf2;
        pass1[c] = st[c]->pass1;
        pass2[c] = st[c]->pass2;
    }
    Lanes sum = all (0.0f);
    const float *x0 = x[0], *x1 = x[1], *x2 = x[2], *x3 = x[3];
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes in { x0[i], x1[i], x2[i], x3[i] };
        const auto shelved = tick (in, sb0, sb1, sb2, sa1, sa2, shelf1, shelf2);
        const auto weighted = tick (shelved, hb0, hb1, hb2, ha1, ha2, pass1, pass2);
        sum = sum + weighted * weighted;
    }
    for (int c = 0; c < 4; ++c)
    {
        ChannelState z { shelf1[c], shelf2[c], pass1[c], pass2[c] };
        settle (z.shelf1, z.shelf2, z.pass1, z.pass2);
        *st[c] = z;
        sums[c] = sum[c];
    }
}

double LoudnessWeighting::meanSquare (Meter meter, const float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, maxChannels);
    if (numChannels <= 0 || numSamples <= 0)
        return 0.0;

    auto& states = state[meter == Meter::input ? 0 : 1];
    double total = 0.0;
    for (int c = 0; c < numChannels; ++c)
        total += weighOne (channels[c], states[(size_t) c], numSamples);
    return total / ((double) numChannels * (double) numSamples);
}

LoudnessWeighting::Both LoudnessWeighting::meanSquares (const float* const* input, const float* const* output,
                                                        int numChannels, int numSamples) noexcept
{
    if (numChannels != 1 && numChannels != 2)
        return { meanSquare (Meter::input, input, numChannels, numSamples),
                 meanSquare (Meter::output, output, numChannels, numSamples) };
    if (numSamples <= 0)
        return {};

    // Lanes: input channels, then output channels; a mono pair fills the
    // other two lanes with a copy whose state is thrown away.
    ChannelState spare[2] { state[0][0], state[1][0] };
    const bool stereo = numChannels == 2;
    const float* x[] = { input[0], stereo ? input[1] : output[0], stereo ? output[0] : input[0],
                         stereo ? output[1] : output[0] };
    ChannelState* st[] = { &state[0][0], stereo ? &state[0][1] : &state[1][0], stereo ? &state[1][0] : &spare[0],
                           stereo ? &state[1][1] : &spare[1] };
    float sums[4];
    weighFour (x, st, numSamples, sums);
    const auto count = (double) numChannels * (double) numSamples;
    if (stereo)
        return { ((double) sums[0] + (double) sums[1]) / count, ((double) sums[2] + (double) sums[3]) / count };
    return { (double) sums[0] / count, (double) sums[1] / count };
}
