/*
 * Turns a source into per-band levels and widths in one pass. An opened file is wrapped as a block
 * reader, and where its format allows as a maker of further readers; `measure` feeds both to the
 * mid/side spectrum, averages the resulting bins around each band centre, then subtracts a common
 * reference level. The stored result is written only at the very end, so any outcome other than
 * measured leaves the previous one in place.
 */
#include "BandAnalyser.h"
#include "SourceFileReader.h"
#include "analysis/MidSideSpectrum.h"

#include <cmath>
#include <new>
#include <vector>

namespace
{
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

    // The negated test also sends a NaN rate to the base order. The extra orders round up: 88.2
    // kHz gives log2(1.8375) = 0.88, so one more, 16384 points.
    int fftOrderFor (double sampleRate)
    {
        if (! (sampleRate > 48000.0))
            return baseOrder;
        const auto extra = (int) std::ceil (std::log2 (sampleRate / 48000.0));
        return juce::jmin (maxOrder, baseOrder + extra);
    }
}

std::unique_ptr<juce::AudioFormatReader> BandAnalyser::openSourceFile (const juce::File& file, juce::String& reason)
{
    std::unique_ptr<juce::AudioFormatReader> reader = SourceFileReader::open (file, reason);
    if (reader == nullptr)
        return nullptr;
    // Compared as a product, so nothing is divided by the rate: at 44.1 kHz, 88200 samples pass
    // and 88199 are refused.
    if ((double) reader->lengthInSamples < minimumSeconds * reader->sampleRate)
    {
        reason = "the file is shorter than two seconds";
        return nullptr;
    }
    return reader;
}

// The returned function holds only a reference, so the reader must outlive it.
BandAnalyser::BlockReader BandAnalyser::blocksOf (juce::AudioFormatReader& reader)
{
    return [&reader] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
        return reader.read (&block, 0, count, position, true, true);
    };
}

// The maker copies the file but refers to `first`, which must stay alive while readers are being
// made. Each block reader made shares ownership of its own file reader, since a std::function
// needs a copyable callable.
BandAnalyser::ReaderMaker BandAnalyser::moreReadersOf (const juce::File& file, const juce::AudioFormatReader& first)
{
    const auto* source = dynamic_cast<const SourceFileReader*> (&first);
    if (source == nullptr || ! source->readsExactlyFromAnywhere())
        return {};
    return [file, &first]() -> BlockReader {
        std::shared_ptr<juce::AudioFormatReader> another = SourceFileReader::openAlike (file, first);
        if (another == nullptr)
            return {};
        return [another] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
            return another->read (&block, 0, count, position, true, true);
        };
    };
}

BandAnalyser::Outcome BandAnalyser::measure (int numChannels, juce::int64 numSamples, double sampleRate,
                                             const BlockReader& reader, std::atomic<float>& progress,
                                             const ReaderMaker& moreReaders)
{
    const auto blockChannels = juce::jlimit (1, maxBlockChannels, numChannels);
    MidSideSpectrum::Result spectrum;
    MidSideSpectrum::Outcome outcome;
    try
    {
        outcome = MidSideSpectrum::measure (fftOrderFor (sampleRate), blockChannels, numSamples, reader, moreReaders,
                                            // asked on the workers too
                                            [thread = juce::Thread::getCurrentThread()] {
                                                // The calling thread is captured beforehand because
                                                // a worker asking for the current thread would not
                                                // get the one that is told to exit. Outside a JUCE
                                                // thread the pointer is null and the measurement
                                                // cannot be cancelled.
                                                return thread != nullptr && thread->threadShouldExit();
                                            },
                                            progress, spectrum);
    }
    catch (const std::bad_alloc&)
    {
        return Outcome::outOfMemory;
    }

    if (outcome == MidSideSpectrum::Outcome::stopped)
        return Outcome::cancelled;
    if (outcome == MidSideSpectrum::Outcome::unreadable)
        return Outcome::unreadable;

    const auto size = spectrum.size;
    const auto frames = spectrum.frames;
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
        // Starts at bin 1 to leave out DC. With 8192 points at 48 kHz bins lie 5.86 Hz apart, so a
        // 1 kHz band (890.9 to 1122.5 Hz) takes bins 153 to 191, 39 in all.
        for (int k = 1; k <= size / 2; ++k)
        {
            const auto hz = (double) k * binHz;
            if (hz >= low && hz < high)
            {
                midSum += spectrum.midPower[(size_t) k];
                sideSum += spectrum.sidePower[(size_t) k];
                ++n;
            }
        }

        // Also catches a NaN sum; the band gets neutral values and stays out of the reference.
        if (n == 0 || ! (midSum > 0.0))
        {
            level[b] = 0.0f;
            width[b] = 1.0f;
            valid[b] = false;
            continue;
        }

        // Mean power per bin and frame, so neither a band's bin count nor the source's length
        // shifts its level.
        const auto meanMid = midSum / ((double) n * frames);
        const auto meanSide = sideSum / ((double) n * frames);
        level[b] = (float) (10.0 * std::log10 (meanMid + powerFloor));
        // The root turns a power ratio into an amplitude ratio: side at a quarter of mid's power
        // gives 0.5.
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

    // A mean of decibels, not of powers: bands at -30 and -36 dB give -33, and come out as +3 and
    // -3.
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
