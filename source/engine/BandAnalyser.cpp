#include "BandAnalyser.h"
#include "SourceFileReader.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <new>
#include <vector>

namespace
{
    constexpr int blockSamples = 16384;
    constexpr int maxBlockChannels = 2; // only left and right are measured
    constexpr double bandEdge = 1.122462; // a sixth of an octave
    constexpr double validMeanPower = 1.0e-14;
    constexpr double powerFloor = 1.0e-20;
    constexpr double minimumSeconds = 2.0;

    // 8192 points up to 48 kHz, doubling with each doubling of the rate so the
    // lowest bands keep their bins. The cap keeps an absurd rate in a file
    // header from sizing the transform (it still covers 768 kHz).
    constexpr int baseOrder = 13;
    constexpr int maxOrder = 17;

    int fftOrderFor (double sampleRate)
    {
        if (! (sampleRate > 48000.0))
            return baseOrder;
        const auto extra = (int) std::ceil (std::log2 (sampleRate / 48000.0));
        return juce::jmin (maxOrder, baseOrder + extra);
    }

    // Everything one analysis works with, sized once per call.
    struct Workspace
    {
        Workspace (int order, int blockChannels)
            : size (1 << order),
              fft (order),
              windowTable ((size_t) size, 1.0f),
              mid ((size_t) size),
              side ((size_t) size),
              frame ((size_t) size),
              spectrum ((size_t) size),
              midPower ((size_t) (size / 2 + 1)),
              sidePower ((size_t) (size / 2 + 1)),
              block (blockChannels, blockSamples)
        {
            // JUCE's normalised Hann window, kept as a table to apply while
            // interleaving the two frames.
            juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, true);
            window.multiplyWithWindowingTable (windowTable.data(), (size_t) size);
        }

        // Adds one windowed frame's mid and side power spectra to the
        // accumulators. Both real frames go through one complex transform
        // (mid as the real part, side as the imaginary part) and are
        // separated by the symmetry of real spectra:
        //   M[k] = (X[k] + conj X[N-k]) / 2,  S[k] = (X[k] - conj X[N-k]) / 2j.
        void accumulateFrame()
        {
            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = { mid[(size_t) i] * windowTable[(size_t) i], side[(size_t) i] * windowTable[(size_t) i] };
            fft.perform (frame.data(), spectrum.data(), false);

            for (int k = 0; k <= size / 2; ++k)
            {
                const auto a = spectrum[(size_t) k];
                const auto b = std::conj (spectrum[(size_t) ((size - k) % size)]);
                const auto m = a + b;
                const auto s = a - b;
                midPower[(size_t) k] += 0.25 * ((double) m.real() * m.real() + (double) m.imag() * m.imag());
                sidePower[(size_t) k] += 0.25 * ((double) s.real() * s.real() + (double) s.imag() * s.imag());
            }
        }

        const int size;
        juce::dsp::FFT fft;
        std::vector<float> windowTable;
        std::vector<float> mid, side;
        std::vector<std::complex<float>> frame, spectrum;
        std::vector<double> midPower, sidePower;
        juce::AudioBuffer<float> block;
    };
}

std::unique_ptr<juce::AudioFormatReader> BandAnalyser::openSourceFile (const juce::File& file, juce::String& reason)
{
    std::unique_ptr<juce::AudioFormatReader> reader = SourceFileReader::open (file, reason);
    if (reader == nullptr)
        return nullptr;
    if ((double) reader->lengthInSamples < minimumSeconds * reader->sampleRate)
    {
        reason = "the file is shorter than two seconds";
        return nullptr;
    }
    return reader;
}

BandAnalyser::Outcome BandAnalyser::measure (int numChannels, juce::int64 numSamples, double sampleRate,
                                             const BlockReader& reader, std::atomic<float>& progress)
{
    const auto blockChannels = juce::jlimit (1, maxBlockChannels, numChannels);
    std::unique_ptr<Workspace> ws;
    try
    {
        ws = std::make_unique<Workspace> (fftOrderFor (sampleRate), blockChannels);
    }
    catch (const std::bad_alloc&)
    {
        return Outcome::outOfMemory;
    }

    const auto size = ws->size;
    const auto hop = size / 2;
    int w = 0;
    double frames = 0.0;
    juce::int64 position = 0;

    while (position < numSamples)
    {
        if (juce::Thread::currentThreadShouldExit())
            return Outcome::cancelled;

        const auto count = (int) juce::jmin ((juce::int64) blockSamples, numSamples - position);
        ws->block.clear();

        // A source that ends early or holds no audio values gives no result.
        if (! reader (ws->block, position, count))
            return Outcome::unreadable;

        const auto* left = ws->block.getReadPointer (0);
        const auto* right = ws->block.getReadPointer (blockChannels > 1 ? 1 : 0);
        for (int j = 0; j < count; ++j)
        {
            ws->mid[(size_t) w] = (left[j] + right[j]) * 0.5f;
            ws->side[(size_t) w] = (left[j] - right[j]) * 0.5f;
            if (w < size - 1)
            {
                ++w;
                continue;
            }

            ws->accumulateFrame();
            frames += 1.0;

            std::copy (ws->mid.begin() + hop, ws->mid.end(), ws->mid.begin());
            std::copy (ws->side.begin() + hop, ws->side.end(), ws->side.begin());
            w = hop;
        }

        position += count;
        progress = (float) ((double) position / (double) numSamples);
    }

    if (numSamples <= 0 || frames < 1.0)
        return Outcome::tooShort;

    // Band levels and widths from the bins within a sixth of an octave of each centre.
    float level[Bands::maxEntries] {};
    float width[Bands::maxEntries] {};
    bool valid[Bands::maxEntries] {};
    const auto binHz = sampleRate / (double) size;
    for (int b = 0; b < Bands::count; ++b)
    {
        const auto centre = (double) bands.hz[(size_t) b];
        const auto low = centre / bandEdge;
        const auto high = centre * bandEdge;
        double midSum = 0.0, sideSum = 0.0;
        int n = 0;
        for (int k = 1; k <= size / 2; ++k)
        {
            const auto hz = (double) k * binHz;
            if (hz >= low && hz < high)
            {
                midSum += ws->midPower[(size_t) k];
                sideSum += ws->sidePower[(size_t) k];
                ++n;
            }
        }

        if (n == 0 || ! (midSum > 0.0))
        {
            level[b] = 0.0f;
            width[b] = 1.0f;
            valid[b] = false;
            continue;
        }

        const auto meanMid = midSum / ((double) n * frames);
        const auto meanSide = sideSum / ((double) n * frames);
        level[b] = (float) (10.0 * std::log10 (meanMid + powerFloor));
        width[b] = (float) std::sqrt (meanSide / (meanMid + powerFloor));
        valid[b] = meanMid > validMeanPower;
    }

    // Levels are relative to the source's own level over 200 Hz to 4 kHz, as
    // the targets are.
    double referenceSum = 0.0;
    int referenceBands = 0;
    for (int b = 0; b < Bands::count; ++b)
    {
        const auto hz = bands.hz[(size_t) b];
        if (valid[b] && hz >= Bands::referenceLowHz && hz <= Bands::referenceHighHz)
        {
            referenceSum += level[b];
            ++referenceBands;
        }
    }

    if (referenceBands == 0)
        return Outcome::silent;

    const auto reference = (float) (referenceSum / referenceBands);
    measured = {};
    for (size_t b = 0; b < (size_t) Bands::count; ++b)
    {
        measured.db[b] = valid[b] ? level[b] - reference : 0.0f;
        measured.width[b] = width[b];
        measured.valid[b] = valid[b];
    }
    return Outcome::measured;
}
