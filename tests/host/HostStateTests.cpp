// The saved state as a host keeps it: a correction saved from one loaded
// instance and restored into a new one must come back whole, in each format.
// From outside the bundle only what a host sees can be compared: the state
// blobs and the audio.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostFormats.h"

#include <cmath>

namespace
{
    using HostFormats::Kind;

    struct HostStateRoundTrip : ::testing::TestWithParam<Kind>
    {
        Kind format() const { return GetParam(); }
        std::unique_ptr<juce::AudioPluginInstance> loadBundle (double rate, int block) const
        {
            return HostFormats::load (format(), rate, block);
        }
    };

    juce::MemoryBlock saveHostState (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock block;
        plugin.getStateInformation (block);
        return block;
    }

    void restoreHostState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
    {
        plugin.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::String learnedName() { return juce::String::fromUTF8 ("Learned from playback \xc2\xb7 0:08"); }

    // What a project saved by an instance that had learned a track holds:
    // AMOUNT 100, a valid correction, its source and the built-in profile, in
    // the form the host saves `instance`'s state.
    juce::MemoryBlock projectWithCorrection (Kind format, juce::AudioPluginInstance& instance)
    {
        juce::XmlElement root ("PARAMETERS");
        auto* amount = root.createNewChildElement ("PARAM");
        amount->setAttribute ("id", "amount");
        amount->setAttribute ("value", 100.0);
        auto* bypass = root.createNewChildElement ("PARAM");
        bypass->setAttribute ("id", "bypass");
        bypass->setAttribute ("value", 0.0);

        auto* profile = root.createNewChildElement ("PROFILE");
        profile->setAttribute ("bands", 28);
        profile->setAttribute ("valid", 1);
        profile->setAttribute ("name", learnedName());
        for (int i = 0; i < 28; ++i)
        {
            profile->setAttribute ("t" + juce::String (i), 10.0 - 20.0 * i / 27.0);
            profile->setAttribute ("w" + juce::String (i), (i % 3 == 0) ? 5.0 : -4.0);
        }
        profile->setAttribute ("stateVersion", 2);
        profile->setAttribute ("kitId", "com.orvantis.solivan.soul-vol-1");
        profile->setAttribute ("kitName", "70s SOUL");
        profile->setAttribute ("kitVersion", "1.0.0");
        profile->setAttribute ("profileId", "70s-soul");
        profile->setAttribute ("profileName", "70s SOUL");
        profile->setAttribute ("records", 15);

        auto* source = profile->createNewChildElement ("SOURCE");
        for (int i = 0; i < 28; ++i)
        {
            source->setAttribute ("a" + juce::String (i), -1.5 * std::sin (0.4 * i));
            source->setAttribute ("m" + juce::String (i), 0.25 + 0.01 * i);
            source->setAttribute ("v" + juce::String (i), 1);
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);
        return HostFormats::hostStateFor (format, instance, block);
    }

    // Plays the same stereo noise through the instance and returns all of it.
    juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int block)
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> chunk (2, block);
        for (int start = 0; start + block <= input.getNumSamples(); start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                chunk.copyFrom (ch, 0, input, ch, start, block);
            plugin.processBlock (chunk, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, chunk, ch, 0, block);
        }
        return output;
    }

    juce::AudioBuffer<float> noise (int samples)
    {
        juce::Random random (77);
        juce::AudioBuffer<float> buffer (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }

    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return worst;
    }
}

TEST_P (HostStateRoundTrip, CorrectionSurvivesSaveAndRestoreIntoANewInstance)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    auto first = loadBundle (rate, block);
    ASSERT_NE (first, nullptr) << "no plug-in found at " << HostFormats::identifierOf (format());
    restoreHostState (*first, projectWithCorrection (format(), *first));
    const auto savedFirst = saveHostState (*first);

    // What the host stored: requests, labels, source and an active correction.
    auto document = HostFormats::pluginStateIn (format(), savedFirst);
    ASSERT_NE (document, nullptr);
    auto* profile = document->getChildByName ("PROFILE");
    ASSERT_NE (profile, nullptr);
    EXPECT_TRUE (profile->getBoolAttribute ("valid"));
    EXPECT_NEAR (profile->getDoubleAttribute ("t0"), 10.0, 1.0e-6);
    EXPECT_NEAR (profile->getDoubleAttribute ("w27"), 5.0, 1.0e-6);
    EXPECT_EQ (profile->getStringAttribute ("name"), learnedName());
    EXPECT_EQ (profile->getStringAttribute ("profileName"), "70s SOUL");
    ASSERT_NE (profile->getChildByName ("SOURCE"), nullptr);
    EXPECT_NEAR (profile->getChildByName ("SOURCE")->getDoubleAttribute ("m3"), 0.28, 1.0e-6);

    auto second = loadBundle (rate, block);
    ASSERT_NE (second, nullptr);
    restoreHostState (*second, savedFirst);
    EXPECT_EQ (saveHostState (*second), savedFirst) << "save, restore, save gives other bytes";

    // Both instances play the restored correction, identically.
    first->prepareToPlay (rate, block);
    second->prepareToPlay (rate, block);
    const auto input = noise (block * 100);
    const auto outFirst = render (*first, input, block);
    const auto outSecond = render (*second, input, block);
    EXPECT_EQ (maxDifference (outFirst, outSecond), 0.0f);
    EXPECT_GT (maxDifference (outFirst, input), 0.01f) << "AMOUNT 100 with a correction changes the audio";

    // Playing does not change what is saved.
    EXPECT_EQ (saveHostState (*first), saveHostState (*second));
    first->releaseResources();
    second->releaseResources();
}

// A host that restores a project saved without a correction (an undo step,
// another preset) into an instance that has one must hear the dry signal.
TEST_P (HostStateRoundTrip, StateWithoutCorrectionRemovesIt)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;

    auto plain = loadBundle (rate, block);
    auto corrected = loadBundle (rate, block);
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (corrected, nullptr);
    plain->getParameters()[0]->setValueNotifyingHost (1.0f);
    const auto withoutCorrection = saveHostState (*plain);

    restoreHostState (*corrected, projectWithCorrection (format(), *corrected));
    corrected->prepareToPlay (rate, block);
    const auto input = noise (block * 40);
    ASSERT_GT (maxDifference (render (*corrected, input, block), input), 0.01f);

    restoreHostState (*corrected, withoutCorrection);
    EXPECT_EQ (maxDifference (render (*corrected, input, block), input), 0.0f);

    auto document = HostFormats::pluginStateIn (format(), saveHostState (*corrected));
    ASSERT_NE (document, nullptr);
    EXPECT_FALSE (document->getChildByName ("PROFILE")->getBoolAttribute ("valid"));
    EXPECT_EQ (document->getChildByName ("PROFILE")->getChildByName ("SOURCE"), nullptr);
    corrected->releaseResources();
}

SOLIVAN_HOST_TEST_FORMATS (HostStateRoundTrip);
