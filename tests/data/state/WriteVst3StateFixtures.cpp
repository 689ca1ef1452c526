// Wrote the VST3 state fixtures in this folder, once, as a host test of the
// build named in README.md (copied into tests/host/ there and run with
// --gtest_filter=WriteVst3StateFixtures.*): each learned raw state given to
// the built VST3 bundle through JUCE's VST3 hosting, and the state the
// bundle then saved. Kept as the record; no part of the build.
#include "HostFormats.h"
#include "HostState.h"
#include "StateFixtures.h"

#include <gtest/gtest.h>

TEST (WriteVst3StateFixtures, Write)
{
    auto* expected = new juce::DynamicObject();
    for (const juce::String name : { "builtin-learned", "kit-learned" })
    {
        auto plugin = HostFormats::load (HostFormats::Kind::vst3, StateFixtures::rate, StateFixtures::block);
        ASSERT_NE (plugin, nullptr);
        const auto raw = StateFixtures::read (name + ".state");
        ASSERT_GT (raw.getSize(), 0u);
        HostState::restoreHostState (*plugin, HostFormats::hostStateFor (HostFormats::Kind::vst3, *plugin, raw));
        const auto saved = HostState::saveHostState (*plugin);
        ASSERT_TRUE (StateFixtures::folder().getChildFile (name + ".vst3state").replaceWithData (saved.getData(), saved.getSize()));

        // A fresh instance reads the saved state back and plays it.
        auto reader = HostFormats::load (HostFormats::Kind::vst3, StateFixtures::rate, StateFixtures::block);
        ASSERT_NE (reader, nullptr);
        HostState::restoreHostState (*reader, saved);
        auto* r = new juce::DynamicObject();
        juce::Array<juce::var> parameters;
        for (auto* parameter : reader->getParameters())
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("name", parameter->getName (64));
            entry->setProperty ("value", (double) parameter->getValue());
            parameters.add (juce::var (entry));
        }
        r->setProperty ("parameters", parameters);
        reader->prepareToPlay (StateFixtures::rate, StateFixtures::block);
        auto audio = StateFixtures::input();
        StateFixtures::play (*reader, audio);
        r->setProperty ("bandLevels", StateFixtures::toVar (StateFixtures::bandLevels (audio)));
        expected->setProperty (name, juce::var (r));
    }
    ASSERT_TRUE (StateFixtures::folder().getChildFile ("expected-vst3.json").replaceWithText (juce::JSON::toString (juce::var (expected))));
}
