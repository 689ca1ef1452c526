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

// The JUCE plug-in wrappers create the processor through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<VellmoorAudioProcessor>();
    processor->profileLookup = KitLibrary::sharedLookup();
    // The bundled kits are installed once per process where the library is
    // first used, also by a host that never opens the window. The lookup
    // holds the library, and with it the installation, for the processor's life.
    juce::SharedResourcePointer<KitLibrary>()->installBundledKitsInBackground();
    return processor.release();
}
