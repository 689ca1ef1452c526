// Loads the built SOLIVAN.vst3 through JUCE's VST3 hosting, as a host does,
// and checks what a host sees: identity, parameters, buses, state and audio.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostLoader.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    using HostLoader::findBundle;

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin() { return HostLoader::load(); }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (64) == name)
                return param;
        return nullptr;
    }

    void fillSine (juce::AudioBuffer<float>& buffer, double rate, double hz, float level, juce::int64 start)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * hz
                                                                    * (double) (start + i) / rate + ch));
    }

    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return false;
        return true;
    }
}

TEST (HostIdentity, BundleReportsNameVendorCategoryAndVersion)
{
    auto description = findBundle();
    ASSERT_NE (description, nullptr) << "no plug-in found in " << SOLIVAN_BUNDLE_PATH;
    EXPECT_EQ (description->name, "SOLIVAN");
    EXPECT_EQ (description->manufacturerName, "Orvantis");
    EXPECT_EQ (description->category, "Fx");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
}

TEST (HostParameters, ExactlyAmountAndBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 2);

    auto* amount = parameterNamed (*plugin, "Amount");
    auto* bypass = parameterNamed (*plugin, "Bypass");
    ASSERT_NE (amount, nullptr);
    ASSERT_NE (bypass, nullptr);

    EXPECT_TRUE (amount->isAutomatable());
    EXPECT_TRUE (bypass->isAutomatable());
    EXPECT_FLOAT_EQ (amount->getDefaultValue(), 0.0f);
    EXPECT_FLOAT_EQ (amount->getValue(), 0.0f);
    EXPECT_TRUE (amount->getText (0.0f, 16).startsWith ("0"));
    EXPECT_TRUE (amount->getText (1.0f, 16).startsWith ("100"));
    EXPECT_TRUE (amount->getText (0.5f, 16).startsWith ("50"));

    EXPECT_FLOAT_EQ (bypass->getDefaultValue(), 0.0f);
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (bypass->getNumSteps(), 2);
    EXPECT_EQ (plugin->getBypassParameter(), bypass);
}

TEST (HostBuses, StereoByDefaultMonoAcceptedMixedRefused)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (mono));
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 1);

    juce::AudioProcessor::BusesLayout mixed;
    mixed.inputBuses.add (juce::AudioChannelSet::stereo());
    mixed.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mixed));

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
}

TEST (HostState, SavedAndRestoredThroughTheHost)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* amount = parameterNamed (*plugin, "Amount");
    ASSERT_NE (amount, nullptr);

    amount->setValueNotifyingHost (0.373f);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    amount->setValueNotifyingHost (0.9f);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (amount->getValue(), 0.373f, 0.001f);

    // A second instance restores the same values.
    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (parameterNamed (*second, "Amount")->getValue(), 0.373f, 0.001f);

    // Bytes that are not a state change nothing.
    const char junk[] = "definitely not a plug-in state";
    second->setStateInformation (junk, (int) sizeof (junk));
    EXPECT_NEAR (parameterNamed (*second, "Amount")->getValue(), 0.373f, 0.001f);
}

TEST (HostAudio, PassesAudioUnchangedWithoutASource)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    juce::int64 position = 0;
    for (int block = 0; block < 40; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        fillSine (buffer, 48000.0, 440.0, 0.5f, position);
        juce::AudioBuffer<float> input (buffer);
        plugin->processBlock (buffer, midi);
        position += 512;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-6f)
                    << "block " << block << " channel " << ch << " sample " << i;
    }
    plugin->releaseResources();
}

// What a strict validator does: many rates and block sizes without release in
// between, parameters moved at random between and during blocks, and state
// saved and restored while audio runs. Nothing may crash, block, or produce
// non-finite samples.
TEST (HostStress, RatesBlockSizesParametersAndStateWhileProcessing)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* amount = parameterNamed (*plugin, "Amount");
    auto* bypass = parameterNamed (*plugin, "Bypass");
    ASSERT_NE (amount, nullptr);
    ASSERT_NE (bypass, nullptr);

    juce::MemoryBlock initialState;
    plugin->getStateInformation (initialState);

    std::atomic<bool> running { true };
    std::thread automation ([&]
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        while (running)
        {
            amount->setValueNotifyingHost (unit (random));
            if (unit (random) < 0.1f)
                bypass->setValueNotifyingHost (unit (random) < 0.5f ? 0.0f : 1.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::mt19937 random (11);
    const int blockSizes[] = { 1, 2, 3, 7, 16, 31, 64, 100, 128, 255, 256, 511, 512, 777, 1000, 1024 };
    juce::MidiBuffer midi;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int maxBlock : { 64, 512, 1024 })
        {
            plugin->prepareToPlay (rate, maxBlock);
            juce::int64 position = 0;

            for (int n = 0; n < 200; ++n)
            {
                const int size = juce::jmin (maxBlock, blockSizes[random() % std::size (blockSizes)]);
                juce::AudioBuffer<float> buffer (2, size);
                fillSine (buffer, rate, 997.0, 0.9f, position);
                plugin->processBlock (buffer, midi);
                position += size;
                ASSERT_TRUE (allFinite (buffer)) << rate << " Hz, block " << size;

                if (n % 50 == 25)
                {
                    juce::MemoryBlock state;
                    plugin->getStateInformation (state);
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                }
            }
        }
    }

    plugin->setStateInformation (initialState.getData(), (int) initialState.getSize());
    running = false;
    automation.join();
    plugin->releaseResources();

    // Generous bound: a few thousand small blocks must not take long unless something blocks.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 60000.0);
}
