#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

// The built plug-in in each of its hosted formats, found and loaded through
// JUCE's own hosting as a host does: SOLIVAN.vst3 through VST3 hosting and
// SOLIVAN.lv2 (by its URI, from the build's LV2 folder) through LV2 hosting.
// Host tests are parameterised over HostFormats::Kind.
namespace HostFormats
{
    enum class Kind
    {
        vst3,
        lv2
    };

    const char* nameOf (Kind kind);

    // Where the plug-in is, as the format's hosting names it: the bundle's
    // path for VST3, the plug-in's URI for LV2.
    juce::String identifierOf (Kind kind);

    std::unique_ptr<juce::PluginDescription> findPlugin (Kind kind);
    std::unique_ptr<juce::AudioPluginInstance> load (Kind kind, double rate = 44100.0, int block = 512);

    // The plug-in's own state document inside a state the host saved, and a
    // host state carrying the given plug-in state (in the form the host saves
    // `instance`'s state).
    std::unique_ptr<juce::XmlElement> pluginStateIn (Kind kind, const juce::MemoryBlock& hostState);
    juce::MemoryBlock hostStateFor (Kind kind, juce::AudioPluginInstance& instance, const juce::MemoryBlock& pluginState);

    // LV2 hosting's Turtle with the value of the control port `symbol`
    // replaced.
    juce::String withPortValue (const juce::String& turtle, const juce::String& symbol, double value);

    // Drops the hosting formats; main() calls it before JUCE shuts down.
    void release();

    inline void PrintTo (Kind kind, std::ostream* out) { *out << nameOf (kind); }

    inline const auto all = ::testing::Values (Kind::vst3, Kind::lv2);
    inline std::string testName (const ::testing::TestParamInfo<Kind>& info) { return nameOf (info.param); }
}

// Instantiates a TEST_P suite once per format: Formats/Suite.Test/VST3, …/LV2.
#define SOLIVAN_HOST_TEST_FORMATS(suite) \
    INSTANTIATE_TEST_SUITE_P (Formats, suite, HostFormats::all, HostFormats::testName)
