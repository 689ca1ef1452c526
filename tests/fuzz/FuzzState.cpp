// A saved plug-in state from a project file or preset.
#include "FuzzSupport.h"

#include "engine/PluginProcessor.h"
#include "engine/StateXml.h"

#include <juce_events/juce_events.h>

namespace
{
    juce::MemoryBlock save (VellmoorAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzSupport::scratch();
    // Made once and never destroyed: libFuzzer ends the process from exit
    // handlers, where JUCE's shutdown order cannot be kept.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new VellmoorAudioProcessor();
    static const auto pristine = save (processor);
    juce::ignoreUnused (gui);

    processor.setStateInformation (pristine.getData(), (int) pristine.getSize());
    FUZZ_CHECK (save (processor) == pristine);

    const auto readable = StateXml::read (data, (int) size) != nullptr;
    processor.setStateInformation (data, (int) size);
    const auto after = save (processor);

    // A refused state leaves the processor as it was.
    if (! readable)
        FUZZ_CHECK (after == pristine);

    // Whatever was taken in, what is saved after it is a fixed point: two
    // more round trips change nothing.
    for (int trip = 0; trip < 2; ++trip)
    {
        processor.setStateInformation (after.getData(), (int) after.getSize());
        FUZZ_CHECK (save (processor) == after);
    }
    return 0;
}
