#pragma once

#include "engine/PluginProcessor.h"

#include <cmath>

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

    // Hands a correction to the audio thread as a finished analysis does:
    // requests, solved gains, then the pending flag.
    inline void giveCorrection (Processor& p, const float* toneRequest, const float* widthRequest)
    {
        std::copy (toneRequest, toneRequest + bands, p.toneRequest);
        std::copy (widthRequest, widthRequest + bands, p.widthRequest);
        p.solveForGains (p.toneRequest, p.toneGain);
        p.solveForGains (p.widthRequest, p.widthGain);
        p.gainsPending.store (true, std::memory_order_release);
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
