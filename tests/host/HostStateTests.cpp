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

// After every restore (a project opened, an undo step, another saved state)
// the host's own parameters read what the plug-in uses and saves again, in
// the order a host restores them, with audio running in between.
TEST_P (HostStateRoundTrip, HostReadsTheRestoredParametersBack)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    auto plugin = loadBundle (rate, block);
    ASSERT_NE (plugin, nullptr);
    auto* amount = plugin->getParameters()[format() == Kind::lv2 ? 1 : 0];
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    ASSERT_EQ (amount->getName (64), "Amount");
    plugin->prepareToPlay (rate, block);
    const auto input = noise (block * 4);

    struct Saved { double amount; bool bypassed; };
    for (const auto saved : { Saved { 60.0, false }, Saved { 37.5, true }, Saved { 0.0, false }, Saved { 100.0, false } })
    {
        SCOPED_TRACE (juce::String (saved.amount) + (saved.bypassed ? " bypassed" : ""));
        restoreHostState (*plugin, projectWithCorrection (format(), *plugin, saved.amount, saved.bypassed));
        render (*plugin, input, block);

        EXPECT_NEAR (amount->getValue(), saved.amount / 100.0, 1.0e-4) << "the host's AMOUNT";
        EXPECT_FLOAT_EQ (bypass->getValue(), saved.bypassed ? 1.0f : 0.0f) << "the host's bypass";

        auto document = HostFormats::pluginStateIn (format(), saveHostState (*plugin));
        ASSERT_NE (document, nullptr);
        EXPECT_NEAR (document->getChildByAttribute ("id", "amount")->getDoubleAttribute ("value"), saved.amount, 1.0e-4)
            << "the AMOUNT the plug-in uses";
        EXPECT_EQ (document->getChildByAttribute ("id", "bypass")->getDoubleAttribute ("value") >= 0.5, saved.bypassed);
    }

    // A new instance opening the last project reads it back too.
    auto reopened = loadBundle (rate, block);
    ASSERT_NE (reopened, nullptr);
    reopened->prepareToPlay (rate, block);
    restoreHostState (*reopened, saveHostState (*plugin));
    render (*reopened, input, block);
    EXPECT_NEAR (reopened->getParameters()[format() == Kind::lv2 ? 1 : 0]->getValue(), 1.0f, 1.0e-4);
    plugin->releaseResources();
    reopened->releaseResources();
}

SOLIVAN_HOST_TEST_FORMATS (HostStateRoundTrip);
