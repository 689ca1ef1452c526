#pragma once

// What a host keeps and plays: state blobs, a project with a learned
// correction in the form a host saves it, and audio played through an
// instance.
#include "HostFormats.h"
#include "PlayInBlocks.h"

#include <cmath>
#include <memory>

namespace HostState
{
    inline juce::MemoryBlock saveHostState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    inline void restoreHostState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
    {
        plugin.setStateInformation (block.getData(), (int) block.getSize());
    }

    inline juce::String learnedName() { return juce::String::fromUTF8 ("Learned from playback \xc2\xb7 0:08"); }

    // What a project saved by an instance that had learned a track holds:
    // AMOUNT 100 (or `amountValue`), a valid correction, its source and the
    // built-in profile, in the form the host saves `instance`'s state.
    inline juce::MemoryBlock projectWithCorrection (HostFormats::Kind format, juce::AudioPluginInstance& instance,
                                                    double amountValue = 100.0, bool bypassed = false)
    {
        juce::XmlElement root ("PARAMETERS");
        auto* amount = root.createNewChildElement ("PARAM");
        amount->setAttribute ("id", "amount");
        amount->setAttribute ("value", amountValue);
        auto* bypass = root.createNewChildElement ("PARAM");
        bypass->setAttribute ("id", "bypass");
        bypass->setAttribute ("value", bypassed ? 1.0 : 0.0);

        auto* profile = root.createNewChildElement ("PROFILE");
        profile->setAttribute ("bands", 28);
        profile->setAttribute ("valid", 1);
        profile->setAttribute ("name", learnedName());
        for (int i = 0; i < 28; ++i)
        {
            profile->setAttribute ("t" + juce::String (i), 10.0 - 20.0 * i / 27.0);
            profile->setAttribute ("w" + juce::String (i), (i % 3 == 0) ? 5.0 : -4.0);
        }
        profile->setAttribute ("stateVersion", 2);
        profile->setAttribute ("kitId", "com.orvantis.solivan.soul-vol-1");
        profile->setAttribute ("kitName", "70s SOUL");
        profile->setAttribute ("kitVersion", "1.0.0");
        profile->setAttribute ("profileId", "70s-soul");
        profile->setAttribute ("profileName", "70s SOUL");
        profile->setAttribute ("records", 15);

        auto* source = profile->createNewChildElement ("SOURCE");
        for (int i = 0; i < 28; ++i)
        {
            source->setAttribute ("a" + juce::String (i), -1.5 * std::sin (0.4 * i));
            source->setAttribute ("m" + juce::String (i), 0.25 + 0.01 * i);
            source->setAttribute ("v" + juce::String (i), 1);
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);
        return HostFormats::hostStateFor (format, instance, block);
    }

    // Plays the same stereo noise through the instance and returns all of it.
    inline juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int block)
    {
        juce::AudioBuffer<float> output (input);
        playInBlocks (plugin, output, block);
        return output;
    }

    inline juce::AudioBuffer<float> noise (int samples)
    {
        juce::Random random (77);
        juce::AudioBuffer<float> buffer (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }

    inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }
}
