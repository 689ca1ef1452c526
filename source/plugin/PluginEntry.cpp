// Where the plug-in's parts meet: the processor the host creates, bound to
// the process-wide kit library, and its editor.
#include "PluginEntry.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "kits/KitLibrary.h"

juce::AudioProcessorEditor* VellmoorAudioProcessor::createEditor()
{
    return new VellmoorAudioProcessorEditor (*this);
}

namespace
{
    thread_local juce::AudioProcessor* lastCreated = nullptr;
}

// The JUCE plug-in wrappers create the processor through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<VellmoorAudioProcessor>();
    processor->profileLookup = KitLibrary::sharedLookup();
    lastCreated = processor.get();
    return processor.release();
}

juce::AudioProcessor* processorLastCreatedOnThisThread() { return lastCreated; }
