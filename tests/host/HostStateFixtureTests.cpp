// VST3 states saved by an earlier build (tests/data/state), as a VST3 host
// keeps them: the built bundle must read them to the parameters, the
// correction and the sound that build read them to.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include "HostFormats.h"
#include "HostState.h"
#include "StateFixtures.h"

namespace
{
    // Base allowance per band, applied once the overall level difference has been taken out.
    constexpr float levelToleranceDb = 0.05f;
}

// Each fixture is restored into an instance, then checked three ways: the parameters the host
// sees, the state the plug-in saves again, and the band levels of audio played through it.
TEST (HostStateFixtures, SavedVst3StatesReadToTheirParametersCorrectionAndSound)
{
    const auto vst3 = juce::JSON::parse (StateFixtures::folder().getChildFile ("expected-vst3.json"));
    // Both files are keyed by fixture name: the first gives parameters and output levels, this one
    // the labels and requested targets.
    const auto raw = juce::JSON::parse (StateFixtures::folder().getChildFile ("expected.json"));
    auto* fixtures = vst3.getDynamicObject();
    ASSERT_NE (fixtures, nullptr);
    // Pins the count, so a fixture dropped from the file can't shrink the loop unnoticed.
    ASSERT_EQ (fixtures->getProperties().size(), 2) << "a learned state with the built-in and with a kit profile";

    for (const auto& fixture : fixtures->getProperties())
    {
        const auto name = fixture.name.toString();
        const auto& want = fixture.value;
        // The bundle's kit library has no fixture kit: the raw state's reading without it.
        const auto& wantRaw = raw[fixture.name]["kitMissing"];

        // A new instance per fixture keeps one state from carrying over into the next check.
        auto plugin = HostFormats::load (HostFormats::Kind::vst3, StateFixtures::rate, StateFixtures::block);
        ASSERT_NE (plugin, nullptr) << "no plug-in found at " << HostFormats::identifierOf (HostFormats::Kind::vst3);
        HostState::restoreHostState (*plugin, StateFixtures::read (name + ".vst3state"));

        const auto& parameters = plugin->getParameters();
        ASSERT_EQ (parameters.size(), want["parameters"].size()) << name;
        // Parameters are matched by index, so a changed order fails as well as a changed value.
        // Values are the host's normalised ones, from 0 to 1.
        for (int i = 0; i < parameters.size(); ++i)
        {
            EXPECT_EQ (parameters[i]->getName (64), want["parameters"][i]["name"].toString()) << name;
            EXPECT_NEAR (parameters[i]->getValue(), (float) (double) want["parameters"][i]["value"], 1.0e-6f) << name;
        }

        // The correction, labels and source the bundle now saves are the ones read.
        auto document = HostFormats::pluginStateIn (HostFormats::Kind::vst3, HostState::saveHostState (*plugin));
        ASSERT_NE (document, nullptr) << name;
        const auto* profile = document->getChildByName ("PROFILE");
        ASSERT_NE (profile, nullptr) << name;
        EXPECT_EQ (profile->getStringAttribute ("kitId"), wantRaw["kitId"].toString()) << name;
        EXPECT_EQ (profile->getStringAttribute ("profileId"), wantRaw["profileId"].toString()) << name;
        EXPECT_EQ (profile->getStringAttribute ("name"), wantRaw["sourceName"].toString()) << name;
        EXPECT_TRUE (profile->getBoolAttribute ("valid")) << name;
        const auto tone = StateFixtures::fromVar (wantRaw["toneRequest"]);
        const auto width = StateFixtures::fromVar (wantRaw["widthRequest"]);
        // Fatal, because the loop below indexes 28 bands.
        ASSERT_EQ (tone.size(), 28u);
        for (int i = 0; i < 28; ++i)
        {
            EXPECT_NEAR (profile->getDoubleAttribute ("t" + juce::String (i)), tone[(size_t) i], 1.0e-6) << name << " band " << i;
            EXPECT_NEAR (profile->getDoubleAttribute ("w" + juce::String (i)), width[(size_t) i], 1.0e-6) << name << " band " << i;
        }
        EXPECT_NE (profile->getChildByName ("SOURCE"), nullptr) << name;

        plugin->prepareToPlay (StateFixtures::rate, StateFixtures::block);
        auto audio = StateFixtures::input();
        StateFixtures::play (*plugin, audio);
        const auto levels = StateFixtures::bandLevels (audio);
        const auto wantLevels = StateFixtures::fromVar (want["bandLevels"]);
        ASSERT_EQ (levels.size(), wantLevels.size()) << name;
        // The mean difference is a shift of the whole level, judged on its own and then
        // subtracted, so the band checks compare only the spectrum's shape. With levels of -20 and
        // -30 against wanted -20.3 and -30.3, the offset is 0.3 and both bands then match exactly.
        const auto offset = StateFixtures::meanOf (levels) - StateFixtures::meanOf (wantLevels);
        EXPECT_LE (std::abs (offset), StateFixtures::levelMatchChangeDb) << name;
        // The tolerance is asked for by band index, as it may differ between bands.
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR (levels[i] - offset, wantLevels[i], StateFixtures::bandToleranceDb (i, levelToleranceDb)) << name << " output band " << i;
    }
}
