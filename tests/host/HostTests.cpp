// Loads the built plug-in through JUCE's VST3 and LV2 hosting, as a host does,
// and checks what a host sees: identity, parameters, buses, state and audio.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostFormats.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
    // Each test runs once per hosted format.
    struct HostTest : ::testing::TestWithParam<HostFormats::Kind>
    {
        HostFormats::Kind format() const { return GetParam(); }
        std::unique_ptr<juce::AudioPluginInstance> loadPlugin() const { return HostFormats::load (format()); }
    };

    struct HostIdentity : HostTest {};
    struct HostParameters : HostTest {};
    struct HostBuses : HostTest {};
    struct HostState : HostTest {};
    struct HostAudio : HostTest {};
    struct HostStress : HostTest {};
    struct HostLoading : HostTest {};

    // Whether a library whose file name starts with `name` is mapped into
    // this process.
    bool isLoaded (const juce::String& name)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
            if (line.fromLastOccurrenceOf ("/", false, false).startsWith (name))
                return true;
        return false;
    }

    juce::String idOf (juce::AudioProcessorParameter& param)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&param))
            return hosted->getParameterID();
        return {};
    }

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

    // A few blocks of silence, as a host's audio thread plays them.
    void playSilence (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2; ++block)
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }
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

TEST_P (HostIdentity, ReportsNameVendorCategoryAndVersion)
{
    auto description = HostFormats::findPlugin (format());
    ASSERT_NE (description, nullptr) << "no plug-in found at " << HostFormats::identifierOf (format());
    EXPECT_EQ (description->name, "SOLIVAN");
    EXPECT_EQ (description->manufacturerName, "Orvantis");
    EXPECT_EQ (description->pluginFormatName, HostFormats::nameOf (format()));
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    if (format() == HostFormats::Kind::lv2)
    {
        // LV2 names a plug-in by its URI and files it under its class; JUCE's
        // LV2 hosting does not read the release version.
        EXPECT_EQ (description->fileOrIdentifier, SOLIVAN_LV2_URI);
        EXPECT_EQ (description->category, "Equaliser Plugin");
        EXPECT_EQ (description->lastFileModTime, juce::File (SOLIVAN_LV2_BUNDLE_PATH).getLastModificationTime())
            << "another SOLIVAN.lv2 on the LV2 search path hides the built one";
    }
    else
    {
        EXPECT_EQ (description->category, "Fx");
        EXPECT_EQ (description->version, "1.0.0");
    }
}

// Both formats show the plug-in's two parameters. LV2 shows them as control
// ports: "amount" in percent, and the lv2:enabled port that LV2 hosts switch
// for bypass (JUCE's hosting names it after the port and offers it as the
// bypass parameter, inverted).
TEST_P (HostParameters, AmountAndBypassWithTheirRanges)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    juce::StringArray seen;
    for (auto* param : params)
        seen.add (param->getName (64) + " = " + idOf (*param));
    ASSERT_EQ (params.size(), 2) << seen.joinIntoString (", ");

    auto* amount = parameterNamed (*plugin, "Amount");
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (amount, nullptr);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");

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

    if (format() == HostFormats::Kind::lv2)
    {
        EXPECT_EQ (idOf (*amount), "sym:amount");
        EXPECT_EQ (idOf (*bypass), "sym:enabled");

        // What the host sets on the ports is what the plug-in uses (and saves)
        // from the next audio block on.
        plugin->prepareToPlay (44100.0, 512);
        struct Step { float amount, bypass; double savedAmount, savedBypass; };
        for (const auto step : { Step { 0.6f, 1.0f, 60.0, 1.0 }, Step { 0.25f, 0.0f, 25.0, 0.0 } })
        {
            amount->setValueNotifyingHost (step.amount);
            bypass->setValueNotifyingHost (step.bypass);
            playSilence (*plugin);
            juce::MemoryBlock saved;
            plugin->getStateInformation (saved);
            auto document = HostFormats::pluginStateIn (format(), saved);
            ASSERT_NE (document, nullptr);
            auto* savedAmount = document->getChildByAttribute ("id", "amount");
            auto* savedBypass = document->getChildByAttribute ("id", "bypass");
            ASSERT_NE (savedAmount, nullptr);
            ASSERT_NE (savedBypass, nullptr);
            EXPECT_NEAR (savedAmount->getDoubleAttribute ("value"), step.savedAmount, 1.0e-4);
            EXPECT_NEAR (savedBypass->getDoubleAttribute ("value"), step.savedBypass, 1.0e-6);
        }
        plugin->releaseResources();
    }
}

// An LV2 plug-in's ports are fixed by its description, which JUCE writes for
// the default stereo layout: LV2 hosts cannot ask for mono.
TEST_P (HostBuses, StereoByDefaultMonoWhereTheFormatAllowsMixedRefused)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    const bool monoAllowed = format() == HostFormats::Kind::vst3;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_EQ (plugin->checkBusesLayoutSupported (mono), monoAllowed);
    EXPECT_EQ (plugin->setBusesLayout (mono), monoAllowed);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), monoAllowed ? 1 : 2);

    juce::AudioProcessor::BusesLayout mixed;
    mixed.inputBuses.add (juce::AudioChannelSet::stereo());
    mixed.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (mixed));

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (surround));
}

// LV2 hosting hands parameter changes and restored states to the plug-in in
// its next audio block, so the host's audio runs between the steps, as in a
// session.
TEST_P (HostState, SavedAndRestoredThroughTheHost)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* amount = parameterNamed (*plugin, "Amount");
    ASSERT_NE (amount, nullptr);
    plugin->prepareToPlay (44100.0, 512);

    amount->setValueNotifyingHost (0.373f);
    playSilence (*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    amount->setValueNotifyingHost (0.9f);
    playSilence (*plugin);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    playSilence (*plugin);
    EXPECT_NEAR (amount->getValue(), 0.373f, 0.001f);

    // A second instance restores the same values.
    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (44100.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    playSilence (*second);
    EXPECT_NEAR (parameterNamed (*second, "Amount")->getValue(), 0.373f, 0.001f);

    // Bytes that are not a state change nothing.
    const char junk[] = "definitely not a plug-in state";
    second->setStateInformation (junk, (int) sizeof (junk));
    playSilence (*second);
    EXPECT_NEAR (parameterNamed (*second, "Amount")->getValue(), 0.373f, 0.001f);
    plugin->releaseResources();
    second->releaseResources();
}

TEST_P (HostAudio, PassesAudioUnchangedWithoutASource)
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
TEST_P (HostStress, RatesBlockSizesParametersAndStateWhileProcessing)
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

// A host that loads the plug-in and plays through it takes in no network
// stack: libcurl (and with it TLS, Kerberos and LDAP) is opened only when the
// store is first reached.
TEST_P (HostLoading, BringsNoNetworkStackIntoTheHost)
{
    if (isLoaded ("libcurl"))
        GTEST_SKIP() << "libcurl was already loaded in this process";
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    EXPECT_FALSE (isLoaded ("libcurl"));
    EXPECT_FALSE (isLoaded ("libgnutls"));
    plugin->releaseResources();
}

SOLIVAN_HOST_TEST_FORMATS (HostIdentity);
SOLIVAN_HOST_TEST_FORMATS (HostParameters);
SOLIVAN_HOST_TEST_FORMATS (HostBuses);
SOLIVAN_HOST_TEST_FORMATS (HostState);
SOLIVAN_HOST_TEST_FORMATS (HostAudio);
SOLIVAN_HOST_TEST_FORMATS (HostStress);
SOLIVAN_HOST_TEST_FORMATS (HostLoading);
