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

    // Both stages in direct form I, for a float or four lanes of them. Only
    // the last multiply and subtract of each stage wait on its previous
    // output, so the recursion is short.
    template <typename T, typename Coefficients>
    inline T weighSample (T x, const Coefficients& c, T& x1, T& x2, T& m1, T& m2, T& y1, T& y2) noexcept
    {
        const T m = (c.sb0 * x + c.sb1 * x1 + c.sb2 * x2 - c.sa2 * m2) - c.sa1 * m1;
        x2 = x1;
        x1 = x;
        const T y = (m - c.two * m1 + m2 - c.ha2 * y2) - c.ha1 * y1;
        m2 = m1;
        m1 = m;
        y2 = y1;
        y1 = y;
        return y;
    }

    template <typename T>
    struct Terms
    {
        T sb0, sb1, sb2, sa1, sa2, ha1, ha2, two;
    };

    // A silent channel's state decays to exact zeros rather than denormals,
    // and a NaN or infinity from the host does not stay in it.
    void settle (float* values, int count) noexcept
    {
        float total = 0.0f;
        for (int i = 0; i < count; ++i)
            total += values[i];
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (total) || std::abs (values[i]) < 1.0e-15f)
                values[i] = 0.0f;
    }
}

void LoudnessWeighting::prepare (double sampleRate) noexcept
{
    {
        // At rates below twice the shelf's corner (3.4 kHz) its prewarped
        // frequency would pass Nyquist and tan() turn negative, which makes
        // the stage unstable: the corner stays below Nyquist, as the
        // correction's own bands do.
        const auto k = std::tan (pi * std::min (shelfHz, 0.45 * sampleRate) / sampleRate);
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
    const Terms<float> c { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2, highPass.a1, highPass.a2, 2.0f };
    float z[] = { st.x1, st.x2, st.m1, st.m2, st.y1, st.y2 };
    float sum = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto weighted = weighSample (x[i], c, z[0], z[1], z[2], z[3], z[4], z[5]);
        sum = sum + weighted * weighted;
    }
    settle (z, 6);
    st = { z[0], z[1], z[2], z[3], z[4], z[5] };
    return sum;
}

void LoudnessWeighting::weighFour (const float* const* x, ChannelState* const* st, int numSamples,
                                   float* sums) const noexcept
{
    auto all = [] (float v) { return Lanes { v, v, v, v }; };
    const Terms<Lanes> c { all (shelf.b0), all (shelf.b1), all (shelf.b2), all (shelf.a1),
                           all (shelf.a2), all (highPass.a1), all (highPass.a2), all (2.0f) };
    Lanes z[6];
    for (int k = 0; k < 4; ++k)
    {
        const auto& s = *st[k];
        z[0][k] = s.x1;
        z[1][k] = s.x2;
        z[2][k] = s.m1;
        z[3][k] = s.m2;
        z[4][k] = s.y1;
        z[5][k] = s.y2;
    }
    Lanes sum = all (0.0f);
    const float *in0 = x[0], *in1 = x[1], *in2 = x[2], *in3 = x[3];
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes in { in0[i], in1[i], in2[i], in3[i] };
        const auto weighted = weighSample (in, c, z[0], z[1], z[2], z[3], z[4], z[5]);
        sum = sum + weighted * weighted;
    }
    for (int k = 0; k < 4; ++k)
    {
        float values[] = { z[0][k], z[1][k], z[2][k], z[3][k], z[4][k], z[5][k] };
        settle (values, 6);
        *st[k] = { values[0], values[1], values[2], values[3], values[4], values[5] };
        sums[k] = sum[k];
    }
}

double LoudnessWeighting::meanSquare (Meter meter, const float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, maxChannels);
    if (numChannels <= 0 || numSamples <= 0)
        return 0.0;

    // Two to four channels at a time share one vector, in about the time of
    // one alone and with the same sums; lanes left over weigh a copy of the
    // group's last channel, whose state is thrown away.
    auto& states = state[meter == Meter::input ? 0 : 1];
    double total = 0.0;
    int c = 0;
    for (; numChannels - c >= 2; c += 4)
    {
        const auto lanes = std::min (4, numChannels - c);
        const auto last = (size_t) (c + lanes - 1);
        ChannelState spare[4] { states[last], states[last], states[last], states[last] };
        const float* x[4];
        ChannelState* st[4];
        for (int k = 0; k < 4; ++k)
        {
            x[k] = channels[std::min (c + k, (int) last)];
            st[k] = k < lanes ? &states[(size_t) (c + k)] : &spare[k];
        }
        float sums[4];
        weighFour (x, st, numSamples, sums);
        for (int k = 0; k < lanes; ++k)
            total += sums[k];
    }
    for (; c < numChannels; ++c)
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
