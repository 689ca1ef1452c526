// Where the plug-in's parts meet: the processor the host creates, bound to
// the process-wide kit library, and its editor.
#include "PluginEntry.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "kits/KitLibrary.h"

#include <atomic>
#include <mutex>

#if JucePlugin_Build_Standalone
 #include <juce_audio_devices/juce_audio_devices.h>
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_gui_extra/juce_gui_extra.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

juce::AudioProcessorEditor* VellmoorAudioProcessor::createEditor()
{
    auto* editor = new VellmoorAudioProcessorEditor (*this);
   #if JucePlugin_Build_Standalone
    // The standalone app mutes its input until the user unmutes it; the
    // editor's waiting screen then says so. The app's window is looked up
    // on each call: it is not on the desktop yet while it makes the editor.
    if (wrapperType == wrapperType_Standalone)
        editor->inputMuted = [] {
            auto* holder = juce::StandalonePluginHolder::getInstance();
            return holder != nullptr && holder->getProcessorHasPotentialFeedbackLoop()
                   && (bool) holder->getMuteInputValue().getValue();
        };
   #endif
    return editor;
}

namespace
{
    // No thread_local here: a host unloads the bundle, and thread-local
    // storage of an unloaded library left in a live thread's table is what
    // leak checkers (and some debuggers) trip over at exit.
    std::mutex creating;
    std::atomic<juce::AudioProcessor*> lastCreated { nullptr };
}

// The JUCE plug-in wrappers create the processor through this factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<VellmoorAudioProcessor>();
    processor->profileLookup = KitLibrary::sharedLookup();
    // The bundled kits are installed once in the shared library's life, where
    // it is first used, also by a host that never opens the window. The lookup
    // holds the library, and with it the installation, for the processor's life.
    juce::SharedResourcePointer<KitLibrary>()->installBundledKitsInBackground();
    lastCreated = processor.get();
    return processor.release();
}

juce::AudioProcessor* processorCreatedDuring (const std::function<void()>& create)
{
    const std::lock_guard<std::mutex> guard (creating);
    lastCreated = nullptr;
    create();
    return lastCreated.exchange (nullptr);
}
