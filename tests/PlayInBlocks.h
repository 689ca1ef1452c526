#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Plays stereo `audio` through a prepared processor (ours, or a hosted
// instance), `block` samples at a time, in place, as a host's audio thread does.
template <typename Processor>
void playInBlocks (Processor& processor, juce::AudioBuffer<float>& audio, int block)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> chunk (2, block);
    for (int start = 0; start + block <= audio.getNumSamples(); start += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, audio, ch, start, block);
        processor.processBlock (chunk, midi);
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, start, chunk, ch, 0, block);
    }
}
