/*
 * Scans the bundle path for plug-in descriptions and creates an instance from the first one found.
 * Each step makes its own local format object, so callers hold no hosting object.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

// Finds and loads the built SOLIVAN.vst3 through JUCE's VST3 hosting, as a
// host does.
namespace HostLoader
{
    inline std::unique_ptr<juce::PluginDescription> findBundle()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, SOLIVAN_BUNDLE_PATH);
        if (found.isEmpty())
            return nullptr;
        // Copied because the array owns its descriptions and deletes them on return.
        return std::make_unique<juce::PluginDescription> (*found[0]);
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int block = 512)
    {
        auto description = findBundle();
        if (description == nullptr)
            return nullptr;
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (*description, rate, block, error);
        // A failed expectation doesn't stop the caller, which must still check for null.
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
}
