#pragma once

#include "editor/PluginEditor.h"

#include <functional>
#include <memory>

// Brings a real processor and its editor into one of the editor's screens
// through the processor's own operations, as a user and a host would.
namespace SnapshotScenes
{
    enum class Scene
    {
        idle,
        waitingForPlay,
        listening,
        paused,
        analysing,
        ready,
        kitMissing,
        dropHover,
        cannotRead
    };

    bool parse (const juce::String& name, Scene& scene);

    // Runs the message loop until done holds; false when the time ran out.
    bool waitFor (const std::function<bool()>& done, int timeoutMs);

    struct Stage
    {
        Stage();
        ~Stage();

        // Selects a profile of an installed kit (in root, when given) before
        // the scene is entered.
        bool selectKitProfile (const juce::File& root, const juce::String& kitId, const juce::String& profileId,
                               juce::String& error);

        bool enter (Scene scene, float amount, juce::String& error);

        // Waits for the profile's art to be decoded; with time >= 0, sets the
        // animation clocks to that many seconds.
        bool settleArt (double time, juce::String& error);

        juce::SharedResourcePointer<KitLibrary> library;
        std::unique_ptr<VellmoorAudioProcessor> processor;
        std::unique_ptr<VellmoorAudioProcessorEditor> editor;
        double clockMs = 1.0e6;
        juce::File folder;
    };
}
