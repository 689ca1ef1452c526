#pragma once

#include "engine/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>

// Small helpers for driving the processor the way a host and the analysis do.
namespace EngineTestSupport
{
    using Processor = VellmoorAudioProcessor;
    constexpr int bands = Processor::numBands;

    inline void setAmount (Processor& p, float amount)
    {
        auto* param = p.parameters.getParameter ("amount");
        param->setValueNotifyingHost (param->convertTo0to1 (amount));
    }

    inline void setBypass (Processor& p, bool on)
    {
        p.parameters.getParameter ("bypass")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    // One silent stereo block through processBlock: the audio thread takes
    // whatever was handed over to it.
    inline void playSilentBlock (Processor& p, int samples = 512)
    {
        juce::AudioBuffer<float> block (2, samples);
        block.clear();
        juce::MidiBuffer midi;
        p.processBlock (block, midi);
    }

    // Lets `edit` change the current labels and makes them current as a
    // profile choice does (over the built-in profile's targets).
    inline void editLabels (Processor& p, const std::function<void (Processor::ProfileLabels&)>& edit)
    {
        auto labels = p.getCurrentLabels();
        edit (labels);
        juce::String error;
        [[maybe_unused]] const bool chosen = p.selectProfile (p.builtInProfile, labels, error);
        jassert (chosen);
    }

    // Saves the processor's state, lets `edit` change its "PROFILE" child and
    // restores the result, as a host loading an edited project would.
    inline void editState (Processor& p, const std::function<void (juce::XmlElement& profile)>& edit)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        jassert (xml != nullptr);
        auto* profile = xml->getChildByName ("PROFILE");
        jassert (profile != nullptr);
        edit (*profile);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);
        p.setStateInformation (edited.getData(), (int) edited.getSize());
    }

    // Hands a correction to the audio thread as a restore does: the requests
    // are solved and the gains go through the hand-over to the next block.
    inline void giveCorrection (Processor& p, const float* toneRequest, const float* widthRequest)
    {
        editState (p, [&] (juce::XmlElement& profile) {
            for (int i = 0; i < bands; ++i)
            {
                profile.setAttribute ("t" + juce::String (i), (double) toneRequest[i]);
                profile.setAttribute ("w" + juce::String (i), (double) widthRequest[i]);
            }
            profile.setAttribute ("valid", true);
        });
    }

    // Gives the processor a measured source (as a restore does), without a
    // correction.
    inline void giveSource (Processor& p, const SourceBands& source)
    {
        editState (p, [&] (juce::XmlElement& profile) {
            profile.deleteAllChildElementsWithTagName ("SOURCE");
            auto* s = profile.createNewChildElement ("SOURCE");
            for (size_t i = 0; i < (size_t) bands; ++i)
            {
                s->setAttribute ("a" + juce::String (i), (double) source.db[i]);
                s->setAttribute ("m" + juce::String (i), (double) source.width[i]);
                s->setAttribute ("v" + juce::String (i), source.valid[i]);
            }
        });
    }

    // A tilted request (bass up, treble down) with some width changes.
    inline void tiltedRequests (float* tone, float* width)
    {
        for (int i = 0; i < bands; ++i)
        {
            tone[i] = 8.0f - 16.0f * (float) i / (float) (bands - 1);
            width[i] = (i % 3 == 0) ? 6.0f : -4.0f;
        }
    }

    // A stereo correction chain with the built-in layout at `rate`, prepared
    // for blocks of `block` at AMOUNT `amount` (a fraction), bypass off.
    inline void prepareBuiltInChain (CorrectionChain& chain, double rate, int block, float amount)
    {
        CorrectionSolver solver;
        solver.setTargets (BuiltInProfile::data(), true);
        solver.buildInteractionMatrix (rate);
        chain.setLayout (solver.layout());
        chain.prepare (rate, block, 2, amount, false);
    }

    inline void fillSine (juce::AudioBuffer<float>& b, double sampleRate, double hz, float amplitude, juce::int64 start)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / sampleRate + 0.7 * ch));
    }

    inline void fillNoise (juce::AudioBuffer<float>& b, juce::Random& r, float amplitude)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
    }
}
