#pragma once

// Saved states kept from a released build (tests/data/state), and what that
// build made of them: the figures every later build must read them to. The
// unit tests restore the raw states into the processor; the host tests give
// the VST3 states to the built bundle. Both play the same input and measure
// the output the same way.
#include "PlayInBlocks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace StateFixtures
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;

    inline juce::File folder() { return juce::File (SOLIVAN_SOURCE_DIR).getChildFile ("tests/data/state"); }

    inline juce::MemoryBlock read (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        folder().getChildFile (name).loadFileAsData (bytes);
        return bytes;
    }

    // Three seconds of stereo noise, wider in the highs: a correction of
    // tone or width changes some band of it.
    inline juce::AudioBuffer<float> input()
    {
        juce::Random random (2027);
        const int samples = (int) (3.0 * rate) / block * block;
        juce::AudioBuffer<float> buffer (2, samples);
        float previous = 0.0f;
        for (int i = 0; i < samples; ++i)
        {
            const auto mid = 0.2f * (2.0f * random.nextFloat() - 1.0f);
            const auto white = 0.1f * (2.0f * random.nextFloat() - 1.0f);
            const auto side = white - previous; // rises with frequency
            previous = white;
            buffer.setSample (0, i, mid + side);
            buffer.setSample (1, i, mid - side);
        }
        return buffer;
    }

    // Plays `audio` through the prepared processor, in blocks, in place.
    template <typename Processor>
    void play (Processor& processor, juce::AudioBuffer<float>& audio)
    {
        playInBlocks (processor, audio, block);
    }

    // The output as a meter reads it: the level in dB of the mid and of the
    // side signal in octave bands from 63 Hz to 8 kHz, over the last second
    // (the correction's ramps and the level match have settled by then).
    inline std::vector<float> bandLevels (const juce::AudioBuffer<float>& audio)
    {
        const int start = audio.getNumSamples() - (int) rate;
        std::vector<float> levels;
        for (const bool side : { false, true })
        {
            for (double centre = 62.5; centre < 9000.0; centre *= 2.0)
            {
                juce::IIRFilter filter;
                filter.setCoefficients (juce::IIRCoefficients::makeBandPass (rate, centre, 1.4));
                double sum = 0.0;
                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    const auto l = audio.getSample (0, i);
                    const auto r = audio.getSample (1, i);
                    const auto y = filter.processSingleSampleRaw (0.5f * (side ? l - r : l + r));
                    if (i >= start)
                        sum += (double) y * y;
                }
                levels.push_back ((float) (10.0 * std::log10 (sum / rate + 1.0e-20)));
            }
        }
        return levels;
    }

    // The fixtures' sound was measured when the level match followed raw
    // power; it now follows K-weighted loudness, which on the fixtures'
    // input sets the output a few tenths of a dB apart (0.2 dB). What the
    // state decides is the shape of the sound, every band against the
    // others, so that is compared closely and the overall level within this.
    constexpr float levelMatchChangeDb = 0.5f;

    // How closely band i of bandLevels is compared, given the tolerance for
    // the others. The side's lowest octave (62.5 Hz) lies 35 dB below the
    // mid there, and the fixtures' build filtered left and right in a form
    // whose float rounding at the low peaks differed between the two by
    // about -90 dB of the signal: enough to lift that band by 0.07-0.09 dB.
    // Today's filters add no such noise, so that band is compared within
    // a few tenths instead.
    inline float bandToleranceDb (size_t band, float tolerance)
    {
        constexpr size_t lowestSideOctave = 8;
        return band == lowestSideOctave ? 0.2f : tolerance;
    }

    inline float meanOf (const std::vector<float>& values)
    {
        double sum = 0.0;
        for (auto v : values)
            sum += v;
        return values.empty() ? 0.0f : (float) (sum / (double) values.size());
    }

    // The figures of one reading, as the fixtures' "expected.json" holds them.
    inline juce::var toVar (const std::vector<float>& values)
    {
        juce::Array<juce::var> list;
        for (auto v : values)
            list.add ((double) v);
        return list;
    }

    inline std::vector<float> fromVar (const juce::var& list)
    {
        std::vector<float> values;
        if (auto* array = list.getArray())
            for (const auto& v : *array)
                values.push_back ((float) (double) v);
        return values;
    }
}
