// The saved state as a host keeps it: a correction saved from one loaded
// instance and restored into a new one must come back whole, in each format.
// From outside the bundle only what a host sees can be compared: the state
// blobs and the audio.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostFormats.h"
#include "HostState.h"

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
}

using namespace HostState;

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
