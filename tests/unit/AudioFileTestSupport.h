#pragma once

#include "engine/PluginProcessor.h"
#include "../TestTimeouts.h"

#include <juce_dsp/juce_dsp.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

// Real audio files for the analysis and tool tests: a scratch folder, writers
// by extension, synthetic sources with a known mid and side.
namespace AudioFileTestSupport
{
    // A folder that lives as long as the test.
    struct ScratchFolder
    {
        ScratchFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("solivan-test-" + juce::Uuid().toString()))
        {
            folder.createDirectory();
        }

        ~ScratchFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::File folder;
    };

    inline std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        const auto ext = file.getFileExtension().toLowerCase();
        if (ext == ".flac")
            return std::make_unique<juce::FlacAudioFormat>();
        if (ext == ".aiff" || ext == ".aif")
            return std::make_unique<juce::AiffAudioFormat>();
        return std::make_unique<juce::WavAudioFormat>();
    }

    // Writes the buffer as a 24-bit file of the format its extension names.
    inline bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return false;
        auto format = formatFor (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (rate != nullptr)
            *rate = reader->sampleRate;
        return audio;
    }

    // White noise with independent mid and side: L = mid + side, R = mid - side,
    // so every band's side-to-mid ratio is sideLevel / midLevel.
    inline juce::AudioBuffer<float> noiseWithWidth (int numSamples, float midLevel, float sideLevel, int seed = 1)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        juce::Random r (seed);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto mid = midLevel * (2.0f * r.nextFloat() - 1.0f);
            const auto side = sideLevel * (2.0f * r.nextFloat() - 1.0f);
            audio.setSample (0, i, mid + side);
            audio.setSample (1, i, mid - side);
        }
        return audio;
    }

    inline juce::AudioBuffer<float> monoNoise (int numSamples, float level, int seed = 2)
    {
        juce::AudioBuffer<float> audio (1, numSamples);
        juce::Random r (seed);
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (0, i, level * (2.0f * r.nextFloat() - 1.0f));
        return audio;
    }

    // Waits for the processor's analysis thread to finish; false on time-out.
    inline bool waitForAnalysis (const VellmoorAudioProcessor& p, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) TestTimeouts::scaled (timeoutMs);
        while (p.sourceState.load() == SourceState::analysing)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    // Noise from one random-phase spectrum per band shape: magnitudeDb gives
    // the mid's level at a frequency, widthDb the side's level below it
    // (20 log10 of side over mid). L = mid + side, R = mid - side, scaled to
    // the given peak; `length` samples of a transform of 2^order points.
    inline juce::AudioBuffer<float> shapedNoise (int order, double rate, int length, float peak, int seed,
                                                 const std::function<double (double hz)>& magnitudeDb,
                                                 const std::function<double (double hz)>& widthDb)
    {
        const int n = 1 << order;
        juce::dsp::FFT fft (order);
        juce::Random random (seed);
        std::vector<std::complex<float>> mid ((size_t) n), side ((size_t) n), out ((size_t) n);
        for (int k = 1; k < n / 2; ++k)
        {
            const auto hz = k * rate / n;
            const auto m = std::pow (10.0, magnitudeDb (hz) / 20.0);
            const auto s = m * std::pow (10.0, widthDb (hz) / 20.0);
            mid[(size_t) k] = std::polar ((float) m, random.nextFloat() * juce::MathConstants<float>::twoPi);
            side[(size_t) k] = std::polar ((float) s, random.nextFloat() * juce::MathConstants<float>::twoPi);
            mid[(size_t) (n - k)] = std::conj (mid[(size_t) k]);
            side[(size_t) (n - k)] = std::conj (side[(size_t) k]);
        }

        juce::AudioBuffer<float> audio (2, length);
        fft.perform (mid.data(), out.data(), true);
        for (int i = 0; i < length; ++i)
        {
            audio.setSample (0, i, out[(size_t) i].real());
            audio.setSample (1, i, out[(size_t) i].real());
        }
        fft.perform (side.data(), out.data(), true);
        for (int i = 0; i < length; ++i)
        {
            audio.addSample (0, i, out[(size_t) i].real());
            audio.addSample (1, i, -out[(size_t) i].real());
        }
        audio.applyGain (peak / audio.getMagnitude (0, length));
        return audio;
    }
}
