#include "PluginProcessor.h"
#include "analysis/MidSideSpectrum.h"

#include <cmath>
#include <new>
#include <vector>

namespace
{
    constexpr int maxBlockChannels = 2; // only left and right are measured
    constexpr double bandEdge = 1.122462; // a sixth of an octave
    constexpr float referenceLowHz = 200.0f;
    constexpr float referenceHighHz = 4000.0f;
    constexpr double validMeanPower = 1.0e-14;
    constexpr double powerFloor = 1.0e-20;
    constexpr double minimumSeconds = 2.0;

    // 8192 points up to 48 kHz, doubling with each doubling of the rate so the
    // lowest bands keep their bins. The cap keeps an absurd rate in a file
    // header from sizing the transform (it still covers 768 kHz).
    constexpr int baseOrder = 13;
    constexpr int maxOrder = 17;

    // The format readers step through a file in chunks of a few kilobytes and
    // cannot move on when one sample frame is larger than that, so a header
    // claiming thousands of channels would never finish reading.
    constexpr unsigned int maxFileChannels = 64;

    int fftOrderFor (double sampleRate)
    {
        if (! (sampleRate > 48000.0))
            return baseOrder;
        const auto extra = (int) std::ceil (std::log2 (sampleRate / 48000.0));
        return juce::jmin (maxOrder, baseOrder + extra);
    }
}

std::unique_ptr<juce::AudioFormatReader> VellmoorAudioProcessor::openSourceFile (const juce::File& file,
                                                                                  juce::String& reason)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        reason = "not a readable audio file";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > maxFileChannels)
    {
        reason = "the file has an unsupported number of channels";
        return nullptr;
    }
    if (! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
    {
        reason = "the file has no valid sample rate";
        return nullptr;
    }
    if ((double) reader->lengthInSamples < minimumSeconds * reader->sampleRate)
    {
        reason = "the file is shorter than two seconds";
        return nullptr;
    }
    return reader;
}

void VellmoorAudioProcessor::performAnalysis (const juce::File& file)
{
    analysing = true;

    juce::String reason;
    auto reader = openSourceFile (file, reason);
    if (reader == nullptr)
    {
        analysisFailed = true;
        analysing = false;
        return;
    }

    analyseSource ((int) reader->numChannels, reader->lengthInSamples, reader->sampleRate,
                   [&reader] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                       reader->read (&block, 0, count, position, true, true);
                   });
}

void VellmoorAudioProcessor::performLearnedAnalysis (const juce::AudioBuffer<float>& audio, juce::int64 numSamples,
                                                     double sampleRate)
{
    analysing = true;

    const auto channels = audio.getNumChannels();
    const auto available = (juce::int64) audio.getNumSamples();
    analyseSource (channels, juce::jmin (numSamples, available), sampleRate,
                   [&audio, channels] (juce::AudioBuffer<float>& block, juce::int64 position, int count) {
                       for (int ch = 0; ch < block.getNumChannels(); ++ch)
                       {
                           if (audio.hasBeenCleared() || channels < 1)
                               block.clear (ch, 0, count);
                           else
                               block.copyFrom (ch, 0, audio, juce::jmin (ch, channels - 1), (int) position, count);
                       }
                   });

    learnAnalysisPending = false;
}

void VellmoorAudioProcessor::analyseSource (int numChannels, juce::int64 numSamples, double sampleRate,
                                            const BlockReader& reader)
{
    const auto blockChannels = juce::jlimit (1, maxBlockChannels, numChannels);
    MidSideSpectrum::Result spectrum;
    MidSideSpectrum::Outcome outcome;
    try
    {
        outcome = MidSideSpectrum::measure (fftOrderFor (sampleRate), blockChannels, numSamples, reader,
                                            [] { return juce::Thread::currentThreadShouldExit(); },
                                            analysisProgress, spectrum);
    }
    catch (const std::bad_alloc&)
    {
        analysisFailed = true;
        analysing = false;
        return;
    }

    // Asked to stop: the previous source and correction stay as they are.
    if (outcome == MidSideSpectrum::Outcome::stopped)
    {
        analysing = false;
        return;
    }

    const auto size = spectrum.size;
    const auto frames = spectrum.frames;
    if (numSamples <= 0 || frames < 1.0)
    {
        analysisFailed = true;
        analysing = false;
        return;
    }

    // Band levels and widths from the bins within a sixth of an octave of each centre.
    float level[maxBands] {};
    float width[maxBands] {};
    bool valid[maxBands] {};
    const auto binHz = sampleRate / (double) size;
    for (int b = 0; b < numBands; ++b)
    {
        const auto low = (double) bandHz[b] / bandEdge;
        const auto high = (double) bandHz[b] * bandEdge;
        double midSum = 0.0, sideSum = 0.0;
        int n = 0;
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
    for (int b = 0; b < numBands; ++b)
        if (valid[b] && bandHz[b] >= referenceLowHz && bandHz[b] <= referenceHighHz)
        {
            referenceSum += level[b];
            ++referenceBands;
        }

    if (referenceBands == 0)
    {
        analysisFailed = true;
        analysing = false;
        return;
    }

    const auto reference = (float) (referenceSum / referenceBands);
    {
        // The editor copies the requests under the same lock.
        const juce::ScopedLock sl (nameLock);
        for (int b = 0; b < numBands; ++b)
        {
            sourceDb[b] = valid[b] ? level[b] - reference : 0.0f;
            sourceWidth[b] = width[b];
            bandValid[b] = valid[b];
        }
        computeRequestFromSource();
    }

    analysisProgress = 1.0f;
    solveAndPublishGains();
    hasSource = true;
    resultReady = true;
    analysing = false;
}

VellmoorAudioProcessor::RequestReadout VellmoorAudioProcessor::getRequestReadout() const
{
    RequestReadout readout;
    const juce::ScopedLock sl (nameLock);
    std::copy (toneRequest, toneRequest + numBands, readout.toneRequest);
    std::copy (widthRequest, widthRequest + numBands, readout.widthRequest);
    return readout;
}
